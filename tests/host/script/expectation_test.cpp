// Expect lines: slot ranges, operators and names, checked against what a frame returned.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/input/text_input.hpp"
#include "host/plugin/calls.hpp"
#include "host/script/expectation.hpp"

namespace {

using atshost::CallContext;


TEST(Expects, RangesOperatorsAndNames) {
    CallContext context;
    context.brakeNotches = 8;
    const auto items = atshost::parseSlotExpects(
        atshost::splitWords("expect brake=emergency panel[10..255]=untouched sound[0]!=SoundStop power>=2"), 1,
        context);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].value, 9);
    EXPECT_EQ(items[1].first, 10u);
    EXPECT_EQ(items[1].last, 255u);
    EXPECT_EQ(items[1].value, atshost::untouchedSlot);
    EXPECT_EQ(items[2].op, atshost::Compare::NotEqual);
    EXPECT_EQ(items[3].op, atshost::Compare::GreaterEqual);

    std::int32_t panel[256];
    std::int32_t sound[256];
    for (auto& s : panel) s = atshost::untouchedSlot;
    for (auto& s : sound) s = -10000;
    panel[12] = 1;
    const atshost::Observed observed{ATS_HANDLES{9, 2, 1, 0}, panel, sound, 0};
    EXPECT_EQ(atshost::checkSlotExpects(items, observed),
              "expected panel[10..255]=untouched sound[0]!=SoundStop, got panel[12]=1 sound[0]=SoundStop");
}

}  // namespace

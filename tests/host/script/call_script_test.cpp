// Call scripts: the plugin header, the calling order, and the order-free scripts of hostile sequences.
#include <gtest/gtest.h>

#include "host/input/text_input.hpp"
#include "host/script/call_script.hpp"

namespace {


TEST(Scripts, PluginHeaderAndCallingOrder) {
    const auto script = atshost::parseCallScript(atshost::splitInput(
        "s.script", "plugin Ats\nSetVehicleSpec brakeNotches=8\nInitialize 0\nElapse\nexpect brake=0\n"));
    EXPECT_EQ(script.plugin, "Ats");
    ASSERT_EQ(script.steps.size(), 4u);
    EXPECT_TRUE(script.steps[3].isExpect);
    EXPECT_EQ(script.steps[3].line, 5);
    EXPECT_THROW(atshost::parseCallScript(atshost::splitInput("s", "Initialize 0\n")), atshost::InputError);
    EXPECT_THROW(atshost::parseCallScript(atshost::splitInput("s", "SetVehicleSpec brakeNotches=8\nplugin Ats\n")),
                 atshost::InputError);
}

TEST(Scripts, AnyOrderTakesHostileSequences) {
    // Frames before Load and Initialize, Initialize before SetVehicleSpec, Dispose and Load in the middle.
    const char* const hostile = "Elapse speed=5\nLoad\nInitialize 0\nSetVehicleSpec brakeNotches=8\nDispose\nLoad\n";
    EXPECT_THROW(atshost::parseCallScript(atshost::splitInput("s", hostile)), atshost::InputError);
    const auto script = atshost::parseCallScript(atshost::splitInput("s", hostile), {.anyOrder = true});
    ASSERT_EQ(script.steps.size(), 6u);
    EXPECT_EQ(script.steps[1].call.entry, atshost::Entry::Load);
    EXPECT_EQ(script.steps[2].call.entry, atshost::Entry::Initialize);
    EXPECT_EQ(script.steps[4].call.entry, atshost::Entry::Dispose);
    // The lines themselves are read as strictly as ever.
    EXPECT_THROW(atshost::parseCallScript(atshost::splitInput("s", "Load\nSetBrake emergency\n"), {.anyOrder = true}),
                 atshost::InputError);
}

}  // namespace

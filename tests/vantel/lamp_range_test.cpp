// Ats's lamps and displays at their edges: what a speed code or key 4 darkens and lights, slot by slot over the six
// speed lamps, from every lamp that can be lit before it; the two-digit and four-digit displays at the ends of their
// ranges; and handle positions beyond the vehicle's notches, which a host may send. Each case starts from a fresh
// core object or a freshly loaded library.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "tests/vantel/ats_cab.hpp"

namespace vantel::test {
namespace {

template <class Target>
class AtsLampRange : public testing::Test {};
TYPED_TEST_SUITE(AtsLampRange, atstest::Targets<Ats>, atstest::TargetName);

using Lamps = std::array<std::int32_t, 6>;

// The lamps lit before the beacon or key: each speed-code lamp with lamp 4 beside it (a speed code, then a restart,
// which lights lamp 4 and keeps the others), and the restricted-running lamp alone and with lamp 4 (key 4, then the
// 30 s over).
struct LitBefore {
    const char* what;
    std::int32_t code;  // the speed code's signal lit first, or -1 for the restricted-running lamp
    bool restart;
    Lamps lamps;
};
constexpr LitBefore litBefore[] = {
    {"lamp 0 and 4", 0, true, {1, 0, 0, 0, 1, 0}},
    {"lamp 1 and 4", 1, true, {0, 1, 0, 0, 1, 0}},
    {"lamp 2 and 4", 2, true, {0, 0, 1, 0, 1, 0}},
    {"lamp 3 and 4", 3, true, {0, 0, 0, 1, 1, 0}},
    {"lamp 4", 4, false, {0, 0, 0, 0, 1, 0}},
    {"lamp 5", -1, false, {0, 0, 0, 0, 0, 1}},
    {"lamp 5 and 4", -1, true, {0, 0, 0, 0, 1, 1}},
};

template <class Target>
Cab<Target> litCab(const LitBefore& before) {
    auto cab = startedCab<Target>();
    cab.frame(0.0f, 1000);
    if (before.code >= 0) {
        cab.beacon(1, before.code, 0);
    } else {
        cab.key(4);
        cab.frame(0.0f, 31001);  // restricted running over; its lamp stays lit
    }
    if (before.restart) cab.initialize(0);
    return cab;
}

// A speed code with value 0 darkens all six lamps and lights the one of its signal; a signal without a limit leaves
// all six dark.
TYPED_TEST(AtsLampRange, ASpeedCodeDarkensEverySpeedLampAndLightsItsOwn) {
    struct Code {
        std::int32_t signal;
        Lamps lamps;
    };
    constexpr Code codes[] = {
        {0, {1, 0, 0, 0, 0, 0}},  {1, {0, 1, 0, 0, 0, 0}},       {2, {0, 0, 1, 0, 0, 0}},
        {3, {0, 0, 0, 1, 0, 0}},  {4, {0, 0, 0, 0, 1, 0}},       {5, {0, 0, 0, 0, 0, 0}},
        {7, {0, 0, 0, 0, 0, 0}},  {-1, {0, 0, 0, 0, 0, 0}},      {INT_MIN, {0, 0, 0, 0, 0, 0}},
        {INT_MAX, {0, 0, 0, 0, 0, 0}},
    };
    for (const LitBefore& before : litBefore) {
        for (const Code& code : codes) {
            SCOPED_TRACE(testing::Message() << before.what << " lit, then speed code signal " << code.signal);
            auto cab = litCab<TypeParam>(before);
            cab.beacon(1, code.signal, 0);
            EXPECT_EQ(speedLamps(cab.frame(0.0f, 40000)), code.lamps);
        }
    }
}

// A stop code with a value darkens lamp 0 alone; with another signal, or during restricted running, it does nothing.
TYPED_TEST(AtsLampRange, AStopCodeWithAValueDarkensLampZeroAlone) {
    for (const LitBefore& before : litBefore) {
        SCOPED_TRACE(before.what);
        Lamps darkened = before.lamps;
        darkened[0] = 0;
        auto cab = litCab<TypeParam>(before);
        cab.beacon(1, 0, 5);
        EXPECT_EQ(speedLamps(cab.frame(0.0f, 40000)), darkened);
        cab = litCab<TypeParam>(before);
        cab.beacon(1, 2, 5);
        EXPECT_EQ(speedLamps(cab.frame(0.0f, 40000)), before.lamps);
    }
}

// Key 4 darkens lamps 0 to 4 whichever was lit and lights lamp 5; during restricted running a speed code changes none.
TYPED_TEST(AtsLampRange, Key4DarkensLampsZeroToFourAndLightsFive) {
    for (const LitBefore& before : litBefore) {
        SCOPED_TRACE(before.what);
        auto cab = litCab<TypeParam>(before);
        cab.frame(0.0f, 40000);
        cab.key(4);
        EXPECT_EQ(speedLamps(cab.frame(0.0f, 40000)), (Lamps{0, 0, 0, 0, 0, 1}));
        for (const std::int32_t signal : {0, 1, 2, 3, 4, 5}) {
            cab.beacon(1, signal, 0);
            EXPECT_EQ(speedLamps(cab.frame(0.0f, 40000)), (Lamps{0, 0, 0, 0, 0, 1})) << "speed code " << signal;
        }
    }
}

// The two-digit display over the signed 8-bit range: 11 and 11 for 0, 10 in the tens place below 10 (negative values
// included), the two digits from 10 up.
TYPED_TEST(AtsLampRange, TwoDigitDisplayAtTheEndsOfItsRange) {
    struct Shown {
        std::int32_t value, tens, units;
    };
    constexpr Shown shown[] = {{-128, 10, -8}, {-10, 10, 0}, {-9, 10, -9}, {-1, 10, -1}, {0, 11, 11},
                               {1, 10, 1},     {9, 10, 9},   {10, 1, 0},   {99, 9, 9},   {100, 10, 0},
                               {127, 12, 7}};
    auto cab = startedCab<TypeParam>();
    for (const Shown& s : shown) {
        cab.beacon(4, 0, s.value);
        const Frame f = cab.frame();
        EXPECT_EQ(f.panel[twoDigitTens], s.tens) << s.value;
        EXPECT_EQ(f.panel[twoDigitUnits], s.units) << s.value;
    }
}

// The four-digit number in slots 14 to 17, every int32 accepted, and the layout its last digit picks at the next door
// opening (odd: the high code left).
TYPED_TEST(AtsLampRange, FourDigitNumberAtTheEndsOfItsRange) {
    struct Shown {
        std::int32_t value;
        std::array<std::int32_t, 4> digits;
        bool odd;
    };
    constexpr Shown shown[] = {
        {0, {0, 0, 0, 0}, false},
        {9, {0, 0, 0, 9}, true},
        {10, {0, 0, 1, 0}, false},
        {999, {0, 9, 9, 9}, true},
        {1000, {1, 0, 0, 0}, false},
        {9999, {9, 9, 9, 9}, true},
        {10000, {10, 0, 0, 0}, false},
        {-1, {0, 0, 0, -1}, true},
        {-9998, {-9, -9, -9, -8}, false},
        {INT_MAX, {2147483, 6, 4, 7}, true},
        {INT_MIN, {-2147483, -6, -4, -8}, false},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.value);
        auto cab = startedCab<TypeParam>();
        cab.beacon(3, 0, 120305);
        cab.beacon(6, 0, s.value);
        const Frame f = cab.frame();
        EXPECT_EQ((std::array<std::int32_t, 4>{f.panel[14], f.panel[15], f.panel[16], f.panel[17]}), s.digits);
        cab.doorsOpen();
        const Frame open = cab.frame();
        EXPECT_EQ(open.panel[stationLeft], s.odd ? 12 : 5);
        EXPECT_EQ(open.panel[stationRight], s.odd ? 5 : 12);
    }
}

// Handle positions beyond the vehicle's 8 notches, and negative ones, are returned as the host sent them; only the
// position equal to the emergency brake lights slot 7, and the supervision's brake replaces any of them.
TYPED_TEST(AtsLampRange, HandlesBeyondTheNotches) {
    struct Handles {
        std::int32_t brake, power, reverser;
        std::int32_t emergencyLamp;
    };
    constexpr Handles handles[] = {
        {10, 12, 2, 0},   {127, 127, 127, 0}, {-1, -1, -1, 0},  {-128, -128, -128, 0},
        {9, 6, 1, 1},     {8, 5, -1, 0},      {INT_MAX, INT_MAX, INT_MAX, 0},
    };
    for (const Handles& h : handles) {
        SCOPED_TRACE(testing::Message() << "brake " << h.brake << ", power " << h.power);
        auto cab = startedCab<TypeParam>();
        cab.brake(h.brake);
        cab.power(h.power);
        cab.reverser(h.reverser);
        const Frame released = cab.frame(50.0f);
        EXPECT_EQ(released.handles.brake, h.brake);
        EXPECT_EQ(released.handles.power, h.power == 5 ? 4 : h.power) << "notch 5 held at 4 with the switch off";
        EXPECT_EQ(released.handles.reverser, h.reverser);
        EXPECT_EQ(released.panel[emergencyLamp], h.emergencyLamp);
        const Frame braking = cab.frame(120.0f);
        EXPECT_EQ(braking.handles.brake, serviceBrake);
        EXPECT_EQ(braking.panel[emergencyLamp], 0);
        cab.key(4);
        EXPECT_EQ(cab.frame(20.0f).handles.brake, emergencyBrake);
    }
}

}  // namespace
}  // namespace vantel::test

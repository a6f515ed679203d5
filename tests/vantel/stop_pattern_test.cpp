// The Ats station-stop pattern: arming, the pattern speed and its warning, the approach counter, the door events.
// Each test runs on a fresh core object and on a fresh copy of the built library, unless it needs a state that no
// sequence of calls reaches in a test's time.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/vantel/ats_cab.hpp"
#include "vantel/stop_pattern.hpp"

namespace vantel::test {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

template <class Target>
class StopPattern : public testing::Test {};
TYPED_TEST_SUITE(StopPattern, atstest::Targets<Ats>, atstest::TargetName);

// The stop location of the next approach: a type-2 beacon, then the previous stop's doors open and close.
template <class Target>
void takeOverStopLocation(Cab<Target>& cab, std::int32_t location) {
    cab.beacon(2, 0, location);
    cab.doorsOpen();
    cab.doorsClose();
}

// --- Pattern speed -----------------------------------------------------------------------------------------------

struct PatternCase {
    double distance;
    bool stopLocationAhead;
    float speed;
};

class PatternSpeed : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternSpeed, FromTheDistanceToTheStopLocation) {
    const PatternCase& c = GetParam();
    const float speed = stopPatternSpeed(c.distance, c.stopLocationAhead);
    if (std::isinf(c.speed)) {
        EXPECT_EQ(speed, c.speed) << c.distance;
    } else {
        EXPECT_NEAR(speed, c.speed, 0.005f) << c.distance;
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, PatternSpeed, ::testing::Values(
    PatternCase{0.0, true, 2.00f}, PatternCase{10.0, true, 16.20f}, PatternCase{25.0, true, 24.45f},
    PatternCase{100.0, true, 46.90f}, PatternCase{200.0, true, 65.50f}, PatternCase{400.0, true, 91.80f},
    PatternCase{-0.0, true, 2.00f}, PatternCase{1e300, true, infinity},
    // Behind the stop location: an overrun keeps the pattern of the stop location itself ...
    PatternCase{-0.5, true, 2.0f}, PatternCase{-500.0, true, 2.0f},
    // ... a stop location that lay behind the train at arming gives no pattern at all.
    PatternCase{-0.5, false, infinity}, PatternCase{-5000.0, false, infinity},
    PatternCase{std::numeric_limits<double>::quiet_NaN(), true, 2.0f},
    PatternCase{std::numeric_limits<double>::quiet_NaN(), false, infinity}));

TYPED_TEST(StopPattern, ComparedAsSingleFloats) {
    const double exact = std::sqrt(100.0 * 5.6) * std::sqrt(3.6) + 2.0;
    const float stored = stopPatternSpeed(100.0, true);
    EXPECT_EQ(stored, static_cast<float>(exact));
    // A speed equal to the stored float is not above the pattern, the next float up is.
    auto cab = startedCab<TypeParam>();
    takeOverStopLocation(cab, 1100);
    cab.frame(stored, 0, 900.0);
    cab.beacon(7, 0, 0);
    EXPECT_EQ(cab.frame(stored, 100, 1000.0).panel[patternLamp], 0);
    EXPECT_EQ(cab.frame(std::nextafter(stored, infinity), 200, 1000.0).panel[patternLamp], 1);
}

// The frame decides "faster than the pattern" from the squares where it can (exceedsStopPattern); the answer must be
// the pattern speed's own for every distance and speed, also a float or a few floats either side of the pattern, in
// either order of the comparisons (the previous frame's answer first).
TEST(PatternSpeed, ExceededExactlyWhenFasterThanTheStoredPattern) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> distances = {0.0, -0.0, -0.5, -1e9, nan, -nan, 1e300, std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::denorm_min()};
    for (double d = 1e-6; d < 1e13; d *= 1.37) distances.push_back(d);
    for (double d = 0.25; d < 2000.0; d += 0.25) distances.push_back(d);
    std::vector<float> speeds = {0.0f, -0.0f, 2.0f, 2.5f, 3.0f, std::nextafter(3.0f, 0.0f), 1e6f,
                                 std::nextafter(1e6f, infinity), -5.0f, infinity, -infinity,
                                 std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min()};
    for (float v = 0.01f; v < 3e6f; v *= 1.21f) speeds.push_back(v);
    for (const bool ahead : {true, false}) {
        for (const double d : distances) {
            std::vector<float> near = speeds;
            float around = stopPatternSpeed(d, ahead);
            for (int step = 0; step < 4 && std::isfinite(around); ++step) around = std::nextafter(around, 0.0f);
            for (int step = 0; step < 9 && std::isfinite(around); ++step) {
                near.push_back(around);
                around = std::nextafter(around, infinity);
            }
            for (const float v : near) {
                for (const bool was : {false, true}) {
                    ASSERT_EQ(exceedsStopPattern(d, ahead, v, was), stopPatternSpeed(d, ahead) < v)
                        << "distance " << d << ", speed " << v << ", stop location ahead " << ahead
                        << ", exceeded before " << was;
                }
            }
        }
    }
}

// Right at the distance where the pattern speed, rounded to a float, reaches a speed: there the squares' bounds are
// closest to the answer. For each speed, the least distance whose pattern is not below it (found by bisection on the
// distance's bits: the pattern rises with the distance), then the doubles either side of it one by one, and steps of
// a few parts in 10^9 that cross the shortcut's margins. The speeds include the powers of two, where the float before
// the speed lies half as far as the one after and the rounding midpoint falls on a bound, the least floats above
// 2 km/h, where the last addition's rounding weighs most, and speeds either side of 3 km/h, where the shortcut changes
// its bounds.
TEST(PatternSpeed, ExceededExactlyAtTheDistanceWhereThePatternReachesTheSpeed) {
    std::vector<float> speeds = {2.1f, 2.2f, 2.3f, 2.5f, 2.7f, std::nextafter(3.0f, 0.0f), 3.0f, 3.1f, 47.3f, 117.0f,
                                 1e6f, std::numeric_limits<float>::max()};
    for (float v = std::nextafter(2.0f, infinity); speeds.size() < 16; v = std::nextafter(v, infinity)) {
        speeds.push_back(v);
    }
    for (float v = 4.0f; v <= 0x1p30f; v *= 2.0f) {
        speeds.push_back(v);
        speeds.push_back(std::nextafter(v, infinity));
    }
    for (const float v : speeds) {
        std::uint64_t reached = std::bit_cast<std::uint64_t>(1e300);  // the least distance with a pattern >= v
        std::uint64_t below = 0;                                      // +0: a pattern of 2, below every v here
        while (reached - below > 1) {
            const std::uint64_t middle = below + (reached - below) / 2;
            (stopPatternSpeed(std::bit_cast<double>(middle), true) < v ? below : reached) = middle;
        }
        const double boundary = std::bit_cast<double>(reached);
        std::vector<double> distances;
        for (std::int64_t ulps = -40; ulps <= 40; ++ulps) {
            distances.push_back(std::bit_cast<double>(reached + static_cast<std::uint64_t>(ulps)));
        }
        for (int parts = -60; parts <= 60; ++parts) distances.push_back(boundary * (1.0 + parts * 1e-9));
        for (const double d : distances) {
            for (const bool was : {false, true}) {
                ASSERT_EQ(exceedsStopPattern(d, true, v, was), stopPatternSpeed(d, true) < v)
                    << "distance " << d << " (boundary " << boundary << "), speed " << v << ", exceeded before " << was;
            }
        }
    }
}

// --- The pattern on an approach ----------------------------------------------------------------------------------

// Armed at 80 km/h at 1000 m, with the stop location at 1500 m taken over at the previous stop.
template <class Target>
class Approach : public testing::Test {
protected:
    Approach() {
        cab.beacon(3, 0, 120305);
        takeOverStopLocation(cab, 1500);
        cab.frame(80.0f, 100000, 1000.0);
        cab.beacon(7, 0, 0);
    }
    Cab<Target> cab = startedCab<Target>();
};
TYPED_TEST_SUITE(Approach, atstest::Targets<Ats>, atstest::TargetName);

TYPED_TEST(Approach, ArmingRingsTheChimeOnce) {
    auto& cab = this->cab;
    EXPECT_EQ(cab.frame(80.0f, 100050, 1001.0).sound[armedChime], SoundOnce);
    EXPECT_EQ(cab.frame(80.0f, 100100, 1002.0).sound[armedChime], SoundContinue);
}

TYPED_TEST(Approach, SlowingBelowHalfTheArmingSpeedShowsTheStoppingField) {
    auto& cab = this->cab;
    EXPECT_EQ(cab.frame(40.0f, 100050, 1200.0).panel[mainField], 3) << "the middle station code while approaching";
    const Frame f = cab.frame(39.9f, 100100, 1210.0);
    EXPECT_EQ(f.panel[mainField], 38);
    EXPECT_EQ(f.panel[stationIndicator], 0) << "no equal groups seen";
}

TYPED_TEST(Approach, SlowingAfterEqualGroupsLightsIndicatorTwo) {
    auto& cab = this->cab;
    cab.beacon(3, 0, 70707);
    EXPECT_EQ(cab.frame(39.9f, 100100, 1210.0).panel[stationIndicator], 2);
}

TYPED_TEST(Approach, WarnsWhileFasterThanThePatternAndNeverBrakes) {
    auto& cab = this->cab;
    cab.brake(2);
    const struct { float speed; double location; bool warning; } frames[] = {
        {80.0f, 1100.0, false},  // 400 m: 91.80
        {47.0f, 1400.0, true},   // 100 m: 46.90
        {46.0f, 1400.0, false},
        {30.0f, 1475.0, true},   // 25 m: 24.45
        {2.5f, 1500.0, true},    // at the stop location: 2.00
        {2.0f, 1500.0, false},
    };
    std::int32_t time = 100000;
    for (const auto& step : frames) {
        const Frame f = cab.frame(step.speed, time += 50, step.location);
        EXPECT_EQ(f.panel[patternLamp], step.warning ? 1 : 0) << step.speed << " at " << step.location;
        EXPECT_EQ(f.sound[warningSound], step.warning ? SoundLoop : SoundStop);
        EXPECT_EQ(f.handles.brake, 2) << "the pattern warns only";
    }
}

// Load darkens the lamp, Initialize stops the warning and a door opening does both; a frame faster than the pattern
// after any of them (the pattern armed again where the call ended it) shows the lamp and loops the warning again.
TYPED_TEST(StopPattern, WarningShownAgainAfterEveryCallThatResetsItsSlots) {
    using Act = void (*)(Cab<TypeParam>&);
    const struct {
        const char* call;
        Act act;
    } calls[] = {
        {"Load", [](Cab<TypeParam>& cab) { cab.load(); }},
        {"Initialize", [](Cab<TypeParam>& cab) { cab.initialize(0); }},
        {"DoorOpen", [](Cab<TypeParam>& cab) {
             cab.doorsOpen();
             cab.doorsClose();
         }},
    };
    for (const auto& c : calls) {
        auto cab = startedCab<TypeParam>();
        takeOverStopLocation(cab, 1500);
        cab.frame(80.0f, 100000, 1000.0);
        cab.beacon(7, 0, 0);
        const Frame before = cab.frame(80.0f, 100050, 1400.0);  // 100 m: the pattern 46.90
        ASSERT_EQ(before.panel[patternLamp], 1) << c.call;
        ASSERT_EQ(before.sound[warningSound], SoundLoop) << c.call;
        c.act(cab);
        cab.beacon(7, 0, 0);
        const Frame after = cab.frame(80.0f, 100100, 1400.0);
        EXPECT_EQ(after.panel[patternLamp], 1) << "after " << c.call;
        EXPECT_EQ(after.sound[warningSound], SoundLoop) << "after " << c.call;
    }
}

TYPED_TEST(Approach, OverrunKeepsWarningWhileMovingOn) {
    auto& cab = this->cab;
    EXPECT_EQ(cab.frame(5.0f, 100050, 1505.0).panel[patternLamp], 1);
    EXPECT_EQ(cab.frame(1.5f, 100100, 1506.0).panel[patternLamp], 0);
    EXPECT_EQ(cab.frame(-3.0f, 100150, 1505.0).panel[patternLamp], 0) << "setting back to the stop location";
}

TYPED_TEST(Approach, DoorOpeningEndsThePattern) {
    auto& cab = this->cab;
    ASSERT_EQ(cab.frame(60.0f, 100050, 1400.0).sound[warningSound], SoundLoop);
    cab.doorsOpen();
    Frame f = cab.frame(60.0f, 100100, 1400.0);
    EXPECT_EQ(f.sound[warningSound], SoundStop);
    EXPECT_EQ(f.sound[armedChime], SoundStop) << "stopped in the middle of the chime";
    EXPECT_EQ(f.panel[patternLamp], 0);
    EXPECT_EQ(f.panel[approachCounter], 0);
    f = cab.frame(60.0f, 100400, 1400.0);
    EXPECT_EQ(f.panel[patternLamp], 0) << "disarmed frames do not check";
    EXPECT_EQ(f.panel[approachCounter], 0) << "nor step the counter";
}

TYPED_TEST(Approach, InitializeDisarmsWithoutTouchingLampAndIndicator) {
    auto& cab = this->cab;
    cab.beacon(3, 0, 70707);
    Frame f = cab.frame(30.0f, 100050, 1480.0);
    ASSERT_EQ(f.panel[patternLamp], 1);
    ASSERT_EQ(f.panel[stationIndicator], 2);
    cab.initialize(0);
    f = cab.frame(30.0f, 100100, 1480.0);
    EXPECT_EQ(f.panel[patternLamp], 1);
    EXPECT_EQ(f.panel[stationIndicator], 2);
    EXPECT_EQ(f.panel[stationMark], 1);
    EXPECT_EQ(f.panel[mainField], 65);
    EXPECT_EQ(f.sound[warningSound], SoundStop) << "not armed: no check";
}

TYPED_TEST(StopPattern, StopLocationBehindTheTrainAtArmingGivesNoWarning) {
    auto cab = startedCab<TypeParam>();  // stop location 0 since load: the first approach of the run
    cab.frame(80.0f, 100000, 5000.0);
    cab.beacon(7, 0, 0);
    for (std::int32_t time = 100050; time < 101000; time += 50) {
        const Frame f = cab.frame(80.0f, time, 5000.0 + (time - 100000) / 50);
        EXPECT_EQ(f.panel[patternLamp], 0);
        EXPECT_EQ(f.sound[warningSound], SoundStop);
    }
}

// Armed with the stop location at or ahead of the train (exactly at it counts as ahead), moving on past it is an
// overrun (pattern 2 km/h). A second arming takes the stop location again, now behind the train: no pattern.
TYPED_TEST(StopPattern, ArmedAtOrBeforeTheStopLocationAnOverrunUntilArmedAgain) {
    const struct {
        float speed;
        double armedAt, passedAt;
    } cases[] = {{5.0f, 1000.0, 1001.0}, {80.0f, 900.0, 1100.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "armed at " << c.armedAt << " m");
        auto cab = startedCab<TypeParam>();
        takeOverStopLocation(cab, 1000);
        cab.frame(c.speed, 0, c.armedAt);
        cab.beacon(7, 0, 0);
        EXPECT_EQ(cab.frame(c.speed, 100, c.passedAt).panel[patternLamp], 1) << "overrun";
        cab.beacon(7, 0, 0);
        EXPECT_EQ(cab.frame(c.speed, 200, c.passedAt + 10.0).panel[patternLamp], 0)
            << "re-armed behind its stop location";
    }
}

// --- Approach counter --------------------------------------------------------------------------------------------

// Armed by a type-7 beacon after a frame at `armed` ms: 0 at arming, then a step in the first frame more than 125 ms
// after the previous timed one, up to 3; 4 in the first frame after that step and 5 in the next, where the counter
// stops.
template <class Target>
void armAndExpectApproachCount(Cab<Target>& cab, std::int32_t armed) {
    cab.frame(40.0f, armed, 100.0);
    cab.beacon(7, 0, 0);
    const struct { std::int32_t after; std::int32_t shown; } frames[] = {
        {0, 0},   {125, 0}, {126, 1}, {250, 1}, {251, 1}, {252, 2}, {377, 2},
        {378, 3}, {503, 3}, {504, 4}, {505, 5}, {1000, 5}, {5000, 5},
    };
    for (const auto& f : frames) {
        EXPECT_EQ(cab.frame(40.0f, armed + f.after, 100.0).panel[approachCounter], f.shown)
            << "frame " << f.after << " ms after arming";
    }
}

TYPED_TEST(StopPattern, CounterStepsExactlyAfterEach125Ms) {
    auto cab = startedCab<TypeParam>();
    takeOverStopLocation(cab, 5000);
    armAndExpectApproachCount(cab, 1000);
}

TYPED_TEST(StopPattern, CounterStepsEvery125MsInFramesOf50Ms) {
    auto cab = startedCab<TypeParam>();
    takeOverStopLocation(cab, 5000);
    for (std::int32_t time = 0; time <= 1000; time += 50) cab.frame(40.0f, time, 100.0);
    cab.beacon(7, 0, 0);
    const auto expected = [](std::int32_t time) {
        if (time < 1150) return 0;
        if (time < 1300) return 1;
        if (time < 1450) return 2;
        if (time < 1600) return 3;
        if (time == 1600) return 4;
        return 5;
    };
    for (std::int32_t time = 1050; time <= 2500; time += 50) {
        EXPECT_EQ(cab.frame(40.0f, time, 100.0).panel[approachCounter], expected(time)) << "frame at " << time;
    }
}

// Two station stops in one run: the door opening of the first starts the second's counter at 0 again.
TYPED_TEST(StopPattern, EveryStopCountsFromZero) {
    auto cab = startedCab<TypeParam>();
    takeOverStopLocation(cab, 5000);
    armAndExpectApproachCount(cab, 1000);
    takeOverStopLocation(cab, 9000);
    armAndExpectApproachCount(cab, 20000);
}

// Two runs in one loaded library: an approach of the second run counts from 0, whatever the first run's counter.
TYPED_TEST(StopPattern, InitializeStartsTheCounterAtZero) {
    auto cab = startedCab<TypeParam>();
    takeOverStopLocation(cab, 5000);
    armAndExpectApproachCount(cab, 1000);
    cab.initialize(0);
    armAndExpectApproachCount(cab, 1000);
}

// After the frames' five steps, each type-7 beacon steps once more and frames no longer do.
TYPED_TEST(StopPattern, EveryTypeSevenBeaconStepsOnce) {
    auto cab = startedCab<TypeParam>();
    takeOverStopLocation(cab, 5000);
    armAndExpectApproachCount(cab, 1000);
    cab.beacon(7, 0, 0);
    Frame f = cab.frame(40.0f, 7000, 100.0);
    EXPECT_EQ(f.panel[approachCounter], 6);
    EXPECT_EQ(f.sound[armedChime], SoundOnce);
    EXPECT_EQ(cab.frame(40.0f, 10000, 100.0).panel[approachCounter], 6) << "frames do not step past 6";
    cab.beacon(7, 0, 0);
    EXPECT_EQ(cab.frame(40.0f, 10100, 100.0).panel[approachCounter], 7);
}

// A state that only 2^31 type-7 beacons reach: the counter stops at the int32 bound.
TEST(ApproachCounter, HeldAtTheEndOfItsRange) {
    auto cab = startedCab<CoreOnly>();
    cab.target.core().approachStep = int32Max;
    cab.beacon(7, 0, 0);
    EXPECT_EQ(cab.frame(40.0f, 100000).panel[approachCounter], int32Max);
    cab.beacon(7, 0, 0);
    EXPECT_EQ(cab.frame(40.0f, 100100).panel[approachCounter], int32Max) << "not wrapped";
}

// Armed 10 ms before the clock's end: the due time is held at the end, so no frame steps the counter.
TYPED_TEST(StopPattern, DueTimeHeldAtTheClocksEnd) {
    auto cab = startedCab<TypeParam>();
    cab.frame(40.0f, int32Max - 10);
    cab.beacon(7, 0, 0);
    for (const std::int32_t time : {int32Max - 5, int32Max}) {
        EXPECT_EQ(cab.frame(40.0f, time).panel[approachCounter], 0) << "frame at " << time;
    }
}

// --- Door events -------------------------------------------------------------------------------------------------

struct LayoutCase {
    std::int32_t codes;  // type-3 value
    bool odd;
    std::array<std::int32_t, 3> shown;  // panel slots 25, 26, 27
    std::int32_t mark;                  // panel slot 28, 1 from Initialize
};

const LayoutCase layoutCases[] = {
    {120305, true, {12, 3, 5}, 1}, {120305, false, {5, 3, 12}, 1}, {120505, true, {12, 5, 35}, 2},
    {120505, false, {35, 5, 12}, 0}, {0, true, {0, 0, 35}, 2}, {0, false, {35, 0, 0}, 0},
    {2560000, true, {256, 0, 35}, 2},
};

TYPED_TEST(StopPattern, StationDisplayAtTheDoorOpening) {
    for (const LayoutCase& c : layoutCases) {
        SCOPED_TRACE(testing::Message() << c.codes << (c.odd ? " odd" : " even"));
        auto cab = startedCab<TypeParam>();
        cab.beacon(3, 0, c.codes);
        cab.beacon(6, 0, c.odd ? 1 : 2);
        cab.doorsOpen();
        const Frame f = cab.frame(0.0f);
        EXPECT_EQ((std::array<std::int32_t, 3>{f.panel[stationLeft], f.panel[stationMiddle], f.panel[stationRight]}),
                  c.shown);
        EXPECT_EQ(f.panel[stationMark], c.mark);
        EXPECT_EQ(f.panel[mainField], c.shown[1]) << "the middle station code";
    }
}

TYPED_TEST(StopPattern, DoorOpeningWithoutStationCodesSinceLoad) {
    auto cab = startedCab<TypeParam>();
    cab.doorsOpen();
    const Frame f = cab.frame(0.0f);
    EXPECT_EQ((std::array<std::int32_t, 3>{f.panel[stationLeft], f.panel[stationMiddle], f.panel[stationRight]}),
              (std::array<std::int32_t, 3>{35, 0, 0}));
    EXPECT_EQ(f.panel[stationMark], 0);
    EXPECT_EQ(f.panel[stationIndicator], 0);
}

TYPED_TEST(StopPattern, DoorOpeningShowsTheDoorCodeAndTakesOverTheStopLocation) {
    auto cab = startedCab<TypeParam>();
    cab.beacon(5, 0, 300);
    cab.beacon(2, 0, 2400);
    cab.beacon(3, 0, 70707);
    EXPECT_EQ(cab.frame(0.0f).panel[doorDisplay], 0) << "shown from the next door opening";
    cab.doorsOpen();
    const Frame f = cab.frame(0.0f);
    EXPECT_EQ(f.panel[doorDisplay], 300);
    EXPECT_EQ(f.panel[stationIndicator], 1);
    // The stop location 2400 m: 100 m before it the pattern is 46.9 km/h.
    cab.doorsClose();
    cab.frame(80.0f, 1000, 2300.0);
    cab.beacon(7, 0, 0);
    EXPECT_EQ(cab.frame(47.0f, 1050, 2300.0).panel[patternLamp], 1);
    EXPECT_EQ(cab.frame(46.8f, 1100, 2300.0).panel[patternLamp], 0);
}

TYPED_TEST(StopPattern, DoorClosingChimesWhenTheHighCodeIsZero) {
    for (const std::int32_t codes : {0, 305, 9999, 10000, 120305, -10000, 2560000}) {
        SCOPED_TRACE(testing::Message() << "station codes " << codes);
        auto cab = startedCab<TypeParam>();
        cab.initialize(0);  // silences the chime of the start's door closing
        cab.beacon(3, 0, codes);
        cab.doorsOpen();
        cab.frame(0.0f, 0);
        cab.doorsClose();
        const Frame f = cab.frame(0.0f, 100);
        const bool chime = codes > -10000 && codes < 10000;  // station code high 0
        EXPECT_EQ(f.sound[closingChime], chime ? SoundOnce : SoundStop);
        EXPECT_EQ(f.panel[mainField], 38);
        EXPECT_EQ(f.panel[alwaysDark], 0);
    }
}

// A state no call reaches (slot 12 is only ever written 0): the door closing writes it dark.
TEST(DoorClosing, WritesSlot12Dark) {
    auto cab = startedCab<CoreOnly>();
    cab.doorsOpen();
    cab.target.core().panelState[alwaysDark] = 1;
    cab.doorsClose();
    EXPECT_EQ(cab.frame(0.0f).panel[alwaysDark], 0);
}

}  // namespace
}  // namespace vantel::test

// The station-stop pattern: arming, the pattern speed and its warning, the approach counter, the door events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/vantel/core_cab.hpp"
#include "vantel/stop_pattern.hpp"

namespace vantel::test {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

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

TEST(PatternSpeed, ComparedAsSingleFloats) {
    const double exact = std::sqrt(100.0 * 5.6) * std::sqrt(3.6) + 2.0;
    const float stored = stopPatternSpeed(100.0, true);
    EXPECT_EQ(stored, static_cast<float>(exact));
    // A speed equal to the stored float is not above the pattern, the next float up is.
    CoreCab cab;
    cab.start();
    cab.core.stopLocation = 1100.0;
    cab.frame(stored, 0, 900.0);
    cab.beacon(7, 0, 0);
    cab.frame(stored, 100, 1000.0);
    EXPECT_EQ(cab.panel[panel::patternExceeded], 0);
    cab.frame(std::nextafter(stored, infinity), 200, 1000.0);
    EXPECT_EQ(cab.panel[panel::patternExceeded], 1);
}

// The frame decides "faster than the pattern" from the squares where it can (exceedsStopPattern); the answer must be
// the pattern speed's own for every distance and speed, also a float or a few floats either side of the pattern.
TEST(PatternSpeed, ExceededExactlyWhenFasterThanTheStoredPattern) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> distances = {0.0, -0.0, -0.5, -1e9, nan, 1e300, std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::denorm_min()};
    for (double d = 1e-6; d < 1e13; d *= 1.37) distances.push_back(d);
    for (double d = 0.25; d < 2000.0; d += 0.25) distances.push_back(d);
    std::vector<float> speeds = {0.0f, -0.0f, 2.0f, 2.5f, 3.0f, std::nextafter(3.0f, 0.0f), 1e6f,
                                 std::nextafter(1e6f, infinity), -5.0f, infinity, -infinity,
                                 std::numeric_limits<float>::quiet_NaN()};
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
                ASSERT_EQ(exceedsStopPattern(d, ahead, v), stopPatternSpeed(d, ahead) < v)
                    << "distance " << d << ", speed " << v << ", stop location ahead " << ahead;
            }
        }
    }
}

// --- The pattern on an approach ----------------------------------------------------------------------------------

// Armed at 80 km/h at 1000 m, with the stop location at 1500 m taken over at the previous stop.
class Approach : public ::testing::Test {
protected:
    void SetUp() override {
        cab.start();
        cab.beacon(2, 0, 1500);
        cab.beacon(3, 0, 120305);
        cab.core.doorOpen();
        cab.core.doorClose();
        cab.frame(80.0f, 100000, 1000.0);
        cab.beacon(7, 0, 0);
    }
    CoreCab cab;
};

TEST_F(Approach, ArmingRingsTheChimeOnce) {
    EXPECT_TRUE(cab.core.patternArmed);
    EXPECT_EQ(cab.core.halfArmingSpeed, 40.0f);
    cab.frame(80.0f, 100050, 1001.0);
    EXPECT_EQ(cab.sound[sound::patternArmedChime], ats::SoundOnce);
    cab.frame(80.0f, 100100, 1002.0);
    EXPECT_EQ(cab.sound[sound::patternArmedChime], ats::SoundContinue);
}

TEST_F(Approach, SlowingBelowHalfTheArmingSpeedShowsTheStoppingField) {
    cab.frame(40.0f, 100050, 1200.0);
    EXPECT_EQ(cab.panel[panel::stationMainField], 3) << "stationCodeMid while approaching";
    cab.frame(39.9f, 100100, 1210.0);
    EXPECT_EQ(cab.panel[panel::stationMainField], display::mainFieldStopping);
    EXPECT_EQ(cab.panel[panel::stationIndicator], 0) << "no equal groups seen";
}

TEST_F(Approach, SlowingAfterEqualGroupsLightsIndicatorTwo) {
    cab.beacon(3, 0, 70707);
    cab.frame(39.9f, 100100, 1210.0);
    EXPECT_EQ(cab.panel[panel::stationIndicator], display::indicatorEqualSlowed);
}

TEST_F(Approach, WarnsWhileFasterThanThePatternAndNeverBrakes) {
    cab.core.setBrake(2);
    const struct { float speed; double location; bool warning; } frames[] = {
        {80.0f, 1100.0, false},  // 400 m: 91.80
        {47.0f, 1400.0, true},   // 100 m: 46.90
        {46.0f, 1400.0, false},
        {30.0f, 1475.0, true},   // 25 m: 24.45
        {2.5f, 1500.0, true},    // at the stop location: 2.00
        {2.0f, 1500.0, false},
    };
    std::int32_t time = 100000;
    for (const auto& f : frames) {
        cab.frame(f.speed, time += 50, f.location);
        EXPECT_EQ(cab.panel[panel::patternExceeded], f.warning ? 1 : 0) << f.speed << " at " << f.location;
        EXPECT_EQ(cab.sound[sound::patternWarning], f.warning ? ats::SoundLoop : ats::SoundStop);
        EXPECT_EQ(cab.handles.brake, 2) << "the pattern warns only";
    }
}

TEST_F(Approach, OverrunKeepsWarningWhileMovingOn) {
    cab.frame(5.0f, 100050, 1505.0);
    EXPECT_EQ(cab.panel[panel::patternExceeded], 1);
    cab.frame(1.5f, 100100, 1506.0);
    EXPECT_EQ(cab.panel[panel::patternExceeded], 0);
    cab.frame(-3.0f, 100150, 1505.0);  // setting back to the stop location
    EXPECT_EQ(cab.panel[panel::patternExceeded], 0);
}

TEST_F(Approach, DoorOpeningEndsThePattern) {
    cab.frame(60.0f, 100050, 1400.0);
    ASSERT_EQ(cab.sound[sound::patternWarning], ats::SoundLoop);
    cab.core.doorOpen();
    cab.frame(60.0f, 100100, 1400.0);
    EXPECT_FALSE(cab.core.patternArmed);
    EXPECT_EQ(cab.sound[sound::patternWarning], ats::SoundStop);
    EXPECT_EQ(cab.sound[sound::patternArmedChime], ats::SoundStop) << "stopped in the middle of the chime";
    EXPECT_EQ(cab.panel[panel::patternExceeded], 0);
    EXPECT_EQ(cab.panel[panel::approachCounter], 0);
    cab.frame(60.0f, 100400, 1400.0);
    EXPECT_EQ(cab.panel[panel::patternExceeded], 0) << "disarmed frames do not check";
    EXPECT_EQ(cab.panel[panel::approachCounter], 0) << "nor step the counter";
}

TEST_F(Approach, InitializeDisarmsWithoutTouchingLampAndIndicator) {
    cab.beacon(3, 0, 70707);
    cab.frame(30.0f, 100050, 1480.0);
    ASSERT_EQ(cab.panel[panel::patternExceeded], 1);
    ASSERT_EQ(cab.panel[panel::stationIndicator], 2);
    cab.core.initialize(0);
    cab.frame(30.0f, 100100, 1480.0);
    EXPECT_FALSE(cab.core.patternArmed);
    EXPECT_EQ(cab.panel[panel::patternExceeded], 1);
    EXPECT_EQ(cab.panel[panel::stationIndicator], 2);
    EXPECT_EQ(cab.panel[panel::stationMark], 1);
    EXPECT_EQ(cab.panel[panel::stationMainField], 65);
    EXPECT_EQ(cab.sound[sound::patternWarning], ats::SoundStop);
}

TEST(StalePattern, StopLocationBehindTheTrainAtArmingGivesNoWarning) {
    CoreCab cab;
    cab.start();  // stopLocation 0 since load: the first approach of the run
    cab.frame(80.0f, 100000, 5000.0);
    cab.beacon(7, 0, 0);
    EXPECT_FALSE(cab.core.stopLocationAhead);
    for (std::int32_t time = 100050; time < 101000; time += 50) {
        cab.frame(80.0f, time, 5000.0 + (time - 100000) / 50);
        EXPECT_EQ(cab.panel[panel::patternExceeded], 0);
        EXPECT_EQ(cab.sound[sound::patternWarning], ats::SoundStop);
    }
}

TEST(StalePattern, SecondArmingTakesTheStopLocationAgain) {
    CoreCab cab;
    cab.start();
    cab.core.stopLocation = 1000.0;
    cab.frame(80.0f, 0, 900.0);
    cab.beacon(7, 0, 0);
    EXPECT_TRUE(cab.core.stopLocationAhead);
    cab.frame(80.0f, 100, 1100.0);
    EXPECT_EQ(cab.panel[panel::patternExceeded], 1) << "overrun";
    cab.beacon(7, 0, 0);
    cab.frame(80.0f, 200, 1110.0);
    EXPECT_EQ(cab.panel[panel::patternExceeded], 0) << "re-armed behind its stop location";
}

// --- Approach counter --------------------------------------------------------------------------------------------

TEST(ApproachCounter, StepsEvery125MsAfterTheBeacon) {
    CoreCab cab;
    cab.start();
    cab.core.stopLocation = 5000.0;
    for (std::int32_t time = 0; time <= 1000; time += 50) cab.frame(40.0f, time, 100.0);
    cab.beacon(7, 0, 0);
    EXPECT_EQ(cab.core.panelState[panel::approachCounter], 0);
    const auto expected = [](std::int32_t time) {
        if (time < 1150) return 0;
        if (time < 1300) return 1;
        if (time < 1450) return 2;
        if (time < 1600) return 3;
        if (time == 1600) return 4;
        return 5;
    };
    for (std::int32_t time = 1050; time <= 2500; time += 50) {
        cab.frame(40.0f, time, 100.0);
        EXPECT_EQ(cab.panel[panel::approachCounter], expected(time)) << "frame at " << time;
    }
    EXPECT_EQ(cab.core.approachStep, 6);
}

TEST(ApproachCounter, EveryTypeSevenBeaconStepsOnce) {
    CoreCab cab;
    cab.start();
    cab.core.approachStep = 6;
    cab.core.patternArmed = true;
    cab.frame(40.0f, 1000);
    cab.beacon(7, 0, 0);
    EXPECT_EQ(cab.core.approachStep, 7);
    cab.frame(40.0f, 1050);
    EXPECT_EQ(cab.panel[panel::approachCounter], 6);
    EXPECT_EQ(cab.sound[sound::patternArmedChime], ats::SoundOnce);
    cab.frame(40.0f, 5000);
    EXPECT_EQ(cab.panel[panel::approachCounter], 6) << "frames do not step past 6";
}

TEST(ApproachCounter, HeldAtTheEndOfItsRange) {
    CoreCab cab;
    cab.start();
    cab.core.approachStep = std::numeric_limits<std::int32_t>::max();
    cab.beacon(7, 0, 0);
    EXPECT_EQ(cab.core.approachStep, std::numeric_limits<std::int32_t>::max());
    cab.frame(40.0f, 100000);
    EXPECT_EQ(cab.panel[panel::approachCounter], std::numeric_limits<std::int32_t>::max());
}

TEST(ApproachCounter, DueTimeHeldAtTheClocksEnd) {
    CoreCab cab;
    cab.start();
    cab.frame(40.0f, std::numeric_limits<std::int32_t>::max() - 10);
    cab.beacon(7, 0, 0);
    EXPECT_EQ(cab.core.approachStepDue, std::numeric_limits<std::int32_t>::max());
}

// --- Door events -------------------------------------------------------------------------------------------------

struct LayoutCase {
    std::int32_t codes;  // type-3 value
    bool odd;
    std::array<std::int32_t, 3> shown;  // panel slots 25, 26, 27
    std::int32_t mark;                  // panel slot 28, starting from 7
};

class DoorLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DoorLayout, StationDisplayAtTheDoorOpening) {
    const LayoutCase& c = GetParam();
    CoreCab cab;
    cab.start();
    cab.beacon(3, 0, c.codes);
    cab.beacon(6, 0, c.odd ? 1 : 2);
    cab.core.panelState[panel::stationMark] = 7;
    cab.core.doorOpen();
    cab.frame(0.0f);
    EXPECT_EQ((std::array<std::int32_t, 3>{cab.panel[25], cab.panel[26], cab.panel[27]}), c.shown);
    EXPECT_EQ(cab.panel[panel::stationMark], c.mark);
    EXPECT_EQ(cab.panel[panel::stationMainField], cab.core.stationCodeMid);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DoorLayout, ::testing::Values(
    LayoutCase{120305, true, {12, 3, 5}, 7}, LayoutCase{120305, false, {5, 3, 12}, 7},
    LayoutCase{120505, true, {12, 5, 35}, 2}, LayoutCase{120505, false, {35, 5, 12}, 0},
    LayoutCase{0, true, {0, 0, 35}, 2}, LayoutCase{0, false, {35, 0, 0}, 0},
    LayoutCase{2560000, true, {256, 0, 35}, 2}));

TEST(DoorOpening, WithoutStationCodesSinceLoad) {
    CoreCab cab;
    cab.start();
    cab.core.doorOpen();
    cab.frame(0.0f);
    EXPECT_EQ((std::array<std::int32_t, 3>{cab.panel[25], cab.panel[26], cab.panel[27]}),
              (std::array<std::int32_t, 3>{35, 0, 0}));
    EXPECT_EQ(cab.panel[panel::stationMark], 0);
    EXPECT_EQ(cab.panel[panel::stationIndicator], 0);
}

TEST(DoorOpening, ShowsTheDoorCodeAndTakesOverTheStopLocation) {
    CoreCab cab;
    cab.start();
    cab.beacon(5, 0, 300);
    cab.beacon(2, 0, 2400);
    cab.beacon(3, 0, 70707);
    cab.frame(0.0f);
    EXPECT_EQ(cab.panel[panel::doorDisplay], 0) << "shown from the next door opening";
    cab.core.doorOpen();
    cab.frame(0.0f);
    EXPECT_EQ(cab.panel[panel::doorDisplay], 300);
    EXPECT_EQ(cab.core.stopLocation, 2400.0);
    EXPECT_EQ(cab.panel[panel::stationIndicator], 1);
}

class DoorClosing : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(DoorClosing, ChimesWhenTheHighCodeIsZero) {
    const std::int32_t codes = GetParam();
    CoreCab cab;
    cab.start();
    cab.core.initialize(0);  // silences the chime of the start's door closing
    cab.beacon(3, 0, codes);
    cab.core.doorOpen();
    cab.frame(0.0f, 0);
    cab.core.panelState[panel::alwaysDark] = 1;
    cab.core.doorClose();
    cab.frame(0.0f, 100);
    const bool chime = cab.core.stationCodeHigh == 0;
    EXPECT_EQ(cab.sound[sound::doorClosingChime], chime ? ats::SoundOnce : ats::SoundStop);
    EXPECT_EQ(cab.panel[panel::stationMainField], display::mainFieldStopping);
    EXPECT_EQ(cab.panel[panel::alwaysDark], 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, DoorClosing, ::testing::Values(0, 305, 9999, 10000, 120305, -10000, 2560000));

}  // namespace
}  // namespace vantel::test

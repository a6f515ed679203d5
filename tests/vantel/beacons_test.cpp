// Ats beacons: dispatch, timed speed checks, speed codes and the station data. Each test runs on a fresh core
// object and on a fresh copy of the built library, unless it compares whole core states.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "tests/vantel/ats_cab.hpp"
#include "vantel/beacons.hpp"

namespace vantel::test {
namespace {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

// A cab in the middle of a run: a frame has stored 10000 ms, 500.0 m and 40 km/h.
template <class Target>
Cab<Target> cabInARun() {
    Cab<Target> cab = startedCab<Target>();
    cab.frame(40.0f, 10000, 500.0);
    return cab;
}

template <class Target>
class Beacons : public testing::Test {
protected:
    Cab<Target> cab = cabInARun<Target>();
};
TYPED_TEST_SUITE(Beacons, atstest::Targets<Ats>, atstest::TargetName);

// --- Dispatch ----------------------------------------------------------------------------------------------------

class IgnoredType : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(IgnoredType, ChangesNothing) {
    auto cab = startedCab<CoreOnly>();
    cab.frame(40.0f, 10000, 500.0);
    const AtsState before = cab.target.core();
    for (const std::int32_t signal : {0, 1, 4}) {
        for (const std::int32_t value : {0, 5, 120305}) {
            cab.beacon(GetParam(), signal, value);
            EXPECT_EQ(static_cast<const AtsState&>(cab.target.core()), before) << signal << " " << value;
        }
    }
}

// Types outside 0 to 255 are ignored, also those whose low-order byte would name an acting type.
INSTANTIATE_TEST_SUITE_P(Types, IgnoredType,
                         ::testing::Values(8, 9, 255, -1, 256, 257, 263, -256, -255, int32Min, int32Max));
INSTANTIATE_TEST_SUITE_P(TypesFrom10To47, IgnoredType, ::testing::Range(10, 48));

// --- Type 0: timed speed check -----------------------------------------------------------------------------------

// A timed check is idle: the next pair of type-0 beacons sets a limit (18 km/h: 10 m in 0.5 s).
template <class Target>
void expectIdleTimedCheck(Cab<Target>& cab, std::int32_t time, double location) {
    cab.frame(0.0f, time, location);
    cab.beacon(0, 0, 2000);
    cab.frame(0.0f, time + 500, location + 10.0);
    cab.beacon(0, 0, 0);
    expectLimit(cab, 18, time + 600, location + 10.0);
}

// One call of a timed-check case: a type-0 beacon, a frame (and the brake it returns, where the case states it), or
// a key.
struct Step {
    enum Kind { Beacon, Frame, Key } kind;
    std::int32_t signal = 0, value = 0;  // Beacon; Key: the key in `value`
    float speed = 0.0f;                  // Frame
    std::int32_t time = 0;
    double location = 0.0;
    std::optional<std::int32_t> brake = std::nullopt;
};

Step beacon0(std::int32_t signal, std::int32_t value) { return {.kind = Step::Beacon, .signal = signal, .value = value}; }
Step frameAt(float speed, std::int32_t time, double location, std::optional<std::int32_t> brake = std::nullopt) {
    return {.kind = Step::Frame, .speed = speed, .time = time, .location = location, .brake = brake};
}
Step keyDown(std::int32_t key) { return {.kind = Step::Key, .value = key}; }

struct Place {
    std::int32_t time;
    double location;
};

struct TimedCheckCase {
    const char* name;
    std::vector<Step> steps;  // after the frame at 10000 ms, 500.0 m
    std::int32_t limit;       // then in force at `at`
    Place at;
    std::optional<Place> idleAfter;  // where the next pair is seen to start a check of its own
};

const TimedCheckCase timedCheckCases[] = {
    {"TooEarlySetsTheLimit",
     {beacon0(0, 2000), frameAt(95.0f, 11500, 550.0), beacon0(0, 0), frameAt(95.0f, 11600, 555.0, serviceBrake)},
     90, {11700, 560.0}, Place{20000, 1000.0}},
    {"AtTheDeadlinePasses", {beacon0(0, 2000), frameAt(95.0f, 12000, 550.0), beacon0(0, 0)},
     117, {12100, 560.0}, Place{20000, 1000.0}},
    {"OnlyStopAspectBeaconsFormPairs",
     {beacon0(0, 2000), frameAt(95.0f, 10500, 520.0),
      beacon0(1, 0),  // ignored
      frameAt(95.0f, 11000, 540.0),
      beacon0(2, 0),  // ignored: still pending
      frameAt(95.0f, 11500, 550.0),
      beacon0(0, 0)},  // the second beacon of the pair, before the deadline at 12000 ms
     90, {11600, 555.0}, std::nullopt},
    {"PendingCheckHasNoTimeOut",
     {beacon0(0, 2000), frameAt(30.0f, 600000, 9000.0),
      beacon0(0, 2000)},  // far later: the second beacon, not a new first one
     117, {600100, 9001.0}, Place{700000, 10000.0}},
    {"DeadlineExactlyZeroLeavesTheCheckIdle",
     {beacon0(0, -10000),  // 10000 + -10000 = 0
      beacon0(0, 2000),    // starts a check: deadline 12000
      frameAt(95.0f, 11500, 550.0), beacon0(0, 0)},
     90, {11600, 555.0}, std::nullopt},
    {"RestrictedRunningDoesNotAffectTimedChecks",
     {keyDown(4), beacon0(0, 2000), frameAt(30.0f, 11000, 520.0), beacon0(0, 0)}, 36, {11100, 521.0}, std::nullopt},
};

// A pair of type-0 beacons with the stop aspect sets the limit to the speed between them if the second comes before
// the first one's deadline, and leaves it as it was (117 here) otherwise. Each case on a fresh cab.
TYPED_TEST(Beacons, TimedCheckSetsTheLimit) {
    for (const TimedCheckCase& c : timedCheckCases) {
        SCOPED_TRACE(c.name);
        auto cab = cabInARun<TypeParam>();
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Beacon: cab.beacon(0, step.signal, step.value); break;
            case Step::Key: cab.key(step.value); break;
            case Step::Frame: {
                const Frame f = cab.frame(step.speed, step.time, step.location);
                if (step.brake) {
                    EXPECT_EQ(f.handles.brake, *step.brake) << "frame at " << step.time;
                }
                break;
            }
            }
        }
        expectLimit(cab, c.limit, c.at.time, c.at.location);
        if (c.idleAfter) expectIdleTimedCheck(cab, c.idleAfter->time, c.idleAfter->location);
    }
}

TYPED_TEST(Beacons, TimedCheckBelow26BrakesWithTheEmergencyBrake) {
    auto& cab = this->cab;
    cab.beacon(0, 0, 2000);
    cab.frame(20.0f, 11000, 510.0);
    cab.beacon(0, 0, 2000);
    EXPECT_EQ(cab.frame(17.9f, 11100, 511.0).handles.brake, 0);
    EXPECT_EQ(cab.frame(18.0f, 11200, 512.0).handles.brake, emergencyBrake);
}

TYPED_TEST(Beacons, TimedCheckLimit111TakesPartInTheHysteresis) {
    auto& cab = this->cab;
    cab.beacon(0, 0, 2000);
    cab.frame(112.0f, 11000, 500.0 + 111.0 / 1.8);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.frame(112.0f, 11100).handles.brake, serviceBrake);
    EXPECT_EQ(cab.frame(110.0f, 11200).handles.brake, 0);
    EXPECT_EQ(cab.frame(114.0f, 11300).handles.brake, 0) << "117 after the hysteresis";
}

TYPED_TEST(Beacons, FirstBeaconWithoutTimeNeverTrips) {
    auto& cab = this->cab;
    std::int32_t time = 10000;
    double location = 500.0;
    for (const std::int32_t value : {0, -1, -5000}) {
        SCOPED_TRACE(testing::Message() << "value " << value);
        cab.beacon(0, 0, value);
        location += 50.0;
        cab.frame(95.0f, time, location);
        cab.beacon(0, 0, 0);
        EXPECT_EQ(cab.frame(95.0f, time, location).handles.brake, 0) << "limit 117";
    }
    expectIdleTimedCheck(cab, 20000, 1000.0);
}

TYPED_TEST(Beacons, DeadlineBeyondTheClockIsHeldAtItsEnd) {
    auto& cab = this->cab;
    cab.frame(95.0f, 2000000000, 500.0);
    cab.beacon(0, 0, 2000000000);  // not wrapped into the past
    cab.frame(95.0f, 2100000000, 550.0);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.frame(89.9f, 2100000000, 550.0).handles.brake, 0);
    EXPECT_EQ(cab.frame(90.0f, 2100000000, 550.0).handles.brake, serviceBrake) << "limit 90";

    cab.frame(95.0f, -2000000000, 550.0);
    cab.beacon(0, 0, int32Min);  // held at INT32_MIN, not wrapped into the future
    cab.frame(95.0f, -1999999000, 560.0);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.frame(89.9f, -1999999000, 560.0).handles.brake, 0)
        << "a deadline far in the past never trips: still 90, not 18";
}

struct LimitCase {
    double distance;
    std::int32_t limit;
};

class TimedCheckLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TimedCheckLimit, SpeedOverTwoSecondsRoundedHalfToEven) {
    EXPECT_EQ(timedCheckLimit(GetParam().distance), GetParam().limit) << GetParam().distance;
}

constexpr double infinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Distances, TimedCheckLimit, ::testing::Values(
    LimitCase{50.0, 90}, LimitCase{10.0, 18}, LimitCase{0.0, 0}, LimitCase{0.2, 0}, LimitCase{0.3, 1},
    // Halves go to the even neighbour: 4.5, 13.5, 22.5, and their negatives.
    LimitCase{2.5, 4}, LimitCase{7.5, 14}, LimitCase{12.5, 22}, LimitCase{-2.5, -4}, LimitCase{-7.5, -14},
    LimitCase{-0.2, 0}, LimitCase{-10.0, -18},
    // Beyond the signed 8-bit range the limit is held at full width: 180 km/h supervises 180 km/h.
    LimitCase{70.5, 127}, LimitCase{71.0, 128}, LimitCase{100.0, 180}, LimitCase{-80.0, -144},
    // Beyond int32 the nearer bound; no number at all holds the train.
    LimitCase{1e300, int32Max}, LimitCase{infinity, int32Max}, LimitCase{-1e300, int32Min},
    LimitCase{-infinity, int32Min}, LimitCase{std::numeric_limits<double>::quiet_NaN(), 0}));

TYPED_TEST(Beacons, TimedCheckOverLocationsThatAreNoNumberHoldsTheTrain) {
    auto& cab = this->cab;
    cab.frame(40.0f, 10000, infinity);
    cab.beacon(0, 0, 2000);
    cab.frame(40.0f, 10500, infinity);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.frame(0.0f, 10600).handles.brake, emergencyBrake);
    EXPECT_EQ(cab.frame(-1.0f, 10700).handles.brake, 0) << "limit 0";
}

// --- Type 1: speed code ------------------------------------------------------------------------------------------

struct SpeedCodeCase {
    std::int32_t value;
    std::int32_t signal;
    std::int32_t limit;
    std::array<std::int32_t, 6> lamps;  // panel slots 0 to 5 afterwards
};

// Every case starts at limit 46 with lamps 0 and 4 lit: speed code 0, a new run (lamp 4, 117), a timed check to 46.
const SpeedCodeCase speedCodeCases[] = {
    {0, 0, 0, {1, 0, 0, 0, 0, 0}},
    {0, 1, 26, {0, 1, 0, 0, 0, 0}},
    {0, 2, 46, {0, 0, 1, 0, 0, 0}},
    {0, 3, 76, {0, 0, 0, 1, 0, 0}},
    {0, 4, 117, {0, 0, 0, 0, 1, 0}},
    {0, 5, 46, {0, 0, 0, 0, 0, 0}},
    {0, 7, 46, {0, 0, 0, 0, 0, 0}},
    {0, -1, 46, {0, 0, 0, 0, 0, 0}},
    {0, int32Min, 46, {0, 0, 0, 0, 0, 0}},
    // A non-zero value acts only with the stop aspect: limit 0, lamp 0 dark, the other lamps as they were.
    {5, 0, 0, {0, 0, 0, 0, 1, 0}},
    {-1, 0, 0, {0, 0, 0, 0, 1, 0}},
    {5, 2, 46, {1, 0, 0, 0, 1, 0}},
    {int32Max, 4, 46, {1, 0, 0, 0, 1, 0}},
};

TYPED_TEST(Beacons, SpeedCodeSetsTheLimitAndLamps) {
    for (const SpeedCodeCase& c : speedCodeCases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << ", signal " << c.signal);
        auto cab = startedCab<TypeParam>();
        cab.beacon(1, 0, 0);
        cab.initialize(0);
        timedCheckTo(cab, 46, 1000, 500.0);
        ASSERT_EQ(speedLamps(cab.frame(0.0f, 1600)), (std::array<std::int32_t, 6>{1, 0, 0, 0, 1, 0}));
        cab.beacon(1, c.signal, c.value);
        EXPECT_EQ(speedLamps(cab.frame(-1.0f, 1700)), c.lamps);
        expectLimit(cab, c.limit, 1800);
    }
}

TEST(SpeedCodeInRestrictedRunning, ChangesNothing) {
    auto cab = startedCab<CoreOnly>();
    cab.frame(40.0f, 10000, 500.0);
    cab.key(4);
    const AtsState before = cab.target.core();
    for (const std::int32_t signal : {0, 1, 4, 7}) {
        for (const std::int32_t value : {0, 5}) cab.beacon(1, signal, value);
    }
    EXPECT_EQ(static_cast<const AtsState&>(cab.target.core()), before);
}

TYPED_TEST(Beacons, SpeedCode117EndsHysteresisBraking) {
    auto& cab = this->cab;
    cab.frame(117.0f, 10100);
    EXPECT_EQ(cab.frame(114.0f, 10200).handles.brake, serviceBrake);
    cab.beacon(1, 4, 0);
    EXPECT_EQ(cab.frame(114.0f, 10300).handles.brake, 0);
}

// --- Types 2 to 6: station data ----------------------------------------------------------------------------------

// The stop location of a type-2 beacon, seen through the pattern armed 100 m before it (46.9 km/h there).
TYPED_TEST(Beacons, NextStopLocationIsTheValueInMetresFromTheNextDoorOpening) {
    for (const std::int32_t value : {1250, -40, int32Max, int32Min}) {
        SCOPED_TRACE(testing::Message() << "value " << value);
        auto cab = startedCab<TypeParam>();
        const double before = static_cast<double>(value) - 100.0;
        cab.beacon(2, 0, value);
        cab.frame(80.0f, 1000, before);
        cab.beacon(7, 0, 0);
        EXPECT_EQ(cab.frame(47.0f, 1050, before).panel[patternLamp], 0) << "taken over only at a door opening";
        cab.doorsOpen();
        cab.doorsClose();
        cab.frame(80.0f, 2000, before);
        cab.beacon(7, 0, 0);
        EXPECT_EQ(cab.frame(47.0f, 2050, before).panel[patternLamp], 1);
        EXPECT_EQ(cab.frame(46.8f, 2100, before).panel[patternLamp], 0);
    }
}

// The three groups HHMMLL, seen on the station display at the next door opening with an odd number: high code
// left, middle code in the middle, the low code right (35 when it equals the middle one); slot 19 lit when all
// three groups were equal.
TYPED_TEST(Beacons, StationCodesAreSixDigitsInThreeGroups) {
    const struct { std::int32_t value; std::array<std::int32_t, 3> shown; std::int32_t indicator; } cases[] = {
        {120305, {12, 3, 5}, 0},   {70707, {7, 7, 35}, 1},       {0, {0, 0, 35}, 1},
        {-120305, {-12, -3, -5}, 0}, {-70707, {-7, -7, 35}, 1},  {1279999, {127, 99, 35}, 0},
        // Two equal groups are not three.
        {70708, {7, 7, 8}, 0},
        // Beyond the signed 8-bit high group: held at full width.
        {2560000, {256, 0, 35}, 0}, {int32Min, {-214748, -36, -48}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        auto cab = startedCab<TypeParam>();
        cab.beacon(3, 0, c.value);
        cab.beacon(6, 0, 1);
        cab.doorsOpen();
        const Frame f = cab.frame(0.0f);
        EXPECT_EQ((std::array<std::int32_t, 3>{f.panel[stationLeft], f.panel[stationMiddle], f.panel[stationRight]}),
                  c.shown);
        EXPECT_EQ(f.panel[stationIndicator], c.indicator);
    }
}

TYPED_TEST(Beacons, EqualGroupsStaySeenUntilInitialize) {
    auto& cab = this->cab;
    cab.beacon(3, 0, 70707);
    cab.beacon(3, 0, 120305);
    cab.doorsOpen();
    EXPECT_EQ(cab.frame(0.0f).panel[stationIndicator], 1);
    cab.initialize(0);
    cab.doorsClose();
    cab.doorsOpen();
    EXPECT_EQ(cab.frame(0.0f).panel[stationIndicator], 0);
}

struct TwoDigitCase {
    std::int32_t value;
    std::int32_t tens, units;
};

TYPED_TEST(Beacons, TwoDigitValueShownAtOnce) {
    const TwoDigitCase cases[] = {
        {0, 11, 11}, {7, 10, 7}, {10, 1, 0}, {42, 4, 2}, {105, 10, 5}, {127, 12, 7}, {-42, 10, -2}, {-128, 10, -8},
        // Beyond the signed 8-bit range: held at full width.
        {1000, 100, 0}, {256, 25, 6}, {int32Min, 10, -8},
    };
    for (const TwoDigitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        auto cab = startedCab<TypeParam>();
        cab.beacon(4, 0, c.value);
        const Frame f = cab.frame(0.0f);
        EXPECT_EQ(f.panel[twoDigitTens], c.tens);
        EXPECT_EQ(f.panel[twoDigitUnits], c.units);
    }
}

TYPED_TEST(Beacons, TwoDigitValueIsClearedByInitialize) {
    auto& cab = this->cab;
    cab.beacon(4, 0, 42);
    cab.initialize(0);
    const Frame f = cab.frame(0.0f);
    EXPECT_EQ(f.panel[twoDigitTens], 11);
    EXPECT_EQ(f.panel[twoDigitUnits], 11);
}

// Slots 14 to 17, one digit each; whether the number is odd is seen at the next door opening (station codes 12 3 5:
// odd puts 12 left, even puts 5 left).
TYPED_TEST(Beacons, FourDigitNumberShownDigitByDigit) {
    const struct { std::int32_t value; std::array<std::int32_t, 4> digits; bool odd; } cases[] = {
        {1234, {1, 2, 3, 4}, false},   {57, {0, 0, 5, 7}, true},
        {12345, {12, 3, 4, 5}, true},  {-3, {0, 0, 0, -3}, true},
        {-1234, {-1, -2, -3, -4}, false}, {0, {0, 0, 0, 0}, false},
        {int32Max, {2147483, 6, 4, 7}, true}, {int32Min, {-2147483, -6, -4, -8}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        auto cab = startedCab<TypeParam>();
        cab.beacon(3, 0, 120305);
        cab.beacon(6, 0, c.value);
        Frame f = cab.frame(0.0f);
        EXPECT_EQ((std::array<std::int32_t, 4>{f.panel[14], f.panel[15], f.panel[16], f.panel[17]}), c.digits);
        cab.doorsOpen();
        f = cab.frame(0.0f);
        EXPECT_EQ(f.panel[stationLeft], c.odd ? 12 : 5);
    }
}

}  // namespace
}  // namespace vantel::test

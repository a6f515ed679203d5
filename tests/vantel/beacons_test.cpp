// Beacon processing: dispatch, timed speed checks, speed codes and the station data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vantel/core_cab.hpp"
#include "vantel/beacons.hpp"

namespace vantel::test {
namespace {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

// A cab in the middle of a run: a frame has stored time, location and speed.
class BeaconCab : public ::testing::Test {
protected:
    void SetUp() override {
        cab.start();
        cab.frame(40.0f, 10000, 500.0);
    }
    CoreCab cab;
};

// --- Dispatch ----------------------------------------------------------------------------------------------------

class IgnoredType : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(IgnoredType, ChangesNothing) {
    CoreCab cab;
    cab.start();
    cab.frame(40.0f, 10000, 500.0);
    const AtsState before = cab.core;
    for (const std::int32_t signal : {0, 1, 4}) {
        for (const std::int32_t value : {0, 5, 120305}) {
            cab.beacon(GetParam(), signal, value);
            EXPECT_EQ(static_cast<const AtsState&>(cab.core), before) << signal << " " << value;
        }
    }
}

// Types outside 0 to 255 are ignored, also those whose low-order byte would name an acting type.
INSTANTIATE_TEST_SUITE_P(Types, IgnoredType,
                         ::testing::Values(8, 9, 255, -1, 256, 257, 263, -256, -255, int32Min, int32Max));

// --- Type 0: timed speed check -----------------------------------------------------------------------------------

TEST_F(BeaconCab, TimedCheckTooEarlySetsTheLimit) {
    cab.beacon(0, 0, 2000);  // after the frame at 10000 ms, 500.0 m
    cab.frame(95.0f, 11500, 550.0);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.core.speedLimit, 90);
    EXPECT_EQ(cab.core.timingDeadline, 0);
    EXPECT_EQ(cab.frame(95.0f, 11600, 555.0).brake, serviceBrake);
}

TEST_F(BeaconCab, TimedCheckAtTheDeadlinePasses) {
    cab.beacon(0, 0, 2000);
    cab.frame(95.0f, 12000, 550.0);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.core.speedLimit, 117);
    EXPECT_EQ(cab.core.timingDeadline, 0) << "idle again";
}

TEST_F(BeaconCab, TimedCheckBelow26BrakesWithTheEmergencyBrake) {
    cab.beacon(0, 0, 2000);
    cab.frame(20.0f, 11000, 510.0);
    cab.beacon(0, 0, 2000);
    EXPECT_EQ(cab.core.speedLimit, 18);
    EXPECT_EQ(cab.frame(17.9f, 11100, 511.0).brake, 0);
    EXPECT_EQ(cab.frame(18.0f, 11200, 512.0).brake, emergencyBrake);
}

TEST_F(BeaconCab, TimedCheckLimit111TakesPartInTheHysteresis) {
    cab.beacon(0, 0, 2000);
    cab.frame(112.0f, 11000, 500.0 + 111.0 / 1.8);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.core.speedLimit, 111);
    EXPECT_EQ(cab.frame(112.0f, 11100).brake, serviceBrake);
    EXPECT_EQ(cab.frame(110.0f, 11200).brake, 0);
    EXPECT_EQ(cab.core.speedLimit, 117);
}

TEST_F(BeaconCab, OnlyStopAspectBeaconsFormPairs) {
    cab.beacon(0, 0, 2000);
    cab.frame(95.0f, 10500, 520.0);
    cab.beacon(0, 1, 0);  // ignored
    EXPECT_EQ(cab.core.timingDeadline, 12000);
    cab.frame(95.0f, 11000, 540.0);
    cab.beacon(0, 2, 0);  // ignored: still pending
    EXPECT_EQ(cab.core.timingDeadline, 12000);
    cab.frame(95.0f, 11500, 550.0);
    cab.beacon(0, 0, 0);  // the second beacon of the pair
    EXPECT_EQ(cab.core.speedLimit, 90);
}

TEST_F(BeaconCab, PendingCheckHasNoTimeOut) {
    cab.beacon(0, 0, 2000);
    cab.frame(30.0f, 600000, 9000.0);
    cab.beacon(0, 0, 2000);  // far later: the second beacon, not a new first one
    EXPECT_EQ(cab.core.timingDeadline, 0);
    EXPECT_EQ(cab.core.speedLimit, 117);
}

TEST_F(BeaconCab, FirstBeaconWithoutTimeNeverTrips) {
    for (const std::int32_t value : {0, -1, -5000}) {
        cab.beacon(0, 0, value);
        cab.frame(95.0f, cab.core.currentTime, cab.core.currentLocation + 50.0);
        cab.beacon(0, 0, 0);
        EXPECT_EQ(cab.core.speedLimit, 117) << value;
        EXPECT_EQ(cab.core.timingDeadline, 0) << value;
    }
}

TEST_F(BeaconCab, DeadlineExactlyZeroLeavesTheCheckIdle) {
    cab.beacon(0, 0, -10000);  // 10000 + -10000 = 0
    EXPECT_EQ(cab.core.timingDeadline, 0);
    cab.beacon(0, 0, 2000);  // starts a check again
    EXPECT_EQ(cab.core.timingDeadline, 12000);
}

TEST_F(BeaconCab, DeadlineBeyondTheClockIsHeldAtItsEnd) {
    cab.frame(95.0f, 2000000000, 500.0);
    cab.beacon(0, 0, 2000000000);
    EXPECT_EQ(cab.core.timingDeadline, int32Max) << "not wrapped into the past";
    cab.frame(95.0f, 2100000000, 550.0);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.core.speedLimit, 90);

    cab.frame(95.0f, -2000000000, 550.0);
    cab.beacon(0, 0, int32Min);
    EXPECT_EQ(cab.core.timingDeadline, int32Min);
    cab.frame(95.0f, -1999999000, 560.0);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.core.speedLimit, 90) << "a deadline far in the past never trips";
}

TEST_F(BeaconCab, RestrictedRunningDoesNotAffectTimedChecks) {
    cab.core.keyDown(key::restrictedRunning);
    cab.beacon(0, 0, 2000);
    cab.frame(30.0f, 11000, 520.0);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.core.speedLimit, 36);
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

TEST_F(BeaconCab, TimedCheckOverLocationsThatAreNoNumberHoldsTheTrain) {
    cab.frame(40.0f, 10000, infinity);
    cab.beacon(0, 0, 2000);
    cab.frame(40.0f, 10500, infinity);
    cab.beacon(0, 0, 0);
    EXPECT_EQ(cab.core.speedLimit, 0);
    EXPECT_EQ(cab.frame(0.0f, 10600).brake, emergencyBrake);
}

// --- Type 1: speed code ------------------------------------------------------------------------------------------

struct SpeedCodeCase {
    std::int32_t value;
    std::int32_t signal;
    std::int32_t limit;
    std::array<std::int32_t, 6> lamps;  // panel slots 0 to 5 afterwards
};

class SpeedCode : public ::testing::TestWithParam<SpeedCodeCase> {};

// Every case starts at limit 46 with lamps 1, 2 and 5 lit.
TEST_P(SpeedCode, SetsTheLimitAndLamps) {
    const SpeedCodeCase& c = GetParam();
    CoreCab cab;
    cab.start();
    cab.core.speedLimit = 46;
    cab.core.panelState[panel::speedCodeLamp117] = 0;
    for (const std::size_t lamp : {panel::speedCodeLamp26, panel::speedCodeLamp46, panel::restrictedRunningLamp}) {
        cab.core.panelState[lamp] = 1;
    }
    cab.beacon(1, c.signal, c.value);
    EXPECT_EQ(cab.core.speedLimit, c.limit);
    cab.frame(0.0f, 100);
    EXPECT_EQ(cab.speedLamps(), c.lamps);
}

INSTANTIATE_TEST_SUITE_P(Codes, SpeedCode, ::testing::Values(
    SpeedCodeCase{0, 0, 0, {1, 0, 0, 0, 0, 0}},
    SpeedCodeCase{0, 1, 26, {0, 1, 0, 0, 0, 0}},
    SpeedCodeCase{0, 2, 46, {0, 0, 1, 0, 0, 0}},
    SpeedCodeCase{0, 3, 76, {0, 0, 0, 1, 0, 0}},
    SpeedCodeCase{0, 4, 117, {0, 0, 0, 0, 1, 0}},
    SpeedCodeCase{0, 5, 46, {0, 0, 0, 0, 0, 0}},
    SpeedCodeCase{0, 7, 46, {0, 0, 0, 0, 0, 0}},
    SpeedCodeCase{0, -1, 46, {0, 0, 0, 0, 0, 0}},
    SpeedCodeCase{0, int32Min, 46, {0, 0, 0, 0, 0, 0}},
    // A non-zero value acts only with the stop aspect: limit 0, lamp 0 dark, the other lamps as they were.
    SpeedCodeCase{5, 0, 0, {0, 1, 1, 0, 0, 1}},
    SpeedCodeCase{-1, 0, 0, {0, 1, 1, 0, 0, 1}},
    SpeedCodeCase{5, 2, 46, {0, 1, 1, 0, 0, 1}},
    SpeedCodeCase{int32Max, 4, 46, {0, 1, 1, 0, 0, 1}}));

TEST_F(BeaconCab, SpeedCodesIgnoredDuringRestrictedRunning) {
    cab.core.keyDown(key::restrictedRunning);
    const AtsState before = cab.core;
    for (const std::int32_t signal : {0, 1, 4, 7}) {
        for (const std::int32_t value : {0, 5}) cab.beacon(1, signal, value);
    }
    EXPECT_EQ(static_cast<const AtsState&>(cab.core), before);
}

TEST_F(BeaconCab, SpeedCode117EndsHysteresisBraking) {
    cab.frame(117.0f, 10100);
    cab.frame(114.0f, 10200);
    EXPECT_EQ(cab.handles.brake, serviceBrake);
    cab.beacon(1, 4, 0);
    EXPECT_EQ(cab.core.speedLimit, 117);
    EXPECT_EQ(cab.frame(114.0f, 10300).brake, 0);
}

// --- Types 2 to 6: station data ----------------------------------------------------------------------------------

TEST_F(BeaconCab, NextStopLocationIsTheValueInMetres) {
    for (const std::int32_t value : {1250, -40, int32Max, int32Min}) {
        cab.beacon(2, 0, value);
        EXPECT_EQ(cab.core.nextStopLocation, static_cast<double>(value));
    }
    EXPECT_EQ(cab.core.stopLocation, 0.0) << "taken over only at the next door opening";
}

struct StationCodesCase {
    std::int32_t value;
    std::int32_t high, mid, low;
    bool equal;
};

class StationCodes : public ::testing::TestWithParam<StationCodesCase> {};

TEST_P(StationCodes, SixDigitsInThreeGroups) {
    const StationCodesCase& c = GetParam();
    CoreCab cab;
    cab.start();
    cab.beacon(3, 0, c.value);
    EXPECT_EQ(cab.core.stationCodeHigh, c.high);
    EXPECT_EQ(cab.core.stationCodeMid, c.mid);
    EXPECT_EQ(cab.core.stationCodeLow, c.low);
    EXPECT_EQ(cab.core.equalGroupsSeen, c.equal);
}

INSTANTIATE_TEST_SUITE_P(Values, StationCodes, ::testing::Values(
    StationCodesCase{120305, 12, 3, 5, false}, StationCodesCase{70707, 7, 7, 7, true},
    StationCodesCase{0, 0, 0, 0, true}, StationCodesCase{-120305, -12, -3, -5, false},
    StationCodesCase{-70707, -7, -7, -7, true}, StationCodesCase{1279999, 127, 99, 99, false},
    // Beyond the signed 8-bit high group: held at full width.
    StationCodesCase{2560000, 256, 0, 0, false}, StationCodesCase{int32Min, -214748, -36, -48, false}));

TEST_F(BeaconCab, EqualGroupsStaySeenUntilInitialize) {
    cab.beacon(3, 0, 70707);
    cab.beacon(3, 0, 120305);
    EXPECT_TRUE(cab.core.equalGroupsSeen);
    cab.core.initialize(0);
    EXPECT_FALSE(cab.core.equalGroupsSeen);
}

struct TwoDigitCase {
    std::int32_t value;
    std::int32_t tens, units;
};

class TwoDigits : public ::testing::TestWithParam<TwoDigitCase> {};

TEST_P(TwoDigits, ShownAtOnce) {
    const TwoDigitCase& c = GetParam();
    CoreCab cab;
    cab.start();
    cab.beacon(4, 0, c.value);
    cab.frame(0.0f);
    EXPECT_EQ(cab.panel[panel::twoDigitTens], c.tens);
    EXPECT_EQ(cab.panel[panel::twoDigitUnits], c.units);
}

INSTANTIATE_TEST_SUITE_P(Values, TwoDigits, ::testing::Values(
    TwoDigitCase{0, 11, 11}, TwoDigitCase{7, 10, 7}, TwoDigitCase{42, 4, 2}, TwoDigitCase{105, 10, 5},
    TwoDigitCase{127, 12, 7}, TwoDigitCase{-42, 10, -2}, TwoDigitCase{-128, 10, -8},
    // Beyond the signed 8-bit range: held at full width.
    TwoDigitCase{1000, 100, 0}, TwoDigitCase{256, 25, 6}, TwoDigitCase{int32Min, 10, -8}));

TEST_F(BeaconCab, TwoDigitValueIsClearedByInitialize) {
    cab.beacon(4, 0, 42);
    cab.core.initialize(0);
    cab.frame(0.0f);
    EXPECT_EQ(cab.panel[panel::twoDigitTens], 11);
    EXPECT_EQ(cab.panel[panel::twoDigitUnits], 11);
}

struct FourDigitCase {
    std::int32_t value;
    std::array<std::int32_t, 4> digits;  // panel slots 14 to 17
    bool odd;
};

class FourDigits : public ::testing::TestWithParam<FourDigitCase> {};

TEST_P(FourDigits, ShownDigitByDigit) {
    const FourDigitCase& c = GetParam();
    CoreCab cab;
    cab.start();
    cab.beacon(6, 0, c.value);
    cab.frame(0.0f);
    EXPECT_EQ((std::array<std::int32_t, 4>{cab.panel[14], cab.panel[15], cab.panel[16], cab.panel[17]}), c.digits);
    EXPECT_EQ(cab.core.numberOdd, c.odd);
}

INSTANTIATE_TEST_SUITE_P(Values, FourDigits, ::testing::Values(
    FourDigitCase{1234, {1, 2, 3, 4}, false}, FourDigitCase{57, {0, 0, 5, 7}, true},
    FourDigitCase{12345, {12, 3, 4, 5}, true}, FourDigitCase{-3, {0, 0, 0, -3}, true},
    FourDigitCase{-1234, {-1, -2, -3, -4}, false}, FourDigitCase{0, {0, 0, 0, 0}, false},
    FourDigitCase{int32Max, {2147483, 6, 4, 7}, true}, FourDigitCase{int32Min, {-2147483, -6, -4, -8}, false}));

}  // namespace
}  // namespace vantel::test

// The core: speed supervision, handles, keys, restricted running, the start of a run and the frame's slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vantel/core_cab.hpp"

namespace vantel::test {
namespace {

// --- Speed supervision -------------------------------------------------------------------------------------------

struct SupervisionCase {
    std::int32_t limit;
    float speed;
    std::int32_t brake;       // returned brake (driver's handle at 0)
    bool emergencyLamp;       // panel slot 7
    bool atsBrakeLamp;        // panel slot 9
    std::int32_t limitAfter;  // speedLimit after the frame
};

class Supervision : public ::testing::TestWithParam<SupervisionCase> {};

TEST_P(Supervision, BrakesAtOrAboveTheLimit) {
    const SupervisionCase& c = GetParam();
    CoreCab cab;
    cab.start();
    cab.core.speedLimit = c.limit;
    cab.frame(c.speed);
    EXPECT_EQ(cab.handles.brake, c.brake);
    EXPECT_EQ(cab.panel[panel::emergencyBrake], c.emergencyLamp ? 1 : 0);
    EXPECT_EQ(cab.panel[panel::atsBrake], c.atsBrakeLamp ? 1 : 0);
    EXPECT_EQ(cab.core.speedLimit, c.limitAfter);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Limits, Supervision, ::testing::Values(
    // The top limit and its hysteresis.
    SupervisionCase{117, 116.9f, 0, false, false, 117},
    SupervisionCase{117, 117.0f, serviceBrake, false, true, 111},
    SupervisionCase{111, 111.0f, serviceBrake, false, true, 111},
    SupervisionCase{111, 110.9f, 0, false, false, 117},
    // Plain limits, no hysteresis.
    SupervisionCase{76, 76.0f, serviceBrake, false, true, 76},
    SupervisionCase{76, 75.9f, 0, false, false, 76},
    SupervisionCase{26, 26.0f, serviceBrake, false, true, 26},
    SupervisionCase{25, 25.0f, emergencyBrake, true, true, 25},
    SupervisionCase{16, 16.0f, emergencyBrake, true, true, 16},
    SupervisionCase{16, 15.9f, 0, false, false, 16},
    // Limit 0 holds a stopped train; running backwards under it does not brake.
    SupervisionCase{0, 0.0f, emergencyBrake, true, true, 0},
    SupervisionCase{0, -0.0f, emergencyBrake, true, true, 0},
    SupervisionCase{0, -1.0f, 0, false, false, 0},
    // A speed that is no number brakes.
    SupervisionCase{76, nan, serviceBrake, false, true, 76},
    // Limits beyond the signed 8-bit range are supervised as they are.
    SupervisionCase{150, 149.9f, 0, false, false, 150},
    SupervisionCase{150, 150.0f, serviceBrake, false, true, 150},
    SupervisionCase{-200, -150.0f, emergencyBrake, true, true, -200},
    SupervisionCase{-200, -250.0f, 0, false, false, -200}));

TEST(SupervisionSequence, TopLimitHoldsDownTo111) {
    CoreCab cab;
    cab.start();
    const struct { float speed; std::int32_t brake; std::int32_t limit; } frames[] = {
        {116.9f, 0, 117}, {117.0f, serviceBrake, 111}, {114.0f, serviceBrake, 111},
        {111.0f, serviceBrake, 111}, {110.9f, 0, 117}, {114.0f, 0, 117},
    };
    std::int32_t time = 0;
    for (const auto& f : frames) {
        cab.frame(f.speed, time += 100);
        EXPECT_EQ(cab.handles.brake, f.brake) << "at " << f.speed;
        EXPECT_EQ(cab.core.speedLimit, f.limit) << "at " << f.speed;
    }
}

TEST(SupervisionSequence, AtsBrakeReplacesTheDriversHandle) {
    CoreCab cab;
    cab.start();
    cab.core.setBrake(emergencyBrake);
    cab.frame(30.0f);
    EXPECT_EQ(cab.handles.brake, emergencyBrake) << "no overspeed: the driver's emergency brake";
    EXPECT_EQ(cab.panel[panel::emergencyBrake], 1);

    cab.core.speedLimit = 46;
    cab.frame(50.0f);
    EXPECT_EQ(cab.handles.brake, serviceBrake) << "overspeed: the full service brake, below the driver's handle";
    EXPECT_EQ(cab.panel[panel::emergencyBrake], 0);
}

TEST(SupervisionSequence, PowerIsNeverCut) {
    CoreCab cab;
    cab.start();
    cab.core.setPower(3);
    cab.core.speedLimit = 0;
    cab.frame(0.0f);
    EXPECT_EQ(cab.handles.brake, emergencyBrake);
    EXPECT_EQ(cab.handles.power, 3);
    EXPECT_EQ(cab.handles.constantSpeed, 0);
}

// --- Vehicle specification and handle values ---------------------------------------------------------------------

struct NotchesCase {
    std::int32_t brakeNotches;
    std::int32_t service;
    std::int32_t emergency;
};

class BrakeNotches : public ::testing::TestWithParam<NotchesCase> {};

TEST_P(BrakeNotches, ServiceAndEmergencyPositions) {
    const NotchesCase& c = GetParam();
    CoreCab cab;
    cab.start();
    cab.core.setVehicleSpec(ATS_VEHICLESPEC{c.brakeNotches, 0, 0, 0, 0});
    cab.core.speedLimit = 46;
    EXPECT_EQ(cab.frame(50.0f).brake, c.service);
    cab.core.speedLimit = 16;
    EXPECT_EQ(cab.frame(50.0f).brake, c.emergency);
    EXPECT_EQ(cab.panel[panel::emergencyBrake], 1);
}

INSTANTIATE_TEST_SUITE_P(Vehicles, BrakeNotches, ::testing::Values(
    NotchesCase{8, 8, 9}, NotchesCase{0, 0, 1}, NotchesCase{126, 126, 127},
    // Beyond the signed 8-bit range: full width, no wrap into a release.
    NotchesCase{200, 200, 201},
    NotchesCase{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max() - 1,
                std::numeric_limits<std::int32_t>::max()}));

TEST(Handles, ValuesBeyondEightBitsPassUnchanged) {
    CoreCab cab;
    cab.start();
    cab.core.setBrake(300);
    cab.core.setPower(260);
    cab.core.setReverser(-500);
    cab.frame(0.0f);
    EXPECT_EQ(cab.handles.brake, 300);
    EXPECT_EQ(cab.handles.power, 260);
    EXPECT_EQ(cab.handles.reverser, -500);
}

struct NotchCase {
    bool notchFiveOn;
    std::int32_t handle;
    std::int32_t power;
};

class NotchSubstitution : public ::testing::TestWithParam<NotchCase> {};

TEST_P(NotchSubstitution, AtTheMomentTheHandleMoves) {
    const NotchCase& c = GetParam();
    CoreCab cab;
    cab.start();
    if (c.notchFiveOn) cab.core.keyDown(key::notchFiveSwitch);
    cab.core.setPower(c.handle);
    EXPECT_EQ(cab.frame(0.0f).power, c.power);
}

INSTANTIATE_TEST_SUITE_P(Notches, NotchSubstitution, ::testing::Values(
    NotchCase{false, 5, 4}, NotchCase{false, 4, 4}, NotchCase{false, 3, 3}, NotchCase{false, 6, 6},
    NotchCase{true, 4, 5}, NotchCase{true, 5, 5}, NotchCase{true, 3, 3}, NotchCase{true, 0, 0},
    NotchCase{false, 261, 261}, NotchCase{true, 260, 260}));

TEST(NotchFiveSwitch, TurnsOnlyBelowNotchOne) {
    CoreCab cab;
    cab.start();
    cab.core.setPower(1);
    cab.core.keyDown(key::notchFiveSwitch);
    EXPECT_FALSE(cab.core.notchFiveOn) << "ignored at notch 1";
    cab.core.setPower(256);
    cab.core.keyDown(key::notchFiveSwitch);
    EXPECT_FALSE(cab.core.notchFiveOn) << "notch 256 is notch 256, not 0";

    cab.core.setPower(0);
    cab.core.keyDown(key::notchFiveSwitch);
    EXPECT_TRUE(cab.core.notchFiveOn);
    cab.core.setPower(4);
    EXPECT_EQ(cab.frame(0.0f).power, 5) << "the next SetPower applies the switch";

    cab.core.setPower(-1);
    cab.core.keyDown(key::notchFiveSwitch);
    EXPECT_FALSE(cab.core.notchFiveOn) << "a negative notch is below 1";
}

// --- Door interlock ----------------------------------------------------------------------------------------------

TEST(DoorInterlock, ReverserNeutralWhileDoorsAreOpen) {
    CoreCab cab;
    cab.core.setVehicleSpec(ATS_VEHICLESPEC{brakeNotches, 0, 0, 0, 0});
    cab.core.initialize(0);
    cab.core.setReverser(1);
    EXPECT_EQ(cab.frame(0.0f).reverser, 0) << "doors count as open until the first DoorClose";
    cab.core.doorClose();
    EXPECT_EQ(cab.frame(0.0f).reverser, 1);
    cab.core.doorOpen();
    cab.core.setReverser(-1);
    EXPECT_EQ(cab.frame(0.0f).reverser, 0);
    cab.core.doorClose();
    EXPECT_EQ(cab.frame(0.0f).reverser, -1) << "the position given while the doors were open";
}

// --- Keys --------------------------------------------------------------------------------------------------------

TEST(Keys, KeyZeroTogglesSlot8AndNothingElse) {
    CoreCab cab;
    cab.start();
    cab.frame(0.0f);
    AtsState before = cab.core;
    for (const std::int32_t expected : {1, 0, 1}) {
        cab.core.keyDown(key::panelToggle);
        AtsState after = cab.core;
        EXPECT_EQ(after.panelState[panel::keyZeroToggle], expected);
        after.panelState[panel::keyZeroToggle] = before.panelState[panel::keyZeroToggle];
        EXPECT_EQ(after, before);
    }
}

TEST(Keys, OtherKeysAndKeyUpChangeNothing) {
    CoreCab cab;
    cab.start();
    cab.core.setPower(0);
    cab.frame(20.0f, 1000, 50.0);
    const AtsState before = cab.core;
    for (const std::int32_t k : {1, 2, 3, 6, 7, 10, -1, 256, 260, std::numeric_limits<std::int32_t>::min()}) {
        cab.core.keyDown(k);
        EXPECT_EQ(static_cast<const AtsState&>(cab.core), before) << "KeyDown " << k;
    }
    for (const std::int32_t k : {0, 4, 5, -1}) {
        cab.core.keyUp(k);
        EXPECT_EQ(static_cast<const AtsState&>(cab.core), before) << "KeyUp " << k;
    }
}

// --- Restricted running ------------------------------------------------------------------------------------------

TEST(RestrictedRunning, KeyFourSetsSixteenAndItsLamp) {
    CoreCab cab;
    cab.start();
    cab.core.panelState[panel::speedCodeLamp76] = 1;
    cab.frame(30.0f, 5000);
    cab.core.keyDown(key::restrictedRunning);
    EXPECT_EQ(cab.core.speedLimit, 16);
    cab.frame(15.0f, 5100);
    EXPECT_EQ((cab.speedLamps()), (std::array<std::int32_t, 6>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(cab.handles.brake, 0);
    cab.frame(16.0f, 5200);
    EXPECT_EQ(cab.handles.brake, emergencyBrake);
}

TEST(RestrictedRunning, SpeedCodesIgnoredForThirtySeconds) {
    CoreCab cab;
    cab.start();
    cab.frame(10.0f, 20000);
    cab.core.keyDown(key::restrictedRunning);
    cab.frame(10.0f, 50000);  // exactly 30 s later: still restricted
    cab.beacon(1, 4, 0);
    EXPECT_EQ(cab.core.speedLimit, 16);
    EXPECT_EQ(cab.core.panelState[panel::restrictedRunningLamp], 1);

    cab.frame(10.0f, 50001);  // the first frame after: restricted running ends, the limit stays
    EXPECT_FALSE(cab.core.restrictedRunning);
    EXPECT_EQ(cab.core.speedLimit, 16);
    cab.frame(20.0f, 50100);
    EXPECT_EQ(cab.handles.brake, emergencyBrake);

    cab.beacon(1, 3, 0);
    cab.frame(20.0f, 50200);
    EXPECT_EQ(cab.core.speedLimit, 76);
    EXPECT_EQ(cab.handles.brake, 0);
    EXPECT_EQ((cab.speedLamps()), (std::array<std::int32_t, 6>{0, 0, 0, 1, 0, 0}));
}

TEST(RestrictedRunning, KeyFourAgainStartsTheThirtySecondsAgain) {
    CoreCab cab;
    cab.start();
    cab.frame(10.0f, 0);
    cab.core.keyDown(key::restrictedRunning);
    cab.frame(10.0f, 20000);
    cab.core.keyDown(key::restrictedRunning);
    cab.frame(10.0f, 40000);
    EXPECT_TRUE(cab.core.restrictedRunning);
    cab.frame(10.0f, 50001);
    EXPECT_FALSE(cab.core.restrictedRunning);
}

TEST(RestrictedRunning, NearTheClocksEndItLastsAtLeastThirtySeconds) {
    CoreCab cab;
    cab.start();
    constexpr std::int32_t late = std::numeric_limits<std::int32_t>::max() - 10;
    cab.frame(10.0f, late);
    cab.core.keyDown(key::restrictedRunning);
    EXPECT_EQ(cab.core.restrictedUntil, std::numeric_limits<std::int32_t>::max());
    cab.frame(10.0f, std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(cab.core.restrictedRunning) << "no wrap into the past";
}

// --- Start of a run and load -------------------------------------------------------------------------------------

TEST(StartOfRun, SetsItsSlotsAndStopsEverySound) {
    CoreCab cab;
    cab.core.setVehicleSpec(ATS_VEHICLESPEC{brakeNotches, 0, 0, 0, 0});
    cab.frame(0.0f);
    for (const std::int32_t command : cab.sound) EXPECT_EQ(command, 0) << "before the first Initialize";

    cab.core.initialize(0);
    cab.frame(0.0f);
    for (const std::int32_t command : cab.sound) EXPECT_EQ(command, ats::SoundStop);
    EXPECT_EQ(cab.core.speedLimit, 117);
    std::array<std::int32_t, panel::count> expected{};
    expected[panel::speedCodeLamp117] = 1;
    expected[panel::twoDigitTens] = display::twoDigitZero;
    expected[panel::twoDigitUnits] = display::twoDigitZero;
    expected[panel::stationMark] = display::markAtStart;
    expected[panel::stationMainField] = display::mainFieldAtStart;
    EXPECT_EQ(cab.panel, expected);
}

TEST(StartOfRun, EveryStartModeActsAlike) {
    for (const std::int32_t mode : {1, 2, 3, -1, std::numeric_limits<std::int32_t>::max()}) {
        CoreCab reference;
        CoreCab other;
        reference.core.initialize(0);
        other.core.initialize(mode);
        EXPECT_EQ(static_cast<const AtsState&>(other.core), static_cast<const AtsState&>(reference.core)) << mode;
    }
}

TEST(StartOfRun, SecondInitializeKeepsWhatARunCarriesOver) {
    CoreCab cab;
    cab.start();
    cab.core.setBrake(3);
    cab.core.setPower(2);
    cab.core.setReverser(1);
    cab.core.keyDown(key::panelToggle);
    cab.beacon(1, 2, 0);  // limit 46, lamp 2
    cab.core.panelState[panel::speedCodeLamp0] = 1;
    cab.core.panelState[panel::restrictedRunningLamp] = 1;
    cab.frame(30.0f, 1000, 200.0);

    cab.core.initialize(0);
    cab.frame(30.0f, 1100, 210.0);
    EXPECT_EQ(cab.core.speedLimit, 117);
    EXPECT_EQ((cab.speedLamps()), (std::array<std::int32_t, 6>{1, 0, 1, 0, 1, 1}));
    EXPECT_TRUE(cab.core.doorsClosed);
    EXPECT_EQ(cab.handles.brake, 3);
    EXPECT_EQ(cab.handles.power, 2);
    EXPECT_EQ(cab.handles.reverser, 1);
    EXPECT_EQ(cab.panel[panel::keyZeroToggle], 1);
}

TEST(Load, ClearsPanelSlotsOneToThirtyTwo) {
    CoreCab cab;
    cab.core.panelState.fill(7);
    cab.core.load();
    EXPECT_EQ(cab.core.panelState[0], 7);
    for (std::size_t slot = 1; slot < panel::count; ++slot) EXPECT_EQ(cab.core.panelState[slot], 0) << slot;
}

// --- One-shot sounds ---------------------------------------------------------------------------------------------

class OneShotSound : public ::testing::TestWithParam<std::size_t> {};

TEST_P(OneShotSound, ReachesTheHostInExactlyOneFrame) {
    const std::size_t slot = GetParam();
    CoreCab cab;
    cab.start();
    cab.frame(0.0f, 0);
    cab.core.soundState[slot] = ats::SoundOnce;
    cab.frame(0.0f, 100);
    EXPECT_EQ(cab.sound[slot], ats::SoundOnce);
    for (const std::int32_t time : {200, 300, 400}) {
        cab.frame(0.0f, time);
        EXPECT_EQ(cab.sound[slot], ats::SoundContinue);
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, OneShotSound, ::testing::Values(sound::patternArmedChime, sound::doorClosingChime));

TEST(OneShotSound, OtherSlotsKeepTheirCommand) {
    CoreCab cab;
    cab.start();
    cab.core.soundState[sound::patternWarning] = ats::SoundOnce;
    cab.frame(0.0f, 0);
    cab.frame(0.0f, 100);
    EXPECT_EQ(cab.sound[sound::patternWarning], ats::SoundOnce);
}

}  // namespace
}  // namespace vantel::test

// Rules of the standard (orsadastd) and governor (orsadagov) plug-ins, driven through their exported entry points.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/orsada/orsada_cab.hpp"

namespace {

using atstest::Frame;
using atstest::OrsadaCab;
using ats::SoundLoop;
using ats::SoundStop;

const std::string standard = PLUGIN_orsadastd;
const std::string governor = PLUGIN_orsadagov;

// --- Start of a run ---------------------------------------------------------------------------------------------

struct StartCase {
    const char* what;
    std::string plugin;
    std::int32_t brakeNotches;
    std::int32_t mode;
    std::int32_t brake;  // returned by the first frame: the start position, or the emergency brake with the ATS off
    std::int32_t atsOn;  // panel slot 0
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class StartOfRun : public testing::TestWithParam<StartCase> {};

TEST_P(StartOfRun, SetsTheSwitchAndTheStartBrake) {
    const StartCase& c = GetParam();
    OrsadaCab cab(c.plugin, c.brakeNotches, c.mode);
    const Frame f = cab.frame();
    EXPECT_EQ(f.handles.brake, c.brake);
    EXPECT_EQ(f.panel[0], c.atsOn);
    EXPECT_EQ(f.panel[8], 1 - c.atsOn);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StartOfRun,
    testing::Values(StartCase{"standard, mode 0, 8 notches: half", standard, 8, 0, 4, 1},
                    StartCase{"standard, mode 0, 7 notches: truncated half", standard, 7, 0, 3, 1},
                    StartCase{"standard, mode 5 acts as mode 0", standard, 8, 5, 4, 1},
                    StartCase{"standard, mode -1 acts as mode 0", standard, 8, -1, 4, 1},
                    StartCase{"standard, mode 0, -7 notches: truncated toward zero", standard, -7, 0, -3, 1},
                    StartCase{"standard, mode 1: emergency", standard, 8, 1, 9, 1},
                    StartCase{"standard, mode 2: ATS off, emergency", standard, 8, 2, 9, 0},
                    StartCase{"governor, mode 0, 8 notches: full service", governor, 8, 0, 8, 1},
                    StartCase{"governor, mode 0, 7 notches", governor, 7, 0, 7, 1},
                    StartCase{"governor, mode 3 acts as mode 0", governor, 8, 3, 8, 1},
                    StartCase{"governor, mode 1: emergency", governor, 8, 1, 9, 1},
                    StartCase{"governor, mode 2: ATS off, emergency", governor, 8, 2, 9, 0},
                    StartCase{"standard, 0 notches, mode 1: emergency is 1", standard, 0, 1, 1, 1}));

// --- Rules both variants share ----------------------------------------------------------------------------------

class BothVariants : public testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Variants, BothVariants, testing::Values(standard, governor),
                         [](const auto& info) { return info.index == 0 ? "standard" : "governor"; });

TEST_P(BothVariants, FirstFrameAfterLoadRingsTheBellUntilKey3) {
    OrsadaCab cab(GetParam());
    EXPECT_EQ(cab.frame().sound[0], SoundLoop);
    cab.key(3);
    EXPECT_EQ(cab.frame().sound[0], SoundStop);
    cab.plugin.api().Initialize(0);
    EXPECT_EQ(cab.frame().sound[0], SoundStop) << "Initialize does not touch the bell";
}

TEST_P(BothVariants, FixedSlotsAndConstantSpeedInEveryFrame) {
    OrsadaCab cab(GetParam());
    for (float speed : {0.0f, 50.0f, 130.0f}) {
        const Frame f = cab.frame(speed);
        EXPECT_EQ(f.panel[3], 1);
        EXPECT_EQ(f.panel[9], 0);
        EXPECT_EQ(f.sound[1], SoundLoop);
        EXPECT_EQ(f.handles.constantSpeed, 0);
    }
}

TEST_P(BothVariants, WritesPanelSlots0To9AndSoundSlots0And1Only) {
    OrsadaCab cab(GetParam());
    const Frame f = cab.frame(30.0f);
    for (std::size_t i = 0; i < atstest::slotCount; ++i) {
        EXPECT_EQ(f.panel[i] != atstest::untouched, i < 10) << "panel slot " << i;
        EXPECT_EQ(f.sound[i] != atstest::untouched, i < 2) << "sound slot " << i;
    }
}

TEST_P(BothVariants, AHandleMovedWithTheGripReleasedStoresZero) {
    OrsadaCab cab(GetParam());
    cab.doorsClose();
    cab.power(3);
    cab.key(0);
    EXPECT_EQ(cab.frame().handles.power, 0) << "taking hold of the grip does not restore the notch";
    cab.power(3);
    EXPECT_EQ(cab.frame().handles.power, 3);
    cab.reverser(1);
    EXPECT_EQ(cab.frame().handles.reverser, 1);
}

TEST_P(BothVariants, TheBrakeHandleIsNotGated) {
    OrsadaCab cab(GetParam());
    cab.brake(6);
    EXPECT_EQ(cab.frame().handles.brake, 6);
}

TEST_P(BothVariants, ReleasingTheGripWithPowerSetTripsAndKeepsThePower) {
    OrsadaCab cab(GetParam());
    cab.key(0);
    cab.power(2);
    cab.releaseKey(0);
    cab.doorsClose();
    cab.key(3);  // silence the bell left from load, so the trip is seen to ring it
    const Frame f = cab.frame();
    EXPECT_EQ(f.handles.brake, 9);
    EXPECT_EQ(f.handles.power, 2) << "a trip does not cut the returned power";
    EXPECT_EQ(f.panel[2], 1);
    EXPECT_EQ(f.panel[5], 1);
    EXPECT_EQ(f.sound[0], SoundLoop);
}

TEST_P(BothVariants, NoDeadmanTripWithTheDoorsOpenOrTheAtsOff) {
    {
        OrsadaCab cab(GetParam());
        cab.key(0);
        cab.power(2);
        cab.releaseKey(0);
        const Frame f = cab.frame();
        EXPECT_EQ(f.panel[2], 0);
        EXPECT_EQ(f.handles.power, 0) << "open doors cut the power";
        EXPECT_EQ(f.handles.brake, 8 / (GetParam() == standard ? 2 : 1));
    }
    {
        OrsadaCab cab(GetParam(), 8, 2);
        cab.releaseGripWithReverserSet();
        const Frame f = cab.frame();
        EXPECT_EQ(f.panel[2], 0);
        EXPECT_EQ(f.panel[5], 0);
    }
}

TEST_P(BothVariants, ReturnsTheReverserWhateverTheDoorsAndTrips) {
    OrsadaCab cab(GetParam());
    cab.releaseGripWithReverserSet();
    EXPECT_EQ(cab.frame().handles.reverser, 1);
    cab.doorsOpen();
    EXPECT_EQ(cab.frame().handles.reverser, 1);
}

TEST_P(BothVariants, AtsSwitchKeysNeedTheEmergencyPositionAndRingTheBell) {
    OrsadaCab cab(GetParam(), 8, 2);
    cab.key(3);
    cab.brake(8);
    cab.key(5);
    EXPECT_EQ(cab.frame().handles.brake, 9) << "key 5 away from the emergency position is ignored";
    cab.brake(9);
    cab.key(5);
    Frame f = cab.frame();
    EXPECT_EQ(f.panel[0], 1);
    EXPECT_EQ(f.panel[8], 0);
    EXPECT_EQ(f.sound[0], SoundLoop);
    cab.brake(3);
    EXPECT_EQ(cab.frame().handles.brake, 3);
    cab.brake(9);
    cab.key(3);
    cab.key(5);  // already on: the bell rings again all the same
    EXPECT_EQ(cab.frame().sound[0], SoundLoop);
    cab.key(6);
    f = cab.frame();
    EXPECT_EQ(f.panel[0], 0);
    EXPECT_EQ(f.panel[8], 1);
}

TEST_P(BothVariants, TheStartPositionCountsAsTheLastBrakeHandle) {
    OrsadaCab cab(GetParam(), 8, 1);
    cab.key(6);
    EXPECT_EQ(cab.frame().panel[0], 0) << "mode 1 starts at the emergency position, so key 6 is accepted";
}

TEST_P(BothVariants, NotchSwitchKeysLightSlot7) {
    OrsadaCab cab(GetParam());
    cab.key(8);
    EXPECT_EQ(cab.frame().panel[7], 1);
    cab.key(9);
    EXPECT_EQ(cab.frame().panel[7], 0);
    cab.key(8);
    cab.plugin.api().Initialize(0);
    EXPECT_EQ(cab.frame().panel[7], 0) << "Initialize turns the switch off";
}

TEST_P(BothVariants, MovingIndicatorNeedsClosedDoorsAndMoreThan5) {
    OrsadaCab cab(GetParam());
    EXPECT_EQ(cab.frame(20.0f).panel[6], 0) << "doors open";
    cab.doorsClose();
    EXPECT_EQ(cab.frame(5.0f).panel[6], 0);
    EXPECT_EQ(cab.frame(5.01f).panel[6], 1);
    EXPECT_EQ(cab.frame(-20.0f).panel[6], 0);
}

TEST_P(BothVariants, IgnoredKeysAndCallsChangeNothing) {
    OrsadaCab reference(GetParam());
    OrsadaCab cab(GetParam());
    for (std::int32_t k : {2, 7, 10, -1, INT32_MIN, INT32_MAX}) {
        cab.key(k);
        cab.releaseKey(k);
    }
    cab.plugin.api().HornBlow(1);
    cab.plugin.api().SetSignal(0);
    for (float speed : {0.0f, 40.0f}) {
        const Frame a = reference.frame(speed);
        const Frame b = cab.frame(speed);
        EXPECT_EQ(a.panel, b.panel);
        EXPECT_EQ(a.sound, b.sound);
        EXPECT_EQ(a.handles.brake, b.handles.brake);
        EXPECT_EQ(a.handles.power, b.handles.power);
    }
}

TEST_P(BothVariants, BeaconTripsHoldTheEmergencyBrakeAndOnlyType0Rings) {
    OrsadaCab cab(GetParam());
    cab.key(3);
    cab.frame(80.0f);
    cab.beacon(1, 0, 1);
    Frame f = cab.frame(80.0f);
    EXPECT_EQ(f.handles.brake, 9);
    EXPECT_EQ(f.panel[2], 1);
    EXPECT_EQ(f.sound[0], SoundStop) << "type 1 trips silently";
    cab.beacon(9, 0, 200);  // a passing check leaves the trip in place
    EXPECT_EQ(cab.frame(80.0f).handles.brake, 9);
    cab.beacon(0, 1, 0);
    EXPECT_EQ(cab.frame(80.0f).sound[0], SoundLoop);
}

TEST_P(BothVariants, ABeaconIsJudgedOnTheSpeedOfTheFrameBeforeIt) {
    OrsadaCab cab(GetParam());
    cab.frame(70.0f);
    cab.beacon(9, 0, 60);
    EXPECT_EQ(cab.frame(0.0f).panel[2], 1);
}

TEST_P(BothVariants, BeaconAfterInitializeMeetsSpeedZero) {
    OrsadaCab cab(GetParam());
    cab.frame(100.0f);
    cab.plugin.api().Initialize(0);
    cab.beacon(9, 0, 0);
    EXPECT_EQ(cab.frame(100.0f).panel[2], 0);
}

TEST_P(BothVariants, BeaconChecksActWithTheAtsOff) {
    OrsadaCab cab(GetParam(), 8, 2);
    cab.frame(50.0f);
    cab.beacon(9, 0, 10);
    EXPECT_EQ(cab.frame(50.0f).panel[2], 1);
}

TEST_P(BothVariants, ATripSurvivesInitialize) {
    OrsadaCab cab(GetParam());
    cab.beacon(0, 0, 0);
    cab.plugin.api().Initialize(0);
    EXPECT_EQ(cab.frame().handles.brake, 9);
}

TEST_P(BothVariants, ALaterVehicleSpecReplacesTheEmergencyPosition) {
    OrsadaCab cab(GetParam());
    cab.beacon(0, 0, 0);
    cab.plugin.vehicleSpec(5);
    EXPECT_EQ(cab.frame().handles.brake, 6);
}

// --- Trip reset and the deadman cycle: where the variants part ---------------------------------------------------

TEST(StandardVariant, KeysThatClearABeaconTripAtSpeed) {
    for (std::int32_t k : {0, 1, 3, 4}) {
        OrsadaCab cab(standard);
        cab.frame(80.0f);
        cab.beacon(1, 0, 1);
        cab.key(k);
        EXPECT_EQ(cab.frame(80.0f).handles.brake, 4) << "key " << k;
    }
}

TEST(GovernorVariant, OnlyKey4AtStandstillInTheEmergencyPositionClearsATrip) {
    struct Case {
        std::int32_t key;
        float speed;
        std::int32_t brake;
        bool cleared;
    };
    for (const Case& c : {Case{0, 0.0f, 9, false}, Case{1, 0.0f, 9, false}, Case{3, 0.0f, 9, false},
                          Case{4, 0.1f, 9, false}, Case{4, 0.0f, 8, false}, Case{4, 0.0f, 9, true},
                          Case{4, -0.0f, 9, true}}) {
        OrsadaCab cab(governor);
        cab.beacon(0, 0, 0);
        cab.frame(c.speed);
        cab.brake(c.brake);
        cab.key(c.key);
        EXPECT_EQ(cab.frame(c.speed).panel[2], c.cleared ? 0 : 1)
            << "key " << c.key << " at " << c.speed << " with the handle at " << c.brake;
    }
}

TEST(GovernorVariant, NaNSpeedIsNotStandstill) {
    OrsadaCab cab(governor);
    cab.beacon(0, 0, 0);
    cab.frame(std::numeric_limits<float>::quiet_NaN());
    cab.brake(9);
    cab.key(4);
    EXPECT_EQ(cab.frame().panel[2], 1);
}

TEST(StandardVariant, DeadmanCycle) {
    OrsadaCab cab(standard);
    cab.releaseGripWithReverserSet();
    EXPECT_EQ(cab.frame().handles.brake, 9);
    cab.key(0);  // taking hold of the grip again clears the trip at once
    Frame f = cab.frame();
    EXPECT_EQ(f.handles.brake, 4);
    EXPECT_EQ(f.panel[5], 1) << "the alarm stays latched";
    cab.key(3);
    EXPECT_EQ(cab.frame().sound[0], SoundLoop) << "key 3 cannot stop the bell while the alarm is latched";
    cab.key(4);
    EXPECT_EQ(cab.frame().panel[5], 0);
    cab.key(3);
    EXPECT_EQ(cab.frame().sound[0], SoundStop);
}

TEST(StandardVariant, Key4WithTheGripReleasedLeavesTheAlarm) {
    OrsadaCab cab(standard);
    cab.releaseGripWithReverserSet();
    cab.frame();
    cab.doorsOpen();  // end the trip condition so the key's effect is seen
    cab.key(4);
    const Frame f = cab.frame();
    EXPECT_EQ(f.panel[2], 0);
    EXPECT_EQ(f.panel[5], 1);
}

TEST(StandardVariant, TheTripConditionUndoesAKeyInEveryFrame) {
    OrsadaCab cab(standard);
    cab.releaseGripWithReverserSet();
    cab.frame();
    cab.key(1);
    EXPECT_EQ(cab.frame().handles.brake, 9);
}

TEST(GovernorVariant, DeadmanCycle) {
    OrsadaCab cab(governor);
    cab.releaseGripWithReverserSet();
    cab.frame(30.0f);
    cab.key(0);
    EXPECT_EQ(cab.frame(0.0f).handles.brake, 9) << "the grip ends the condition, not the trip";
    cab.brake(9);
    cab.key(4);
    const Frame f = cab.frame(0.0f);
    EXPECT_EQ(f.panel[2], 0);
    EXPECT_EQ(f.panel[5], 0);
    cab.key(3);
    EXPECT_EQ(cab.frame().sound[0], SoundStop);
}

// --- Governor: overspeed brake, power cut-off, notch substitution ----------------------------------------------

TEST(GovernorVariant, OverspeedBrakeFrom117) {
    struct Case {
        float speed;
        std::int32_t lamp;
        std::int32_t brake;
    };
    for (const Case& c : {Case{116.9f, 0, 9}, Case{117.0f, 1, 8}, Case{150.0f, 1, 8}, Case{-130.0f, 0, 9}}) {
        OrsadaCab cab(governor);
        cab.brake(9);
        const Frame f = cab.frame(c.speed);
        EXPECT_EQ(f.panel[1], c.lamp) << c.speed;
        EXPECT_EQ(f.handles.brake, c.brake) << c.speed << ": the overspeed brake replaces even the emergency handle";
    }
    OrsadaCab off(governor, 8, 2);
    EXPECT_EQ(off.frame(120.0f).panel[1], 0) << "no overspeed brake with the ATS off";
    OrsadaCab initialized(governor);
    initialized.frame(120.0f);
    EXPECT_EQ(initialized.frame(100.0f).panel[1], 0) << "no latch";
}

TEST(StandardVariant, HasNoOverspeedBrakeOrCutOff) {
    OrsadaCab cab(standard);
    cab.key(0);
    cab.power(4);
    cab.doorsClose();
    const Frame f = cab.frame(130.0f);
    EXPECT_EQ(f.panel[1], 0);
    EXPECT_EQ(f.handles.brake, 4);
    EXPECT_EQ(f.handles.power, 4);
}

TEST(GovernorVariant, PowerCutOffLatchesFrom109AndReleasesBelow105) {
    OrsadaCab cab(governor);
    cab.key(0);
    cab.power(3);
    cab.doorsClose();
    struct Step {
        float speed;
        std::int32_t power;
    };
    for (const Step& s : {Step{108.9f, 3}, Step{109.0f, 0}, Step{106.0f, 0}, Step{105.0f, 0}, Step{104.99f, 3},
                          Step{-108.9f, 3}, Step{-110.0f, 0}, Step{-104.0f, 3},
                          Step{std::numeric_limits<float>::infinity(), 0},
                          Step{std::numeric_limits<float>::quiet_NaN(), 0}, Step{0.0f, 3}}) {
        EXPECT_EQ(cab.frame(s.speed).handles.power, s.power) << s.speed;
    }
}

TEST(GovernorVariant, InitializeClearsTheCutOff) {
    OrsadaCab cab(governor);
    cab.key(0);
    cab.power(3);
    cab.doorsClose();
    cab.frame(110.0f);
    cab.plugin.api().Initialize(0);
    EXPECT_EQ(cab.frame(107.0f).handles.power, 3);
}

TEST(GovernorVariant, NotchSwitchTurns5Into8AfterTheGating) {
    OrsadaCab cab(governor);
    cab.key(0);
    cab.key(8);
    cab.power(5);
    EXPECT_EQ(cab.frame().handles.power, 8) << "doors open: the substitution overrides the gating";
    cab.doorsClose();
    cab.frame(110.0f);
    EXPECT_EQ(cab.frame(107.0f).handles.power, 8) << "cut-off latched";
    cab.key(9);
    EXPECT_EQ(cab.frame(0.0f).handles.power, 5);
    cab.key(8);
    cab.power(4);
    EXPECT_EQ(cab.frame().handles.power, 4);
}

TEST(StandardVariant, NotchSwitchChangesNoNotch) {
    OrsadaCab cab(standard);
    cab.key(0);
    cab.key(8);
    cab.power(5);
    cab.doorsClose();
    EXPECT_EQ(cab.frame().handles.power, 5);
}

}  // namespace

// Rules of the first-generation plug-in (orsadafirst), each test played on a fresh core object and through the
// exported entry points of a fresh copy of the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>

#include "tests/orsada/first_cab.hpp"

namespace {

using ats::SoundLoop;
using ats::SoundOnce;
using ats::SoundStop;
using atstest::Backend;
using atstest::FirstCab;
using atstest::Frame;
using atstest::untouched;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Panel and sound slots by meaning.
constexpr int atsOnLamp = 0, deadmanBrakeLamp = 1, brakingLamp = 2, deadmanAlarmLamp = 5, movingLamp = 6,
              atsOffLamp = 8;
constexpr int bell = 0, movingOn = 2, movingOff = 3, powerSound = 9;

const auto backends = testing::Values(Backend::Core, Backend::Plugin);
std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Core ? "core" : "plugin";
}

class First : public testing::TestWithParam<Backend> {
protected:
    FirstCab cab(std::int32_t brakeNotches = 8, std::int32_t mode = 0, std::int32_t cars = 10) const {
        return FirstCab(GetParam(), brakeNotches, mode, cars);
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, First, backends, backendName);

// --- Start of a run ---------------------------------------------------------------------------------------------

class StartOfRun : public testing::TestWithParam<std::tuple<Backend, std::int32_t>> {};

TEST_P(StartOfRun, EveryModeStartsWithTheAtsOffAndTheSoundsStopped) {
    const auto [backend, mode] = GetParam();
    FirstCab c(backend, 8, mode);
    for (float speed : {0.0f, 0.0f, 3.0f}) {
        const Frame f = c.frame(speed);
        EXPECT_EQ(f.handles.brake, 9);
        EXPECT_EQ(f.panel[atsOnLamp], 0);
        EXPECT_EQ(f.panel[atsOffLamp], 1);
        EXPECT_EQ(f.sound[bell], SoundStop);
        EXPECT_EQ(f.sound[movingOn], SoundStop);
        EXPECT_EQ(f.sound[movingOff], SoundOnce) << "not moving";
        EXPECT_EQ(f.sound[powerSound], SoundStop);
    }
    // The brake handle is taken to be at emergency until the host reports it: key 5 is accepted at once.
    c.key(5);
    const Frame on = c.frame();
    EXPECT_EQ(on.panel[atsOnLamp], 1);
    EXPECT_EQ(on.panel[atsOffLamp], 0);
    EXPECT_EQ(on.sound[bell], SoundOnce);
    EXPECT_EQ(on.handles.brake, 9) << "the handle itself is still taken to be at emergency";
    EXPECT_EQ(c.frame().sound[bell], SoundOnce) << "a command stays until a rule replaces it";
}

INSTANTIATE_TEST_SUITE_P(Modes, StartOfRun,
                         testing::Combine(backends, testing::Values(0, 1, 2, 5, -1,
                                                                    std::numeric_limits<std::int32_t>::min())));

TEST_P(First, KeyFiveIsIgnoredOnceTheHandleHasLeftEmergency) {
    FirstCab c = cab();
    c.brake(3);
    c.key(5);
    const Frame f = c.frame();
    EXPECT_EQ(f.panel[atsOnLamp], 0);
    EXPECT_EQ(f.sound[bell], SoundStop);
    EXPECT_EQ(f.handles.brake, 9);
}

TEST_P(First, KeySixSwitchesOffAndStopsTheBell) {
    FirstCab c = cab();
    c.key(5);
    c.key(6);
    Frame f = c.frame();
    EXPECT_EQ(f.panel[atsOnLamp], 0);
    EXPECT_EQ(f.panel[atsOffLamp], 1);
    EXPECT_EQ(f.sound[bell], SoundStop);
    c.key(6);
    const Frame again = c.frame();
    EXPECT_EQ(again.panel, f.panel);
    EXPECT_EQ(again.sound, f.sound);
    // With the handle away from emergency key 6 is ignored.
    c.key(5);
    c.brake(0);
    c.key(6);
    f = c.frame();
    EXPECT_EQ(f.panel[atsOnLamp], 1);
    EXPECT_EQ(f.handles.brake, 0);
}

TEST_P(First, KeyFiveRepeatedRingsTheBellAgain) {
    FirstCab c = cab();
    c.key(5);
    c.key(3);
    EXPECT_EQ(c.frame().sound[bell], SoundStop);
    c.key(5);
    EXPECT_EQ(c.frame().sound[bell], SoundOnce);
}

TEST_P(First, InitializeResetsTheSwitchTheGripAndTheSounds) {
    FirstCab c = cab();
    c.readyToDrive();
    c.reverser(1);
    c.power(1);  // power sound: SoundOnce
    c.frame(30.0f);
    c.frame(0.0f);  // both moving sounds now SoundOnce
    c.initialize(1);
    const Frame f = c.frame();
    EXPECT_EQ(f.panel[atsOnLamp], 0);
    EXPECT_EQ(f.panel[4], 0) << "grip released";
    EXPECT_EQ(f.sound[movingOn], SoundStop);
    EXPECT_EQ(f.sound[powerSound], SoundStop);
    EXPECT_EQ(f.handles.brake, 9);
}

// --- Handles ----------------------------------------------------------------------------------------------------

TEST_P(First, HandlesAreStoredWhateverTheGrip) {
    FirstCab c = cab();
    c.readyToDrive();
    c.releaseKey(0);
    c.reverser(-1);
    c.power(3);
    c.key(0);  // take hold again: the positions set without the grip stand
    const Frame f = c.frame();
    EXPECT_EQ(f.handles.power, 3);
    EXPECT_EQ(f.handles.reverser, -1);
    EXPECT_EQ(f.handles.brake, 0);
}

struct PowerCase {
    const char* what;
    bool doorsClosed;
    std::int32_t driverBrake;
    bool beaconTrip;
    std::int32_t brake;  // returned
    std::int32_t power;  // returned
};
void PrintTo(const PowerCase& c, std::ostream* os) { *os << c.what; }

class PowerGate : public testing::TestWithParam<std::tuple<Backend, PowerCase>> {};

TEST_P(PowerGate, FollowsTheDoorsAndTheDriversBrakeHandle) {
    const auto& [backend, c] = GetParam();
    FirstCab cab(backend);
    cab.key(5);
    cab.key(0);
    cab.reverser(1);
    cab.power(3);
    if (c.doorsClosed) cab.doorsClose();
    cab.brake(c.driverBrake);
    if (c.beaconTrip) cab.beacon(0, 0, 0);
    const Frame f = cab.frame();
    EXPECT_EQ(f.handles.brake, c.brake);
    EXPECT_EQ(f.handles.power, c.power);
    EXPECT_EQ(f.handles.reverser, 1) << "neither the doors nor a trip touch the reverser";
    EXPECT_EQ(f.handles.constantSpeed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerGate,
    testing::Combine(backends,
                     testing::Values(PowerCase{"doors closed, handle released", true, 0, false, 0, 3},
                                     PowerCase{"doors closed, handle at 1", true, 1, false, 1, 0},
                                     PowerCase{"doors closed, handle at emergency", true, 9, false, 9, 0},
                                     PowerCase{"doors closed, negative handle", true, -1, false, -1, 0},
                                     PowerCase{"doors open, handle released", false, 0, false, 0, 0},
                                     PowerCase{"tripped: emergency brake with the driver's power", true, 0, true,
                                               9, 3})));

// --- Deadman's grip ---------------------------------------------------------------------------------------------

// Grip held, a handle set, grip released, doors closed, ATS on and the brake released.
void releaseGripWithReverserSet(const FirstCab& c) {
    c.readyToDrive();
    c.reverser(1);
    c.releaseKey(0);
}

TEST_P(First, ReleasingTheGripWithAHandleSetDemandsFullService) {
    FirstCab c = cab();
    releaseGripWithReverserSet(c);
    const Frame f = c.frame();
    EXPECT_EQ(f.handles.brake, 8) << "full service, not emergency";
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
    EXPECT_EQ(f.panel[brakingLamp], 1);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 1);
    EXPECT_EQ(f.sound[bell], SoundLoop);
    EXPECT_EQ(f.handles.reverser, 1);
}

TEST_P(First, PowerAloneAlsoTrips) {
    FirstCab c = cab();
    c.readyToDrive();
    c.power(1);
    c.releaseKey(0);
    EXPECT_EQ(c.frame().handles.brake, 8);
}

TEST_P(First, NoTripWithTheDoorsOpenOrBothHandlesAtZero) {
    FirstCab c = cab();
    c.readyToDrive();
    c.releaseKey(0);
    EXPECT_EQ(c.frame().panel[deadmanAlarmLamp], 0) << "power and reverser at 0";
    c.reverser(1);
    c.doorsOpen();
    const Frame f = c.frame();
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 0);
    EXPECT_EQ(f.handles.brake, 0);
}

TEST_P(First, TheTripActsWithTheAtsOffToo) {
    FirstCab c = cab();
    c.doorsClose();
    c.reverser(1);  // grip never held
    const Frame f = c.frame();
    EXPECT_EQ(f.handles.brake, 9) << "the ATS is off";
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 1);
    EXPECT_EQ(f.sound[bell], SoundLoop);
}

TEST_P(First, TheDeadmanBrakeOverridesAHigherHandle) {
    FirstCab c = cab();
    releaseGripWithReverserSet(c);
    c.brake(9);
    EXPECT_EQ(c.frame().handles.brake, 8);
}

TEST_P(First, FullServiceAcknowledgesTheAlarmButKeepsTheBrake) {
    FirstCab c = cab();
    releaseGripWithReverserSet(c);
    c.frame();
    c.key(0);  // the condition ends; the latch stays
    c.brake(8);
    for (int i = 0; i < 2; ++i) {
        const Frame f = c.frame();
        EXPECT_EQ(f.sound[bell], SoundStop);
        EXPECT_EQ(f.panel[deadmanAlarmLamp], 0);
        EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
        EXPECT_EQ(f.panel[brakingLamp], 1);
        EXPECT_EQ(f.handles.brake, 8);
    }
}

TEST_P(First, EmergencyDoesNotAcknowledge) {
    FirstCab c = cab();
    releaseGripWithReverserSet(c);
    c.frame();
    c.key(0);
    c.brake(9);
    const Frame f = c.frame();
    EXPECT_EQ(f.sound[bell], SoundLoop);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 1);
}

TEST_P(First, WhileTheConditionLastsEveryFrameTripsAndIsAcknowledgedAtOnce) {
    FirstCab c = cab();
    releaseGripWithReverserSet(c);
    c.brake(8);
    for (int i = 0; i < 3; ++i) {
        const Frame f = c.frame();
        EXPECT_EQ(f.sound[bell], SoundStop);
        EXPECT_EQ(f.panel[deadmanAlarmLamp], 0);
        EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
        EXPECT_EQ(f.panel[brakingLamp], 1);
    }
}

TEST_P(First, KeyFourAtStandstillWithTheHandleAtEmergencyEndsTheDeadmanBrake) {
    FirstCab c = cab();
    releaseGripWithReverserSet(c);
    c.frame(0.0f);
    c.key(0);
    c.key(3);
    EXPECT_EQ(c.frame(0.0f).sound[bell], SoundLoop) << "key 3 is refused while the alarm is latched";
    c.brake(9);
    c.key(4);
    Frame f = c.frame(0.0f);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 0);
    EXPECT_EQ(f.panel[brakingLamp], 0);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 0);
    EXPECT_EQ(f.handles.brake, 9) << "the driver's own handle";
    EXPECT_EQ(f.sound[bell], SoundLoop) << "key 4 leaves the bell alone";
    c.key(3);
    EXPECT_EQ(c.frame(0.0f).sound[bell], SoundStop) << "after the reset key 3 is accepted";
}

struct ResetCase {
    const char* what;
    float lastSpeed;
    std::int32_t driverBrake;
    bool released;
};
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.what; }

class KeyFour : public testing::TestWithParam<std::tuple<Backend, ResetCase>> {};

TEST_P(KeyFour, NeedsExactStandstillAndTheHandleAtEmergency) {
    const auto& [backend, c] = GetParam();
    FirstCab cab(backend);
    releaseGripWithReverserSet(cab);
    cab.frame(c.lastSpeed);
    cab.key(0);
    cab.brake(c.driverBrake);
    cab.key(4);
    const Frame f = cab.frame(c.lastSpeed);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], c.released ? 0 : 1);
    EXPECT_EQ(f.panel[brakingLamp], c.released ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFour,
                         testing::Combine(backends, testing::Values(ResetCase{"0.0 at emergency", 0.0f, 9, true},
                                                                    ResetCase{"-0.0 at emergency", -0.0f, 9, true},
                                                                    ResetCase{"0.1 km/h", 0.1f, 9, false},
                                                                    ResetCase{"-0.1 km/h", -0.1f, 9, false},
                                                                    ResetCase{"NaN speed", nan, 9, false},
                                                                    ResetCase{"handle at full service", 0.0f, 8,
                                                                              false},
                                                                    ResetCase{"handle released", 0.0f, 0, false})));

TEST_P(First, TheTripReturnsAfterTheResetWhileTheGripIsStillReleased) {
    FirstCab c = cab();
    releaseGripWithReverserSet(c);
    c.frame(0.0f);
    c.brake(9);
    c.key(4);
    const Frame f = c.frame(0.0f);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 1);
}

TEST_P(First, ARunStartingWithTheReverserSetTripsInItsFirstFrame) {
    FirstCab c = cab();
    c.key(0);
    c.reverser(1);
    c.doorsClose();
    c.frame();
    c.initialize(0);  // releases the grip; reverser and doors carry over
    Frame f = c.frame();
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
    EXPECT_EQ(f.panel[brakingLamp], 1);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 1);
    EXPECT_EQ(f.sound[bell], SoundLoop);
    EXPECT_EQ(f.handles.brake, 9) << "the ATS is off";
    // Holding key 0 before the first frame avoids it.
    FirstCab held = cab();
    held.key(0);
    held.reverser(1);
    held.doorsClose();
    held.initialize(0);
    held.key(0);
    f = held.frame();
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 0);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 0);
}

TEST_P(First, TheDeadmanBrakeSurvivesInitialize) {
    FirstCab c = cab();
    releaseGripWithReverserSet(c);
    c.frame();
    c.reverser(0);
    c.initialize(0);
    c.key(5);
    c.brake(0);
    const Frame f = c.frame();
    EXPECT_EQ(f.handles.brake, 8);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 0) << "Initialize clears the alarm";
}

// --- Beacons ----------------------------------------------------------------------------------------------------

TEST_P(First, ATrippingBeaconHoldsTheEmergencyBrakeUntilKeyFourAtStandstill) {
    FirstCab c = cab();
    c.readyToDrive();
    c.key(3);
    c.frame(80.0f);
    c.beacon(1, 0, 1);  // 80 > 70: silent trip
    Frame f = c.frame(80.0f);
    EXPECT_EQ(f.handles.brake, 9);
    EXPECT_EQ(f.panel[brakingLamp], 1);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 0);
    EXPECT_EQ(f.sound[bell], SoundStop) << "types 1 to 9 trip silently";
    c.brake(9);
    c.key(4);
    EXPECT_EQ(c.frame(0.0f).panel[brakingLamp], 1) << "key 4 judged the last frame's 80 km/h";
    c.initialize(0);
    EXPECT_EQ(c.frame(0.0f).panel[brakingLamp], 1) << "Initialize does not release a trip";
    c.key(5);
    c.brake(0);
    EXPECT_EQ(c.frame(0.0f).handles.brake, 9);
    c.brake(9);
    c.key(4);
    f = c.frame(0.0f);
    EXPECT_EQ(f.panel[brakingLamp], 0);
    EXPECT_EQ(f.handles.brake, 9) << "the driver's handle";
    c.brake(0);
    EXPECT_EQ(c.frame(0.0f).handles.brake, 0);
}

TEST_P(First, KeyFourRightAfterInitializeReleasesATrip) {
    FirstCab c = cab();
    c.frame(50.0f);
    c.beacon(9, 0, 20);
    c.frame(50.0f);
    c.initialize(0);
    c.key(4);  // speed 0 and the handle taken to be at emergency
    c.key(5);
    c.brake(0);
    EXPECT_EQ(c.frame().handles.brake, 0);
}

TEST_P(First, ABellBeaconLoopsTheBellUntilKeyThree) {
    FirstCab c = cab();
    c.readyToDrive();
    c.frame(25.0f);
    c.beacon(0, 0, 50);  // 25 > 20
    Frame f = c.frame(25.0f);
    EXPECT_EQ(f.sound[bell], SoundLoop);
    EXPECT_EQ(f.handles.brake, 9);
    c.key(3);
    f = c.frame(25.0f);
    EXPECT_EQ(f.sound[bell], SoundStop);
    EXPECT_EQ(f.handles.brake, 9) << "key 3 does not release the trip";
}

TEST_P(First, APassingBeaconChangesNothing) {
    FirstCab c = cab();
    c.readyToDrive();
    const Frame before = c.frame(65.0f);
    c.beacon(9, 0, 60);
    const Frame after = c.frame(65.0f);
    EXPECT_EQ(after.panel, before.panel);
    EXPECT_EQ(after.sound, before.sound);
    EXPECT_EQ(after.handles.brake, 0);
}

TEST_P(First, BeaconsActWithTheAtsOff) {
    FirstCab c = cab();
    c.frame(20.0f);
    c.beacon(0, 0, 0);
    Frame f = c.frame(20.0f);
    EXPECT_EQ(f.panel[brakingLamp], 1);
    EXPECT_EQ(f.sound[bell], SoundLoop);
    c.beacon(9, 0, 60);  // a passing check after a failing one leaves the trip
    c.key(5);
    c.brake(0);
    f = c.frame(20.0f);
    EXPECT_EQ(f.panel[brakingLamp], 1);
    EXPECT_EQ(f.handles.brake, 9);
}

TEST_P(First, ABeaconBeforeTheFirstFrameMeetsStandstill) {
    FirstCab c = cab();
    c.beacon(8, 0, 0);  // trips at any speed but 0
    c.key(5);
    c.brake(0);
    EXPECT_EQ(c.frame(30.0f).panel[brakingLamp], 0);
    c.beacon(8, 0, 0);
    EXPECT_EQ(c.frame(30.0f).panel[brakingLamp], 1);
}

TEST_P(First, LongTrainChecksCountTheCarsOfSetVehicleSpec) {
    FirstCab seven = FirstCab(GetParam(), 8, 0, 7);
    FirstCab six = FirstCab(GetParam(), 8, 0, 6);
    for (FirstCab* c : {&seven, &six}) {
        c->frame(11.0f);
        c->beacon(3, 0, 0);
    }
    EXPECT_EQ(seven.frame(11.0f).panel[brakingLamp], 1);
    EXPECT_EQ(six.frame(11.0f).panel[brakingLamp], 0);
}

// --- Moving indicator and its sounds ----------------------------------------------------------------------------

TEST_P(First, MovingPairFollowsTheIndicator) {
    FirstCab c = cab();
    c.doorsClose();
    Frame f = c.frame(5.0f);
    EXPECT_EQ(f.panel[movingLamp], 0) << "exactly 5 km/h is not moving";
    EXPECT_EQ(f.sound[movingOff], SoundOnce);
    EXPECT_EQ(f.sound[movingOn], SoundStop);
    f = c.frame(5.01f);
    EXPECT_EQ(f.panel[movingLamp], 1);
    EXPECT_EQ(f.sound[movingOn], SoundOnce);
    EXPECT_EQ(f.sound[movingOff], SoundOnce) << "the other sound keeps its command";
    for (float speed : {-20.0f, nan, 0.0f}) {
        f = c.frame(speed);
        EXPECT_EQ(f.panel[movingLamp], 0) << speed;
        EXPECT_EQ(f.sound[movingOn], SoundOnce);
        EXPECT_EQ(f.sound[movingOff], SoundOnce);
    }
    c.doorsOpen();
    EXPECT_EQ(c.frame(50.0f).panel[movingLamp], 0) << "doors open";
}

TEST_P(First, TheFirstMovingFrameOfARunSetsOnlyTheOnSound) {
    FirstCab c = cab();
    c.doorsClose();
    const Frame f = c.frame(30.0f);
    EXPECT_EQ(f.panel[movingLamp], 1);
    EXPECT_EQ(f.sound[movingOn], SoundOnce);
    EXPECT_EQ(f.sound[movingOff], SoundStop);
}

// --- Power sound ------------------------------------------------------------------------------------------------

TEST_P(First, PowerSoundFollowsTheHandleWithDoorsClosedAndADirectionSet) {
    FirstCab c = cab();
    c.doorsClose();
    c.key(0);
    c.reverser(1);
    const struct {
        std::int32_t notch;
        std::int32_t sound;
    } moves[] = {{1, SoundOnce}, {2, SoundOnce}, {0, SoundStop}, {0, SoundOnce}, {0, SoundOnce},
                 {4, SoundOnce}, {-1, SoundOnce}, {0, SoundStop}};
    for (const auto& m : moves) {
        c.power(m.notch);
        EXPECT_EQ(c.frame().sound[powerSound], m.sound) << "to notch " << m.notch;
    }
}

TEST_P(First, PowerSoundIgnoresMovesWithTheReverserInNeutralOrTheDoorsOpen) {
    FirstCab c = cab();
    c.key(0);
    c.doorsClose();
    c.power(2);  // reverser neutral
    EXPECT_EQ(c.frame().sound[powerSound], SoundStop);
    c.reverser(1);
    c.doorsOpen();
    c.power(0);
    c.power(3);
    EXPECT_EQ(c.frame().sound[powerSound], SoundStop);
    c.doorsClose();
    c.power(0);  // from 3: stop, judged on the stored notch
    EXPECT_EQ(c.frame().sound[powerSound], SoundStop);
    c.power(1);
    EXPECT_EQ(c.frame().sound[powerSound], SoundOnce);
}

// --- Fixed slots, unwritten slots, ignored keys -----------------------------------------------------------------

TEST_P(First, FixedSlotsAndUnwrittenSlotsInEveryFrame) {
    FirstCab c = cab();
    c.readyToDrive();
    c.reverser(1);
    for (float speed : {0.0f, 50.0f, -30.0f}) {
        const Frame f = c.frame(speed);
        EXPECT_EQ(f.panel[3], 1);
        EXPECT_EQ(f.panel[9], 0);
        EXPECT_EQ(f.sound[1], SoundLoop);
        EXPECT_EQ(f.handles.constantSpeed, 0);
        EXPECT_EQ(f.panel[7], untouched);
        for (int slot = 4; slot <= 8; ++slot) EXPECT_EQ(f.sound[static_cast<std::size_t>(slot)], untouched) << slot;
        for (std::size_t slot = 10; slot < atstest::slotCount; ++slot) {
            EXPECT_EQ(f.panel[slot], untouched) << slot;
            EXPECT_EQ(f.sound[slot], untouched) << slot;
        }
    }
}

TEST_P(First, KeysItDoesNotActOnChangeNothing) {
    const std::int32_t keys[] = {1, 2, 7, 8, 9, 10, -1, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()};
    for (std::int32_t k : keys) {
        FirstCab plain = cab();
        FirstCab pressed = cab();
        for (FirstCab* c : {&plain, &pressed}) {
            releaseGripWithReverserSet(*c);
            c->frame(40.0f);
            c->beacon(9, 0, 10);
        }
        pressed.key(k);
        pressed.releaseKey(k);
        const Frame a = plain.frame(0.0f);
        const Frame b = pressed.frame(0.0f);
        EXPECT_EQ(a.panel, b.panel) << "key " << k;
        EXPECT_EQ(a.sound, b.sound) << "key " << k;
        EXPECT_EQ(a.handles.brake, b.handles.brake) << "key " << k;
    }
}

TEST_P(First, KeyUpReleasesOnlyTheGrip) {
    FirstCab c = cab();
    c.readyToDrive();
    for (std::int32_t k : {3, 4, 5, 6}) c.releaseKey(k);
    EXPECT_EQ(c.frame().panel[4], 1);
    EXPECT_EQ(c.frame().panel[atsOnLamp], 1) << "KeyUp of 5 or 6 is not a switch";
    c.releaseKey(0);
    EXPECT_EQ(c.frame().panel[4], 0);
}

TEST_P(First, ALaterVehicleSpecIsUsedByTheNextFrame) {
    FirstCab c = cab();
    ATS_VEHICLESPEC spec{};
    spec.brakeNotches = 4;
    c.calls->setVehicleSpec(spec);
    EXPECT_EQ(c.frame().handles.brake, 5);
}

TEST(FirstEmergencyNotch, IsBrakeNotchesPlusOneHeldAtInt32Max) {
    for (std::int32_t notches : {8, 0, -1, std::numeric_limits<std::int32_t>::max()}) {
        FirstCab c(Backend::Core, notches);
        // A wrapped sum would be a negative notch that no host reads as braking.
        const std::int32_t emergency =
            notches == std::numeric_limits<std::int32_t>::max() ? notches : notches + 1;
        EXPECT_EQ(c.frame().handles.brake, emergency) << notches << " notches";
    }
}

}  // namespace

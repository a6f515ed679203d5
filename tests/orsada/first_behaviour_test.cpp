// Rules of the first-generation plug-in (orsadafirst), each test played on a fresh core object and through the
// exported entry points of a fresh copy of the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/orsada/orsada_cab.hpp"
#include "tests/support/cab.hpp"

namespace {

using atstest::Cab;
using atstest::Frame;
using namespace orsadatest;  // the plug-ins described, the sound values

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Panel and sound slots by meaning.
constexpr int atsOnLamp = 0, deadmanBrakeLamp = 1, brakingLamp = 2, deadmanAlarmLamp = 5, movingLamp = 6,
              atsOffLamp = 8;
// The moving indicator has two slots, and each keeps its own last command. Both can therefore hold
// SoundOnce at the same time.
constexpr int bell = 0, movingOn = 2, movingOff = 3, powerSound = 9;

// A run started as a host starts it: Load, SetVehicleSpec, Initialize(mode). Service brake 8, emergency 9.
template <class Target>
class First : public testing::Test {
protected:
    // Each call starts a separate run, so one test can hold several cabs side by side. The tests
    // call it through this-> because the base class depends on the template parameter.
    static Cab<Target> cab(std::int32_t brakeNotches = 8, std::int32_t mode = 0, std::int32_t cars = 10) {
        return atstest::startedCab<Target>(brakeNotches, mode, cars);
    }
};
// Every TYPED_TEST below is instantiated once per target, so a rule has to hold for the core
// object and for the library alike.
TYPED_TEST_SUITE(First, atstest::Targets<Orsadafirst>, atstest::TargetName);

// ATS on (key 5 with the handle still at emergency), brake released, doors closed, grip held.
template <class Target>
void readyToDrive(Cab<Target>& c) {
    // This must come before the brake is released, because key 5 is accepted only while the handle
    // is at emergency. In the other order the ATS would stay off and every frame would return
    // brake 9.
    c.key(5);
    c.brake(0);
    c.doorsClose();
    c.key(0);
}

// --- Start of a run ---------------------------------------------------------------------------------------------

TYPED_TEST(First, EveryModeStartsWithTheAtsOffAndTheSoundsStopped) {
    // The mode passed to Initialize has no influence, not even a negative or extreme one.
    for (const std::int32_t mode : {0, 1, 2, 5, -1, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        auto c = this->cab(8, mode);
        // The second 0.0 shows that a repeated frame changes nothing. 3.0 is still below the
        // moving threshold of 5 km/h, so the expectations are the same for all three speeds.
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
}

TYPED_TEST(First, KeyFiveIsIgnoredOnceTheHandleHasLeftEmergency) {
    auto c = this->cab();
    c.brake(3);
    c.key(5);
    const Frame f = c.frame();
    EXPECT_EQ(f.panel[atsOnLamp], 0);
    EXPECT_EQ(f.sound[bell], SoundStop);
    // The handle is at 3, yet 9 is returned: while the ATS is off, the emergency brake replaces
    // the driver's notch.
    EXPECT_EQ(f.handles.brake, 9);
}

TYPED_TEST(First, KeySixSwitchesOffAndStopsTheBell) {
    auto c = this->cab();
    c.key(5);
    c.key(6);
    Frame f = c.frame();
    EXPECT_EQ(f.panel[atsOnLamp], 0);
    EXPECT_EQ(f.panel[atsOffLamp], 1);
    EXPECT_EQ(f.sound[bell], SoundStop);
    // A second press must leave the panel and the sounds exactly as the first one did.
    c.key(6);
    const Frame again = c.frame();
    EXPECT_EQ(again.panel, f.panel);
    EXPECT_EQ(again.sound, f.sound);
    // With the handle away from emergency key 6 is ignored.
    c.key(5);
    // The ATS is switched on again first and only then does the handle leave emergency. The
    // returned brake of 0 then proves that key 6 was refused, since with the ATS off it would be
    // 9.
    c.brake(0);
    c.key(6);
    f = c.frame();
    EXPECT_EQ(f.panel[atsOnLamp], 1);
    EXPECT_EQ(f.handles.brake, 0);
}

TYPED_TEST(First, KeyFiveRepeatedRingsTheBellAgain) {
    auto c = this->cab();
    c.key(5);
    // Silencing the bell first makes the later SoundOnce attributable to the second press of key
    // 5; otherwise it could be left over from the first.
    c.key(3);
    EXPECT_EQ(c.frame().sound[bell], SoundStop);
    c.key(5);
    EXPECT_EQ(c.frame().sound[bell], SoundOnce);
}

TYPED_TEST(First, InitializeResetsTheSwitchTheGripAndTheSounds) {
    auto c = this->cab();
    readyToDrive(c);
    c.reverser(1);
    c.power(1);  // power sound: SoundOnce
    // A frame above 5 km/h and then one at 0 give both moving sounds a command, so the stop values
    // checked after Initialize cannot be leftovers from the start.
    c.frame(30.0f);
    c.frame(0.0f);  // both moving sounds now SoundOnce
    c.initialize(1);
    // The reverser and power set earlier carry over while the grip does not, so this frame also
    // trips the deadman. The brake is still 9 and not 8, because the ATS being off takes
    // precedence.
    const Frame f = c.frame();
    EXPECT_EQ(f.panel[atsOnLamp], 0);
    // Slot 4 shows whether the grip is held.
    EXPECT_EQ(f.panel[4], 0) << "grip released";
    EXPECT_EQ(f.sound[movingOn], SoundStop);
    EXPECT_EQ(f.sound[powerSound], SoundStop);
    EXPECT_EQ(f.handles.brake, 9);
}

// --- Handles ----------------------------------------------------------------------------------------------------

TYPED_TEST(First, HandlesAreStoredWhateverTheGrip) {
    auto c = this->cab();
    readyToDrive(c);
    c.releaseKey(0);
    c.reverser(-1);
    c.power(3);
    // No frame runs while the grip is released, and the deadman condition is judged in a frame.
    // One frame between release and grip would latch the brake, and 8 would be returned instead of
    // 0.
    c.key(0);  // take hold again: the positions set without the grip stand
    const Frame f = c.frame();
    EXPECT_EQ(f.handles.power, 3);
    EXPECT_EQ(f.handles.reverser, -1);
    EXPECT_EQ(f.handles.brake, 0);
}

// The expected brake and power are kept apart from the driver's own brake because a trip changes
// the returned brake without moving the handle.
struct PowerCase {
    const char* what;
    bool doorsClosed;
    std::int32_t driverBrake;
    bool beaconTrip;
    std::int32_t brake;  // returned
    std::int32_t power;  // returned
};

const PowerCase powerCases[] = {
    {"doors closed, handle released", true, 0, false, 0, 3},
    {"doors closed, handle at 1", true, 1, false, 1, 0},
    {"doors closed, handle at emergency", true, 9, false, 9, 0},
    {"doors closed, negative handle", true, -1, false, -1, 0},
    {"doors open, handle released", false, 0, false, 0, 0},
    {"tripped: emergency brake with the driver's power", true, 0, true, 9, 3},
};

TYPED_TEST(First, PowerFollowsTheDoorsAndTheDriversBrakeHandle) {
    for (const PowerCase& c : powerCases) {
        SCOPED_TRACE(c.what);
        auto cab = this->cab();
        // Key 5 is pressed while the handle still counts as being at emergency, and the grip is
        // taken before the handles are set. Otherwise the ATS would be off or the deadman would
        // trip in the rows with closed doors.
        cab.key(5);
        cab.key(0);
        cab.reverser(1);
        cab.power(3);
        if (c.doorsClosed) cab.doorsClose();
        cab.brake(c.driverBrake);
        // Type 0 with signal 0 and value 0 trips at any speed, so this works without a frame
        // before it.
        if (c.beaconTrip) cab.beacon(0, 0, 0);
        const Frame f = cab.frame();
        EXPECT_EQ(f.handles.brake, c.brake);
        // Power is cut by open doors or by any nonzero driver's handle, including -1. The
        // emergency brake of a trip does not count as the handle, so the tripped row returns brake
        // 9 together with power 3.
        EXPECT_EQ(f.handles.power, c.power);
        EXPECT_EQ(f.handles.reverser, 1) << "neither the doors nor a trip touch the reverser";
        EXPECT_EQ(f.handles.constantSpeed, 0);
    }
}

// --- Deadman's grip ---------------------------------------------------------------------------------------------

// Grip held, a handle set, grip released, doors closed, ATS on and the brake released.
template <class Target>
void releaseGripWithReverserSet(Cab<Target>& c) {
    // No frame is run here, so the trip appears only in the caller's next frame. A test can still
    // move the brake handle before that happens.
    readyToDrive(c);
    c.reverser(1);
    c.releaseKey(0);
}

// The trip needs a handle away from 0 and closed doors at once; the last two rows take away one
// condition each.
struct GripCase {
    const char* what;
    std::int32_t reverser, power;  // set before the grip is released (0: left as the start put it)
    bool doorsClosed;
    bool trips;
};

const GripCase gripCases[] = {
    {"reverser set", 1, 0, true, true},
    {"power alone", 0, 1, true, true},
    {"power and reverser at 0", 0, 0, true, false},
    {"doors open", 1, 0, false, false},
};

TYPED_TEST(First, ReleasingTheGripTripsWithAHandleSetAndTheDoorsClosed) {
    for (const GripCase& c : gripCases) {
        SCOPED_TRACE(c.what);
        auto cab = this->cab();
        readyToDrive(cab);
        if (c.reverser != 0) cab.reverser(c.reverser);
        if (c.power != 0) cab.power(c.power);
        // The doors open before the grip is released, so the frame below finds the condition
        // already unmet.
        if (!c.doorsClosed) cab.doorsOpen();
        cab.releaseKey(0);
        const Frame f = cab.frame();
        EXPECT_EQ(f.handles.brake, c.trips ? 8 : 0) << "full service, not emergency";
        EXPECT_EQ(f.panel[deadmanBrakeLamp], c.trips ? 1 : 0);
        EXPECT_EQ(f.panel[brakingLamp], c.trips ? 1 : 0);
        EXPECT_EQ(f.panel[deadmanAlarmLamp], c.trips ? 1 : 0);
        // A trip replaces the single ring from key 5 with the loop; without a trip the old command
        // stays in the slot.
        EXPECT_EQ(f.sound[bell], c.trips ? SoundLoop : SoundOnce) << "the ATS's bell stays as key 5 left it";
        EXPECT_EQ(f.handles.reverser, c.reverser);
    }
}

TYPED_TEST(First, TheTripActsWithTheAtsOffToo) {
    auto c = this->cab();
    c.doorsClose();
    c.reverser(1);  // grip never held
    const Frame f = c.frame();
    // Two demands compete here: 8 from the deadman and 9 from the ATS being off. The latter wins,
    // although the deadman lamps and the bell act as usual.
    EXPECT_EQ(f.handles.brake, 9) << "the ATS is off";
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 1);
    EXPECT_EQ(f.sound[bell], SoundLoop);
}

TYPED_TEST(First, TheDeadmanBrakeOverridesAHigherHandle) {
    auto c = this->cab();
    releaseGripWithReverserSet(c);
    c.brake(9);
    // The deadman demand replaces the driver's notch instead of taking the higher of the two, so a
    // handle at 9 comes back as 8.
    EXPECT_EQ(c.frame().handles.brake, 8);
}

TYPED_TEST(First, FullServiceAcknowledgesTheAlarmButKeepsTheBrake) {
    auto c = this->cab();
    releaseGripWithReverserSet(c);
    // This frame is what latches the trip. If the grip were taken again before a frame had run,
    // there would be nothing to acknowledge.
    c.frame();
    c.key(0);  // the condition ends; the latch stays
    // Full service silences the bell and clears the alarm lamp, but the brake latch is separate
    // and stays set.
    c.brake(8);
    // The second frame shows that the acknowledgement lasts: with the grip held again, nothing
    // sets the alarm anew.
    for (int i = 0; i < 2; ++i) {
        const Frame f = c.frame();
        EXPECT_EQ(f.sound[bell], SoundStop);
        EXPECT_EQ(f.panel[deadmanAlarmLamp], 0);
        EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
        EXPECT_EQ(f.panel[brakingLamp], 1);
        EXPECT_EQ(f.handles.brake, 8);
    }
}

TYPED_TEST(First, EmergencyDoesNotAcknowledge) {
    auto c = this->cab();
    releaseGripWithReverserSet(c);
    c.frame();
    c.key(0);
    // Acknowledging needs the handle exactly at full service, which is 8. Notch 9 brakes harder
    // but does not count.
    c.brake(9);
    const Frame f = c.frame();
    EXPECT_EQ(f.sound[bell], SoundLoop);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 1);
}

TYPED_TEST(First, WhileTheConditionLastsEveryFrameTripsAndIsAcknowledgedAtOnce) {
    auto c = this->cab();
    releaseGripWithReverserSet(c);
    c.brake(8);
    // The condition sets the alarm in each frame and the handle at 8 clears it within the same
    // frame, so the outputs never show it. This only works if the trip is judged before the
    // acknowledgement.
    for (int i = 0; i < 3; ++i) {
        const Frame f = c.frame();
        EXPECT_EQ(f.sound[bell], SoundStop);
        EXPECT_EQ(f.panel[deadmanAlarmLamp], 0);
        EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
        EXPECT_EQ(f.panel[brakingLamp], 1);
    }
}

TYPED_TEST(First, KeyFourAtStandstillWithTheHandleAtEmergencyEndsTheDeadmanBrake) {
    auto c = this->cab();
    releaseGripWithReverserSet(c);
    // This frame does two things: it latches the trip and it records the standstill speed that key
    // 4 is judged by.
    c.frame(0.0f);
    // Taking the grip again ends the condition. Otherwise the trip would return in the first frame
    // after the reset.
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
    // Key 3 was refused above because the alarm was latched. Key 4 has cleared the alarm, so the
    // same key now stops the bell that key 4 left looping.
    c.key(3);
    EXPECT_EQ(c.frame(0.0f).sound[bell], SoundStop) << "after the reset key 3 is accepted";
}

struct ResetCase {
    const char* what;
    // Given to the frame before the key press, because key 4 judges the speed of the last frame
    // and not that of the next one.
    float lastSpeed;
    std::int32_t driverBrake;
    bool released;
};

const ResetCase resetCases[] = {
    {"0.0 at emergency", 0.0f, 9, true},    {"-0.0 at emergency", -0.0f, 9, true},
    {"0.1 km/h", 0.1f, 9, false},           {"-0.1 km/h", -0.1f, 9, false},
    {"NaN speed", nan, 9, false},           {"handle at full service", 0.0f, 8, false},
    {"handle released", 0.0f, 0, false},
};

TYPED_TEST(First, KeyFourNeedsExactStandstillAndTheHandleAtEmergency) {
    for (const ResetCase& c : resetCases) {
        SCOPED_TRACE(c.what);
        auto cab = this->cab();
        releaseGripWithReverserSet(cab);
        cab.frame(c.lastSpeed);
        cab.key(0);
        cab.brake(c.driverBrake);
        // The speed must compare equal to 0. -0.0 does, whereas NaN equals nothing and 0.1 in
        // either direction is already too much.
        cab.key(4);
        const Frame f = cab.frame(c.lastSpeed);
        // In the row with the handle at full service the alarm is acknowledged, but the brake
        // latch remains, which is why these two lamps are checked and not the alarm lamp.
        EXPECT_EQ(f.panel[deadmanBrakeLamp], c.released ? 0 : 1);
        EXPECT_EQ(f.panel[brakingLamp], c.released ? 0 : 1);
    }
}

TYPED_TEST(First, TheTripReturnsAfterTheResetWhileTheGripIsStillReleased) {
    auto c = this->cab();
    releaseGripWithReverserSet(c);
    c.frame(0.0f);
    c.brake(9);
    c.key(4);
    // Key 4 did clear the latch, but the grip is still released with the reverser set, so this
    // frame latches the trip again.
    const Frame f = c.frame(0.0f);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 1);
}

TYPED_TEST(First, ARunStartingWithTheReverserSetTripsInItsFirstFrame) {
    auto c = this->cab();
    c.key(0);
    c.reverser(1);
    c.doorsClose();
    // The grip is held here, so this frame does not trip. What follows is therefore caused by
    // Initialize dropping the grip.
    c.frame();
    c.initialize(0);  // releases the grip; reverser and doors carry over
    Frame f = c.frame();
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
    EXPECT_EQ(f.panel[brakingLamp], 1);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 1);
    EXPECT_EQ(f.sound[bell], SoundLoop);
    EXPECT_EQ(f.handles.brake, 9) << "the ATS is off";
    // Holding key 0 before the first frame avoids it.
    auto held = this->cab();
    held.key(0);
    held.reverser(1);
    held.doorsClose();
    held.initialize(0);
    // The earlier press no longer counts, because Initialize has released the grip. Only a press
    // between Initialize and the first frame helps.
    held.key(0);
    f = held.frame();
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 0);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 0);
}

TYPED_TEST(First, TheDeadmanBrakeSurvivesInitialize) {
    auto c = this->cab();
    releaseGripWithReverserSet(c);
    c.frame();
    // Centring the reverser removes the trip condition, so a brake seen after Initialize can only
    // come from the latch that survived it.
    c.reverser(0);
    c.initialize(0);
    // Initialize has put the assumed handle position back to emergency; with the 0 set before it,
    // this key would be refused.
    c.key(5);
    c.brake(0);
    const Frame f = c.frame();
    EXPECT_EQ(f.handles.brake, 8);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 1);
    EXPECT_EQ(f.panel[deadmanAlarmLamp], 0) << "Initialize clears the alarm";
}

// One run frame by frame: the grip trip demands full service and is acknowledged by the handle, the beacon trip
// demands emergency, key 4 at standstill clears both.
TYPED_TEST(First, OneRunFrameByFrame) {
    auto c = this->cab();
    readyToDrive(c);
    c.reverser(1);
    c.power(2);
    std::vector<Frame> f;
    f.push_back(c.frame(30.0f));
    c.releaseKey(0);
    f.push_back(c.frame(30.0f));
    c.brake(8);
    f.push_back(c.frame(30.0f));
    // The limit is 20 + 5 = 25 and the last frame ran at 30, so the beacon trips. Its emergency
    // demand outranks the deadman's 8 from the next frame on.
    c.beacon(9, 0, 20);
    f.push_back(c.frame(30.0f));
    c.brake(9);
    f.push_back(c.frame(0.0f));
    // Clears both latches, because the last frame was at 0.0 and the handle is at 9. The deadman
    // condition still holds, so the next frame returns 8, overriding the handle's 9.
    c.key(4);
    f.push_back(c.frame(0.0f));
    // Opening the doors ends the deadman condition, so this time the reset lasts.
    c.doorsOpen();
    c.key(4);
    // The reset was judged on the 0.0 of the frame before, so the 7 km/h given here comes too late
    // to prevent it.
    f.push_back(c.frame(7.0f));
    struct Expect {
        std::int32_t brake, power, deadmanBrake, braking, alarm, bell;
    };
    const Expect expected[] = {
        {0, 2, 0, 0, 0, SoundOnce},  // ATS on, driving
        {8, 2, 1, 1, 1, SoundLoop},  // grip released: full service, alarm, bell
        {8, 0, 1, 1, 0, SoundStop},  // handle at full service: acknowledged, power cut by the handle
        {9, 0, 1, 1, 0, SoundStop},  // type 9 value 20 at 30 km/h: emergency
        {9, 0, 1, 1, 1, SoundLoop},  // handle at emergency: no acknowledgement, the trip condition lasts
        {8, 0, 1, 1, 1, SoundLoop},  // key 4 cleared all, but the grip is still released with a handle set
        {9, 0, 0, 0, 0, SoundLoop},  // doors open, key 4 again: the driver's handle; key 4 left the bell
    };
    // An assertion that ends the test, because the loop below indexes expected by the number of
    // frames.
    ASSERT_EQ(f.size(), std::size(expected));
    for (std::size_t i = 0; i < f.size(); ++i) {
        const Expect& e = expected[i];
        EXPECT_EQ(f[i].handles.brake, e.brake) << "frame " << i;
        EXPECT_EQ(f[i].handles.power, e.power) << "frame " << i;
        EXPECT_EQ(f[i].panel[deadmanBrakeLamp], e.deadmanBrake) << "frame " << i;
        EXPECT_EQ(f[i].panel[brakingLamp], e.braking) << "frame " << i;
        EXPECT_EQ(f[i].panel[deadmanAlarmLamp], e.alarm) << "frame " << i;
        EXPECT_EQ(f[i].sound[bell], e.bell) << "frame " << i;
    }
}

// --- Beacons ----------------------------------------------------------------------------------------------------

TYPED_TEST(First, ATrippingBeaconHoldsTheEmergencyBrakeUntilKeyFourAtStandstill) {
    auto c = this->cab();
    readyToDrive(c);
    // Silences the ring of key 5 first, so the SoundStop checked after the beacon shows that the
    // trip did not touch the bell.
    c.key(3);
    c.frame(80.0f);
    c.beacon(1, 0, 1);  // 80 > 70: silent trip
    Frame f = c.frame(80.0f);
    EXPECT_EQ(f.handles.brake, 9);
    EXPECT_EQ(f.panel[brakingLamp], 1);
    EXPECT_EQ(f.panel[deadmanBrakeLamp], 0);
    EXPECT_EQ(f.sound[bell], SoundStop) << "types 1 to 9 trip silently";
    c.brake(9);
    // Refused although the handle is at emergency, because the last frame still ran at 80. The
    // following frame at 0.0 makes the second attempt further down possible.
    c.key(4);
    EXPECT_EQ(c.frame(0.0f).panel[brakingLamp], 1) << "key 4 judged the last frame's 80 km/h";
    c.initialize(0);
    EXPECT_EQ(c.frame(0.0f).panel[brakingLamp], 1) << "Initialize does not release a trip";
    c.key(5);
    c.brake(0);
    // The ATS is on and the handle is at 0, so the 9 can only come from the beacon trip.
    EXPECT_EQ(c.frame(0.0f).handles.brake, 9);
    c.brake(9);
    c.key(4);
    f = c.frame(0.0f);
    EXPECT_EQ(f.panel[brakingLamp], 0);
    EXPECT_EQ(f.handles.brake, 9) << "the driver's handle";
    // Until here the returned 9 could be the trip or the driver's handle. Releasing the handle
    // tells them apart.
    c.brake(0);
    EXPECT_EQ(c.frame(0.0f).handles.brake, 0);
}

TYPED_TEST(First, KeyFourRightAfterInitializeReleasesATrip) {
    auto c = this->cab();
    c.frame(50.0f);
    c.beacon(9, 0, 20);
    // Leaves 50 km/h as the last speed, so the reset below succeeds only because Initialize sets
    // the stored speed back to 0.
    c.frame(50.0f);
    c.initialize(0);
    c.key(4);  // speed 0 and the handle taken to be at emergency
    c.key(5);
    c.brake(0);
    EXPECT_EQ(c.frame().handles.brake, 0);
}

TYPED_TEST(First, ABellBeaconLoopsTheBellUntilKeyThree) {
    auto c = this->cab();
    readyToDrive(c);
    c.frame(25.0f);
    c.beacon(0, 0, 50);  // 25 > 20
    Frame f = c.frame(25.0f);
    EXPECT_EQ(f.sound[bell], SoundLoop);
    EXPECT_EQ(f.handles.brake, 9);
    // Accepted at once, because a beacon trip does not latch the deadman alarm that would block
    // key 3.
    c.key(3);
    f = c.frame(25.0f);
    EXPECT_EQ(f.sound[bell], SoundStop);
    EXPECT_EQ(f.handles.brake, 9) << "key 3 does not release the trip";
}

TYPED_TEST(First, APassingBeaconChangesNothing) {
    auto c = this->cab();
    readyToDrive(c);
    const Frame before = c.frame(65.0f);
    // The limit is 60 + 5 = 65 and the speed equals it, so the beacon passes. Comparing whole
    // frames proves that it leaves no trace in any slot.
    c.beacon(9, 0, 60);
    const Frame after = c.frame(65.0f);
    EXPECT_EQ(after.panel, before.panel);
    EXPECT_EQ(after.sound, before.sound);
    EXPECT_EQ(after.handles.brake, 0);
}

TYPED_TEST(First, BeaconsActWithTheAtsOff) {
    auto c = this->cab();
    c.frame(20.0f);
    c.beacon(0, 0, 0);
    Frame f = c.frame(20.0f);
    EXPECT_EQ(f.panel[brakingLamp], 1);
    EXPECT_EQ(f.sound[bell], SoundLoop);
    // The limit of 65 is far above 20 km/h. A passing verdict must not overwrite a trip that is
    // already latched.
    c.beacon(9, 0, 60);  // a passing check after a failing one leaves the trip
    c.key(5);
    c.brake(0);
    f = c.frame(20.0f);
    EXPECT_EQ(f.panel[brakingLamp], 1);
    EXPECT_EQ(f.handles.brake, 9);
}

TYPED_TEST(First, ABeaconBeforeTheFirstFrameMeetsStandstill) {
    auto c = this->cab();
    c.beacon(8, 0, 0);  // trips at any speed but 0
    c.key(5);
    c.brake(0);
    // No trip: the beacon was judged on the initial speed 0, whose square does not exceed the
    // limit 0. This frame stores 30, so the same beacon trips below.
    EXPECT_EQ(c.frame(30.0f).panel[brakingLamp], 0);
    c.beacon(8, 0, 0);
    EXPECT_EQ(c.frame(30.0f).panel[brakingLamp], 1);
}

TYPED_TEST(First, LongTrainChecksCountTheCarsOfSetVehicleSpec) {
    // Type 3 applies from seven cars on, with a limit of 10 km/h. At 11 km/h the car count alone
    // decides the verdict.
    auto seven = this->cab(8, 0, 7);
    auto six = this->cab(8, 0, 6);
    for (auto* c : {&seven, &six}) {
        c->frame(11.0f);
        c->beacon(3, 0, 0);
    }
    EXPECT_EQ(seven.frame(11.0f).panel[brakingLamp], 1);
    EXPECT_EQ(six.frame(11.0f).panel[brakingLamp], 0);
}

// --- Moving indicator and its sounds ----------------------------------------------------------------------------

TYPED_TEST(First, MovingPairFollowsTheIndicator) {
    auto c = this->cab();
    c.doorsClose();
    Frame f = c.frame(5.0f);
    EXPECT_EQ(f.panel[movingLamp], 0) << "exactly 5 km/h is not moving";
    EXPECT_EQ(f.sound[movingOff], SoundOnce);
    EXPECT_EQ(f.sound[movingOn], SoundStop);
    f = c.frame(5.01f);
    EXPECT_EQ(f.panel[movingLamp], 1);
    EXPECT_EQ(f.sound[movingOn], SoundOnce);
    EXPECT_EQ(f.sound[movingOff], SoundOnce) << "the other sound keeps its command";
    // The threshold is not taken on the magnitude: -20 is not moving, and neither is NaN. Both
    // sounds have been commanded by now and keep SoundOnce.
    for (float speed : {-20.0f, nan, 0.0f}) {
        f = c.frame(speed);
        EXPECT_EQ(f.panel[movingLamp], 0) << speed;
        EXPECT_EQ(f.sound[movingOn], SoundOnce);
        EXPECT_EQ(f.sound[movingOff], SoundOnce);
    }
    c.doorsOpen();
    EXPECT_EQ(c.frame(50.0f).panel[movingLamp], 0) << "doors open";
}

TYPED_TEST(First, TheFirstMovingFrameOfARunSetsOnlyTheOnSound) {
    auto c = this->cab();
    // The first frame is already moving, so the not-moving branch never runs and its sound keeps
    // the stop from the start of the run.
    c.doorsClose();
    const Frame f = c.frame(30.0f);
    EXPECT_EQ(f.panel[movingLamp], 1);
    EXPECT_EQ(f.sound[movingOn], SoundOnce);
    EXPECT_EQ(f.sound[movingOff], SoundStop);
}

// --- Power sound ------------------------------------------------------------------------------------------------

TYPED_TEST(First, PowerSoundFollowsTheHandleWithDoorsClosedAndADirectionSet) {
    auto c = this->cab();
    c.doorsClose();
    c.key(0);
    c.reverser(1);
    // Only a move from a nonzero notch to 0 gives the stop: 2 to 0 and -1 to 0 do. Every other
    // call commands SoundOnce, even 0 to 0, so the result depends on the previous notch as well as
    // the new one.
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

TYPED_TEST(First, PowerSoundIgnoresMovesWithTheReverserInNeutralOrTheDoorsOpen) {
    auto c = this->cab();
    c.key(0);
    c.doorsClose();
    // The sound is skipped but the notch 2 is stored all the same.
    c.power(2);  // reverser neutral
    EXPECT_EQ(c.frame().sound[powerSound], SoundStop);
    c.reverser(1);
    c.doorsOpen();
    c.power(0);
    // Stored as 3 without a sound, because the doors are open.
    c.power(3);
    EXPECT_EQ(c.frame().sound[powerSound], SoundStop);
    c.doorsClose();
    // Had the 3 been dropped while the doors were open, this would count as a move from 0 to 0 and
    // command SoundOnce.
    c.power(0);  // from 3: stop, judged on the stored notch
    EXPECT_EQ(c.frame().sound[powerSound], SoundStop);
    c.power(1);
    EXPECT_EQ(c.frame().sound[powerSound], SoundOnce);
}

// --- Fixed slots, ignored keys -----------------------------------------------------------------

TYPED_TEST(First, FixedSlotsInEveryFrame) {
    auto c = this->cab();
    readyToDrive(c);
    c.reverser(1);
    // Standstill, running forwards and running backwards must all leave these slots unchanged.
    for (float speed : {0.0f, 50.0f, -30.0f}) orsadatest::expectFixedSlots(c.frame(speed));
}

TYPED_TEST(First, KeysItDoesNotActOnChangeNothing) {
    const std::int32_t keys[] = {1, 2, 7, 8, 9, 10, -1, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()};
    for (std::int32_t k : keys) {
        auto plain = this->cab();
        auto pressed = this->cab();
        // Both cabs get a deadman trip with its alarm and looping bell, plus a beacon trip at 40
        // km/h against a limit of 15. A key that wrongly cleared any of these would show up as a
        // difference.
        for (auto* c : {&plain, &pressed}) {
            releaseGripWithReverserSet(*c);
            c->frame(40.0f);
            c->beacon(9, 0, 10);
        }
        pressed.key(k);
        // Press and release are both sent, so a key that acted only on its release would be caught
        // too.
        pressed.releaseKey(k);
        SCOPED_TRACE(testing::Message() << "key " << k);
        orsadatest::expectSameFrame(plain.frame(0.0f), pressed.frame(0.0f));
    }
}

TYPED_TEST(First, KeyUpReleasesOnlyTheGrip) {
    auto c = this->cab();
    readyToDrive(c);
    // Releasing these keys must neither drop the grip nor undo the switch made by key 5.
    for (std::int32_t k : {3, 4, 5, 6}) c.releaseKey(k);
    EXPECT_EQ(c.frame().panel[4], 1);
    EXPECT_EQ(c.frame().panel[atsOnLamp], 1) << "KeyUp of 5 or 6 is not a switch";
    c.releaseKey(0);
    EXPECT_EQ(c.frame().panel[4], 0);
}

TYPED_TEST(First, ALaterVehicleSpecIsUsedByTheNextFrame) {
    auto c = this->cab();
    // The new count takes effect without another Initialize. The ATS is still off, so the frame
    // returns emergency, now 4 + 1 = 5.
    c.vehicleSpec(4);
    EXPECT_EQ(c.frame().handles.brake, 5);
}

// Every run starts with the ATS off: the emergency brake.
TYPED_TEST(First, EmergencyIsBrakeNotchesPlusOneHeldAtInt32Max) {
    // The sum must be held at the top of the range, because wrapping around would turn the
    // emergency brake into a negative notch.
    orsadatest::expectEmergencyIsBrakeNotchesPlusOne<TypeParam>(0);
}

}  // namespace

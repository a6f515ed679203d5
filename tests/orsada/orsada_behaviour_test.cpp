// Rules of the standard (orsadastd) and governor (orsadagov) plug-ins, each test played on a fresh core object and
// through the exported entry points of a fresh copy of the built library.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/orsada/orsada_cab.hpp"
#include "tests/support/cab.hpp"

namespace {

using atstest::Cab;
using atstest::Frame;
using atstest::OnCore;
using atstest::OnLibrary;
using namespace orsadatest;  // the plug-ins described, the sound values

// A run started as a host starts it: Load, SetVehicleSpec, Initialize(mode).
template <class Target>
class OrsadaTest : public testing::Test {
protected:
    // Read from the description that the target wraps, so it is the same for a variant's core and
    // its library.
    static constexpr bool governor = Target::Described::governor;
    // Static, so that a lambda without captures can start a cab through TestFixture. With the
    // defaults the emergency position is 9, and the start brake is 4 on the standard variant and 8
    // on the governor.
    static Cab<Target> cab(std::int32_t brakeNotches = 8, std::int32_t mode = 0, std::int32_t cars = 10) {
        return atstest::startedCab<Target>(brakeNotches, mode, cars);
    }
};

// Grip held, a handle set, grip released, doors closed: the deadman condition.
template <class Target>
void releaseGripWithReverserSet(Cab<Target>& cab) {
    // The grip must be held while the reverser is set, since a handle moved with the grip released
    // stores zero and would leave nothing to trip on. No frame runs here, so the trip appears only
    // in the caller's next frame.
    cab.key(0);
    cab.reverser(1);
    cab.releaseKey(0);
    cab.doorsClose();
}

template <class Target>
class BothVariants : public OrsadaTest<Target> {};
TYPED_TEST_SUITE(BothVariants, OrsadaTargets, atstest::TargetName);

// Tests in this suite can state the standard variant's numbers outright, such as a start brake of
// 4, half of 8 notches.
template <class Target>
class StandardVariant : public OrsadaTest<Target> {};
TYPED_TEST_SUITE(StandardVariant, atstest::Targets<Orsadastd>, atstest::TargetName);

// For rules of the governor alone. Its start brake is the full 8, so a test that must tell a
// service brake from the start position has to move the handle first.
template <class Target>
class GovernorVariant : public OrsadaTest<Target> {};
TYPED_TEST_SUITE(GovernorVariant, atstest::Targets<Orsadagov>, atstest::TargetName);

// --- Start of a run ---------------------------------------------------------------------------------------------

struct StartCase {
    const char* what;
    std::int32_t brakeNotches;
    std::int32_t mode;
    std::int32_t brake;  // returned by the first frame: the start position, or the emergency brake with the ATS off
    std::int32_t atsOn;  // panel slot 0
};

// Mode 0 halves the notch count by integer division: 7 gives 3 and -7 gives -3, where rounding
// down would give -4. Modes other than 1 and 2 fall back to this rule.
const StartCase standardStarts[] = {
    {"mode 0, 8 notches: half", 8, 0, 4, 1},
    {"mode 0, 7 notches: truncated half", 7, 0, 3, 1},
    {"mode 5 acts as mode 0", 8, 5, 4, 1},
    {"mode -1 acts as mode 0", 8, -1, 4, 1},
    {"mode 0, -7 notches: truncated toward zero", -7, 0, -3, 1},
    {"mode 1: emergency", 8, 1, 9, 1},
    {"mode 2: ATS off, emergency", 8, 2, 9, 0},
    {"0 notches, mode 1: emergency is 1", 0, 1, 1, 1},
};
// In mode 0 the governor starts at the notch count itself, so 7 gives 7 where the standard variant
// gives 3. Modes 1 and 2 match the standard variant.
const StartCase governorStarts[] = {
    {"mode 0, 8 notches: full service", 8, 0, 8, 1},
    {"mode 0, 7 notches", 7, 0, 7, 1},
    {"mode 3 acts as mode 0", 8, 3, 8, 1},
    {"mode 1: emergency", 8, 1, 9, 1},
    {"mode 2: ATS off, emergency", 8, 2, 9, 0},
};

TYPED_TEST(BothVariants, StartSetsTheSwitchAndTheStartBrake) {
    const auto check = [](const StartCase& c) {
        SCOPED_TRACE(c.what);
        auto cab = TestFixture::cab(c.brakeNotches, c.mode);
        const Frame f = cab.frame();
        EXPECT_EQ(f.handles.brake, c.brake);
        EXPECT_EQ(f.panel[0], c.atsOn);
        // Slot 8 is the inverse of slot 0: with the ATS on they read 0 and 1, with it off 1 and 0.
        EXPECT_EQ(f.panel[8], 1 - c.atsOn);
    };
    if (TestFixture::governor) {
        for (const StartCase& c : governorStarts) check(c);
    } else {
        for (const StartCase& c : standardStarts) check(c);
    }
}

// Mode 1 starts at the emergency position.
TYPED_TEST(BothVariants, EmergencyBrakeIsBrakeNotchesPlusOne) {
    orsadatest::expectEmergencyIsBrakeNotchesPlusOne<TypeParam>(1);
}

// --- Rules both variants share ----------------------------------------------------------------------------------

TYPED_TEST(BothVariants, FirstFrameAfterLoadRingsTheBellUntilKey3) {
    auto cab = this->cab();
    // No key or beacon has come yet, so the ringing stems from Load or from the construction of
    // the core. The Initialize that cab() sends has not silenced it.
    EXPECT_EQ(cab.frame().sound[0], SoundLoop);
    cab.key(3);
    EXPECT_EQ(cab.frame().sound[0], SoundStop);
    cab.initialize(0);
    EXPECT_EQ(cab.frame().sound[0], SoundStop) << "Initialize does not touch the bell";
}

TYPED_TEST(BothVariants, FixedSlotsAndConstantSpeedInEveryFrame) {
    auto cab = this->cab();
    // The speeds cover standstill, normal running and 130, which lies above both governor limits
    // (109 for the cut-off, 117 for the overspeed brake), so the fixed slots are also checked
    // while those act.
    for (float speed : {0.0f, 50.0f, 130.0f}) orsadatest::expectFixedSlots(cab.frame(speed));
}

TYPED_TEST(BothVariants, AHandleMovedWithTheGripReleasedStoresZero) {
    auto cab = this->cab();
    // With the doors closed first, the zero below can only come from the released grip, as open
    // doors cut the power too.
    cab.doorsClose();
    cab.power(3);
    cab.key(0);
    EXPECT_EQ(cab.frame().handles.power, 0) << "taking hold of the grip does not restore the notch";
    cab.power(3);
    EXPECT_EQ(cab.frame().handles.power, 3);
    cab.reverser(1);
    EXPECT_EQ(cab.frame().handles.reverser, 1);
}

TYPED_TEST(BothVariants, TheBrakeHandleIsNotGated) {
    auto cab = this->cab();
    // The grip was never taken, yet the notch gets through. 6 differs from both start positions, 4
    // and 8, so the result must come from this call.
    cab.brake(6);
    EXPECT_EQ(cab.frame().handles.brake, 6);
}

struct DeadmanCase {
    const char* what;
    std::int32_t mode;             // 2 starts with the ATS off
    std::int32_t reverser, power;  // set while the grip is held (0: left as the start put it)
    bool doorsClosed;              // closed after the grip is released
    bool trips;
    // With 8 notches, 9 is the emergency brake, while 4 and 8 are the untouched start positions.
    // The returned power is the same for both variants, so it has one column.
    std::int32_t standardBrake, governorBrake, returnedPower;
};

const DeadmanCase deadmanCases[] = {
    // A trip brakes at emergency and does not cut the returned power.
    {"power set, doors closed", 0, 0, 2, true, true, 9, 9, 2},
    // Open doors cut the power; the brake stays at the start position.
    {"power set, doors open", 0, 0, 2, false, false, 4, 8, 0},
    // The ATS off holds the emergency brake, but not as a trip.
    {"reverser set, ATS off", 2, 1, 0, true, false, 9, 9, 0},
};

TYPED_TEST(BothVariants, ReleasingTheGripTripsWithTheDoorsClosedAndTheAtsOn) {
    for (const DeadmanCase& c : deadmanCases) {
        SCOPED_TRACE(c.what);
        auto cab = this->cab(8, c.mode);
        // The grip must be taken before the handles are set, or they would store zero and the
        // released grip would find no handle set.
        cab.key(0);
        if (c.reverser != 0) cab.reverser(c.reverser);
        if (c.power != 0) cab.power(c.power);
        cab.releaseKey(0);
        if (c.doorsClosed) cab.doorsClose();
        cab.key(3);  // silence the bell left from load, so a trip is seen to ring it
        const Frame f = cab.frame();
        EXPECT_EQ(f.handles.brake, TestFixture::governor ? c.governorBrake : c.standardBrake);
        EXPECT_EQ(f.handles.power, c.returnedPower);
        // The trip lamp and the alarm are checked beside the brake because 9 alone does not prove
        // a trip: with the ATS off the brake is 9 as well, and both slots stay dark.
        EXPECT_EQ(f.panel[2], c.trips ? 1 : 0);
        EXPECT_EQ(f.panel[5], c.trips ? 1 : 0);
        EXPECT_EQ(f.sound[0], c.trips ? SoundLoop : SoundStop);
    }
}

TYPED_TEST(BothVariants, ReturnsTheReverserWhateverTheDoorsAndTrips) {
    auto cab = this->cab();
    // The first frame runs with closed doors and a deadman trip, the second with the doors open.
    // Power would be cut to 0 by the open doors; the reverser is not.
    releaseGripWithReverserSet(cab);
    EXPECT_EQ(cab.frame().handles.reverser, 1);
    cab.doorsOpen();
    EXPECT_EQ(cab.frame().handles.reverser, 1);
}

TYPED_TEST(BothVariants, AtsSwitchKeysNeedTheEmergencyPositionAndRingTheBell) {
    auto cab = this->cab(8, 2);
    cab.key(3);
    // While the ATS is off the frame returns 9 even with the handle at 8. Had key 5 been accepted
    // here, the frame would return 8.
    cab.brake(8);
    cab.key(5);
    EXPECT_EQ(cab.frame().handles.brake, 9) << "key 5 away from the emergency position is ignored";
    cab.brake(9);
    cab.key(5);
    Frame f = cab.frame();
    EXPECT_EQ(f.panel[0], 1);
    EXPECT_EQ(f.panel[8], 0);
    EXPECT_EQ(f.sound[0], SoundLoop);
    // Shows that the ATS is really on: the handle's own notch comes back instead of the held
    // emergency brake.
    cab.brake(3);
    EXPECT_EQ(cab.frame().handles.brake, 3);
    cab.brake(9);
    // Silences the ring of the first accepted key 5, so the ring checked next can only come from
    // the second.
    cab.key(3);
    cab.key(5);  // already on: the bell rings again all the same
    EXPECT_EQ(cab.frame().sound[0], SoundLoop);
    cab.key(6);
    f = cab.frame();
    EXPECT_EQ(f.panel[0], 0);
    EXPECT_EQ(f.panel[8], 1);
}

TYPED_TEST(BothVariants, TheStartPositionCountsAsTheLastBrakeHandle) {
    auto cab = this->cab(8, 1);
    // No brake call comes before this key, so the position it is judged on is the one Initialize
    // stored, 8 + 1 = 9.
    cab.key(6);
    EXPECT_EQ(cab.frame().panel[0], 0) << "mode 1 starts at the emergency position, so key 6 is accepted";
}

TYPED_TEST(BothVariants, NotchSwitchKeysLightSlot7) {
    auto cab = this->cab();
    cab.key(8);
    EXPECT_EQ(cab.frame().panel[7], 1);
    cab.key(9);
    EXPECT_EQ(cab.frame().panel[7], 0);
    // Switched on again so that the 0 after Initialize is a change and not what key 9 left.
    cab.key(8);
    cab.initialize(0);
    EXPECT_EQ(cab.frame().panel[7], 0) << "Initialize turns the switch off";
}

TYPED_TEST(BothVariants, MovingIndicatorNeedsClosedDoorsAndMoreThan5) {
    auto cab = this->cab();
    EXPECT_EQ(cab.frame(20.0f).panel[6], 0) << "doors open";
    cab.doorsClose();
    // The limit is strict: exactly 5 stays dark and 5.01 lights. The sign counts too, so -20 stays
    // dark, unlike the governor's cut-off, which goes by the size of the speed.
    EXPECT_EQ(cab.frame(5.0f).panel[6], 0);
    EXPECT_EQ(cab.frame(5.01f).panel[6], 1);
    EXPECT_EQ(cab.frame(-20.0f).panel[6], 0);
}

TYPED_TEST(BothVariants, IgnoredKeysChangeNothing) {
    // The reference gets no keys, and whole frames are compared, so a side effect in a slot nobody
    // thought of would show as well. 2 and 7 are gaps between keys in use; the rest lie outside
    // their range.
    auto reference = this->cab();
    auto cab = this->cab();
    for (std::int32_t k : {2, 7, 10, -1, INT32_MIN, INT32_MAX}) {
        cab.key(k);
        cab.releaseKey(k);
    }
    for (float speed : {0.0f, 40.0f}) orsadatest::expectSameFrame(reference.frame(speed), cab.frame(speed));
}

TYPED_TEST(BothVariants, BeaconTripsHoldTheEmergencyBrakeAndOnlyType0Rings) {
    auto cab = this->cab();
    cab.key(3);
    // Gives the plug-in a stored speed of 80 for the beacons that follow. The type 9 check with
    // 200 therefore passes, as 80 is not above 200.
    cab.frame(80.0f);
    cab.beacon(1, 0, 1);
    Frame f = cab.frame(80.0f);
    EXPECT_EQ(f.handles.brake, 9);
    EXPECT_EQ(f.panel[2], 1);
    EXPECT_EQ(f.sound[0], SoundStop) << "type 1 trips silently";
    cab.beacon(9, 0, 200);  // a passing check leaves the trip in place
    EXPECT_EQ(cab.frame(80.0f).handles.brake, 9);
    // The trip is already on, so the ringing comes from the arrival of this beacon and not from a
    // change of the trip state.
    cab.beacon(0, 1, 0);
    EXPECT_EQ(cab.frame(80.0f).sound[0], SoundLoop);
}

TYPED_TEST(BothVariants, ABeaconIsJudgedOnTheSpeedOfTheFrameBeforeIt) {
    auto cab = this->cab();
    // Stores 70, which exceeds the beacon's 60 and trips. The 0 of the next frame arrives too late
    // to matter; judged on that, the beacon would pass.
    cab.frame(70.0f);
    cab.beacon(9, 0, 60);
    EXPECT_EQ(cab.frame(0.0f).panel[2], 1);
}

TYPED_TEST(BothVariants, BeaconAfterInitializeMeetsSpeedZero) {
    auto cab = this->cab();
    cab.frame(100.0f);
    cab.initialize(0);
    // Initialize has reset the stored speed, so the check compares 0 with 0 and passes, as an
    // equal speed does not trip. A leftover 100 would trip here. The later frame at 100 does not
    // judge the beacon again.
    cab.beacon(9, 0, 0);
    EXPECT_EQ(cab.frame(100.0f).panel[2], 0);
}

TYPED_TEST(BothVariants, BeaconChecksActWithTheAtsOff) {
    auto cab = this->cab(8, 2);
    cab.frame(50.0f);
    cab.beacon(9, 0, 10);
    // The trip slot is checked instead of the brake, because with the ATS off the brake is 9 with
    // or without a trip.
    EXPECT_EQ(cab.frame(50.0f).panel[2], 1);
}

// Two runs in one loaded library: the alarm of the first run's deadman trip is dark in the second.
TYPED_TEST(BothVariants, InitializeClearsTheDeadmanAlarm) {
    auto cab = this->cab();
    releaseGripWithReverserSet(cab);
    // An assertion that ends the test: had the alarm not been lit in the first run, finding it
    // dark in the second would prove nothing.
    ASSERT_EQ(cab.frame().panel[5], 1);
    cab.doorsOpen();  // ends the trip condition, which would otherwise latch the alarm again
    cab.initialize(0);
    const Frame f = cab.frame();
    EXPECT_EQ(f.panel[5], 0);
    EXPECT_EQ(f.panel[4], 0) << "and the grip counts as released";
}

TYPED_TEST(BothVariants, ATripSurvivesInitialize) {
    auto cab = this->cab();
    // This type trips even at standstill with value 0, where a type 9 beacon with the same numbers
    // passes. After Initialize the start brake would be 4 or 8, so 9 shows that the trip is still
    // held.
    cab.beacon(0, 0, 0);
    cab.initialize(0);
    EXPECT_EQ(cab.frame().handles.brake, 9);
}

TYPED_TEST(BothVariants, ALaterVehicleSpecReplacesTheEmergencyPosition) {
    auto cab = this->cab();
    cab.beacon(0, 0, 0);
    // The trip was set while the emergency position was 9. The frame returns 5 + 1 = 6, so the
    // position is taken from the current specification and not stored with the trip.
    cab.vehicleSpec(5);
    EXPECT_EQ(cab.frame().handles.brake, 6);
}

// --- Trip reset and the deadman cycle: where the variants part ---------------------------------------------------

TYPED_TEST(StandardVariant, KeysThatClearABeaconTripAtSpeed) {
    for (std::int32_t k : {0, 1, 3, 4}) {
        // A new cab for each key, so that a trip cleared by one key cannot make the next one pass.
        // The brake then falls back to the start position 4, at 80 and without moving the handle.
        auto cab = this->cab();
        cab.frame(80.0f);
        cab.beacon(1, 0, 1);
        cab.key(k);
        EXPECT_EQ(cab.frame(80.0f).handles.brake, 4) << "key " << k;
    }
}

TYPED_TEST(GovernorVariant, OnlyKey4AtStandstillInTheEmergencyPositionClearsATrip) {
    struct Case {
        std::int32_t key;
        float speed;
        std::int32_t brake;
        bool cleared;
    };
    // The rows with key 4 that fail miss one condition each: 0.1 is not standstill, and 8 is not
    // the emergency position. Negative zero compares equal to zero, so it counts as standstill.
    for (const Case& c : {Case{0, 0.0f, 9, false}, Case{1, 0.0f, 9, false}, Case{3, 0.0f, 9, false},
                          Case{4, 0.1f, 9, false}, Case{4, 0.0f, 8, false}, Case{4, 0.0f, 9, true},
                          Case{4, -0.0f, 9, true}}) {
        auto cab = this->cab();
        cab.beacon(0, 0, 0);
        // The key is judged on the speed of the last frame, so this frame must run before it.
        cab.frame(c.speed);
        cab.brake(c.brake);
        cab.key(c.key);
        EXPECT_EQ(cab.frame(c.speed).panel[2], c.cleared ? 0 : 1)
            << "key " << c.key << " at " << c.speed << " with the handle at " << c.brake;
    }
}

TYPED_TEST(GovernorVariant, NaNSpeedIsNotStandstill) {
    auto cab = this->cab();
    cab.beacon(0, 0, 0);
    // NaN compares unequal to zero, so the standstill condition fails. The closing frame runs at 0
    // and still shows the trip: the key is judged when pressed, not again later.
    cab.frame(std::numeric_limits<float>::quiet_NaN());
    cab.brake(9);
    cab.key(4);
    EXPECT_EQ(cab.frame().panel[2], 1);
}

TYPED_TEST(StandardVariant, DeadmanCycle) {
    auto cab = this->cab();
    releaseGripWithReverserSet(cab);
    EXPECT_EQ(cab.frame().handles.brake, 9);
    // The key clears the trip, but grip, handle and doors still meet the deadman condition, so the
    // next frame trips again before it returns the brake.
    cab.key(1);
    EXPECT_EQ(cab.frame().handles.brake, 9) << "the trip condition undoes a reset key in every frame";
    cab.key(0);  // taking hold of the grip again clears the trip at once
    Frame f = cab.frame();
    EXPECT_EQ(f.handles.brake, 4);
    EXPECT_EQ(f.panel[5], 1) << "the alarm stays latched";
    cab.key(3);
    EXPECT_EQ(cab.frame().sound[0], SoundLoop) << "key 3 cannot stop the bell while the alarm is latched";
    // The grip is held now, which key 4 needs to clear the alarm. Only after that does key 3
    // silence the bell.
    cab.key(4);
    EXPECT_EQ(cab.frame().panel[5], 0);
    cab.key(3);
    EXPECT_EQ(cab.frame().sound[0], SoundStop);
}

TYPED_TEST(StandardVariant, Key4WithTheGripReleasedLeavesTheAlarm) {
    auto cab = this->cab();
    releaseGripWithReverserSet(cab);
    // The condition is checked in frames, so this one is needed to latch the trip and the alarm
    // before the doors open and end the condition.
    cab.frame();
    cab.doorsOpen();  // end the trip condition so the key's effect is seen
    cab.key(4);
    const Frame f = cab.frame();
    EXPECT_EQ(f.panel[2], 0);
    EXPECT_EQ(f.panel[5], 1);
}

TYPED_TEST(GovernorVariant, DeadmanCycle) {
    auto cab = this->cab();
    releaseGripWithReverserSet(cab);
    cab.frame(30.0f);
    cab.key(0);
    // Besides checking the brake, this frame stores speed 0. Without it key 4 would be judged on
    // the 30 from before and the trip would stay.
    EXPECT_EQ(cab.frame(0.0f).handles.brake, 9) << "the grip ends the condition, not the trip";
    cab.brake(9);
    // On the governor this one key clears both the trip and the alarm, while taking the grip has
    // cleared neither.
    cab.key(4);
    const Frame f = cab.frame(0.0f);
    EXPECT_EQ(f.panel[2], 0);
    EXPECT_EQ(f.panel[5], 0);
    cab.key(3);
    EXPECT_EQ(cab.frame().sound[0], SoundStop);
}

// --- Governor: overspeed brake, power cut-off, notch substitution ----------------------------------------------

TYPED_TEST(GovernorVariant, OverspeedBrakeFrom117) {
    struct Case {
        float speed;
        std::int32_t lamp;
        std::int32_t brake;
    };
    for (const Case& c : {Case{116.9f, 0, 9}, Case{117.0f, 1, 8}, Case{150.0f, 1, 8}, Case{-130.0f, 0, 9}}) {
        auto cab = this->cab();
        // The handle goes to 9 because the start position is already 8, the notch the overspeed
        // brake applies; from there its effect on the brake would not show.
        cab.brake(9);
        const Frame f = cab.frame(c.speed);
        EXPECT_EQ(f.panel[1], c.lamp) << c.speed;
        EXPECT_EQ(f.handles.brake, c.brake) << c.speed << ": the overspeed brake replaces even the emergency handle";
    }
    auto off = this->cab(8, 2);
    EXPECT_EQ(off.frame(120.0f).panel[1], 0) << "no overspeed brake with the ATS off";
    // Accepted without moving the handle, since mode 2 starts at the emergency position.
    off.key(5);
    EXPECT_EQ(off.frame(120.0f).panel[1], 1) << "the ATS switched on at speed brakes in the next frame";
    auto initialized = this->cab();
    initialized.frame(120.0f);
    EXPECT_EQ(initialized.frame(116.9f).panel[1], 0) << "no latch, where the cut-off holds";
    initialized.frame(120.0f);
    EXPECT_EQ(initialized.frame(100.0f).panel[1], 0) << "no latch";
}

TYPED_TEST(StandardVariant, HasNoOverspeedBrakeOrCutOff) {
    auto cab = this->cab();
    cab.key(0);
    cab.power(4);
    cab.doorsClose();
    // 130 is above both governor limits. The returned 4 of the brake is the start position, half
    // of 8 notches, and the 4 of the power is the notch set above.
    const Frame f = cab.frame(130.0f);
    EXPECT_EQ(f.panel[1], 0);
    EXPECT_EQ(f.handles.brake, 4);
    EXPECT_EQ(f.handles.power, 4);
}

TYPED_TEST(GovernorVariant, PowerCutOffLatchesFrom109AndReleasesBelow105) {
    auto cab = this->cab();
    cab.key(0);
    cab.power(3);
    cab.doorsClose();
    struct Step {
        float speed;
        std::int32_t power;
    };
    // 105 km/h keeps the latch, also in the frame right after one with the overspeed brake on (120 km/h).
    for (const Step& s : {Step{108.9f, 3}, Step{109.0f, 0}, Step{106.0f, 0}, Step{105.0f, 0}, Step{120.0f, 0},
                          Step{105.0f, 0}, Step{104.99f, 3},
                          Step{-108.9f, 3}, Step{-110.0f, 0}, Step{-104.0f, 3},
                          Step{std::numeric_limits<float>::infinity(), 0},
                          Step{std::numeric_limits<float>::quiet_NaN(), 0}, Step{0.0f, 3}}) {
        EXPECT_EQ(cab.frame(s.speed).handles.power, s.power) << s.speed;
    }
}

TYPED_TEST(GovernorVariant, InitializeClearsTheCutOff) {
    auto cab = this->cab();
    cab.key(0);
    cab.power(3);
    cab.doorsClose();
    cab.frame(110.0f);
    cab.initialize(0);
    // 107 lies between the limits, so a latch left from 110 would still return 0. The 3 also shows
    // that the set notch and the closed doors outlast Initialize.
    EXPECT_EQ(cab.frame(107.0f).handles.power, 3);
    EXPECT_EQ(cab.frame(110.0f).handles.power, 0) << "and sets it again from 109";
}

// Key 8 turns notch 5 into notch 8 on the governor, after the gating of the power, which it overrides (the open
// doors, the latched cut-off), until key 9. On the standard variant it changes no notch.
TYPED_TEST(BothVariants, NotchSwitchTurns5Into8OnTheGovernorOnly) {
    const bool governor = TestFixture::governor;
    auto cab = this->cab();
    cab.key(0);
    cab.key(8);
    cab.power(5);
    EXPECT_EQ(cab.frame().handles.power, governor ? 8 : 0) << "doors open: the substitution overrides the gating";
    cab.doorsClose();
    EXPECT_EQ(cab.frame().handles.power, governor ? 8 : 5);
    // Latches the governor's cut-off, which 107 then keeps. Without the substitution the governor
    // would return 0 there; the standard variant has no cut-off and returns 5.
    cab.frame(110.0f);
    EXPECT_EQ(cab.frame(107.0f).handles.power, governor ? 8 : 5) << "the governor's cut-off latched";
    cab.key(9);
    // Speed 0 also releases the cut-off, so both variants return the plain notch 5 once key 9 has
    // ended the substitution.
    EXPECT_EQ(cab.frame(0.0f).handles.power, 5);
    cab.key(8);
    // With the switch on again, notch 4 comes back unchanged: 5 is replaced, its neighbour is not.
    cab.power(4);
    EXPECT_EQ(cab.frame().handles.power, 4);
}

}  // namespace

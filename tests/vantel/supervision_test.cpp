// Ats: speed supervision, handles, keys, restricted running, the start of a run and the frame's slots. Each test
// runs on a fresh core object and on a fresh copy of the built library, unless it compares whole core states.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "tests/vantel/ats_cab.hpp"

namespace vantel::test {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

template <class Target>
class AtsTest : public testing::Test {};
TYPED_TEST_SUITE(AtsTest, atstest::Targets<Ats>, atstest::TargetName);

// --- Speed supervision -------------------------------------------------------------------------------------------

struct SupervisionCase {
    std::int32_t limit;  // 117 from Initialize, any other by a timed speed check
    float speed;
    std::int32_t brake;  // returned brake (driver's handle at 0)
    bool emergencyLamp;  // panel slot 7
    bool atsBrakeLamp;   // panel slot 9
};

const SupervisionCase supervisionCases[] = {
    // The top limit and the 111 of its hysteresis.
    {117, 116.9f, 0, false, false},
    {117, 117.0f, serviceBrake, false, true},
    {111, 111.0f, serviceBrake, false, true},
    {111, 110.9f, 0, false, false},
    // Plain limits.
    {76, 76.0f, serviceBrake, false, true},
    {76, 75.9f, 0, false, false},
    {26, 26.0f, serviceBrake, false, true},
    {25, 25.0f, emergencyBrake, true, true},
    {16, 16.0f, emergencyBrake, true, true},
    {16, 15.9f, 0, false, false},
    // Limit 0 holds a stopped train; running backwards under it does not brake.
    {0, 0.0f, emergencyBrake, true, true},
    {0, -0.0f, emergencyBrake, true, true},
    {0, -1.0f, 0, false, false},
    // A speed that is no number brakes.
    {76, nan, serviceBrake, false, true},
    // Limits beyond the signed 8-bit range are supervised as they are.
    {150, 149.9f, 0, false, false},
    {150, 150.0f, serviceBrake, false, true},
    {-200, -150.0f, emergencyBrake, true, true},
    {-200, -250.0f, 0, false, false},
};

// Each case twice in a row: the second frame brakes as the first, so a limit other than 117 and 111 stays as it is
// when the train exceeds it (the hysteresis itself is the sequence below).
TYPED_TEST(AtsTest, BrakesAtOrAboveTheLimit) {
    for (const SupervisionCase& c : supervisionCases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " at " << c.speed);
        auto cab = startedCab<TypeParam>();
        if (c.limit != 117) timedCheckTo(cab, c.limit, 1000, 500.0);
        for (const std::int32_t time : {2000, 2100}) {
            const Frame f = cab.frame(c.speed, time);
            EXPECT_EQ(f.handles.brake, c.brake);
            EXPECT_EQ(f.panel[emergencyLamp], c.emergencyLamp ? 1 : 0);
            EXPECT_EQ(f.panel[atsBrakeLamp], c.atsBrakeLamp ? 1 : 0);
        }
    }
}

// From 117 km/h the ATS brakes down to 111 km/h, then the limit is 117 again.
TYPED_TEST(AtsTest, TopLimitHoldsDownTo111) {
    auto cab = startedCab<TypeParam>();
    const struct { float speed; std::int32_t brake; } frames[] = {
        {116.9f, 0}, {117.0f, serviceBrake}, {114.0f, serviceBrake}, {111.0f, serviceBrake}, {110.9f, 0}, {114.0f, 0},
    };
    std::int32_t time = 0;
    for (const auto& f : frames) EXPECT_EQ(cab.frame(f.speed, time += 100).handles.brake, f.brake) << "at " << f.speed;
}

TYPED_TEST(AtsTest, AtsBrakeReplacesTheDriversHandle) {
    auto cab = startedCab<TypeParam>();
    cab.brake(emergencyBrake);
    Frame f = cab.frame(30.0f);
    EXPECT_EQ(f.handles.brake, emergencyBrake) << "no overspeed: the driver's emergency brake";
    EXPECT_EQ(f.panel[emergencyLamp], 1);

    cab.beacon(1, 2, 0);  // speed code 46
    f = cab.frame(50.0f);
    EXPECT_EQ(f.handles.brake, serviceBrake) << "overspeed: the full service brake, below the driver's handle";
    EXPECT_EQ(f.panel[emergencyLamp], 0);
}

TYPED_TEST(AtsTest, PowerIsNeverCut) {
    auto cab = startedCab<TypeParam>();
    cab.power(3);
    cab.beacon(1, 0, 0);  // speed code 0
    const Frame f = cab.frame(0.0f);
    EXPECT_EQ(f.handles.brake, emergencyBrake);
    EXPECT_EQ(f.handles.power, 3);
    EXPECT_EQ(f.handles.constantSpeed, 0);
}

// --- Vehicle data and handle values --------------------------------------------------------------------------------

TYPED_TEST(AtsTest, ServiceAndEmergencyPositionsFollowTheBrakeNotches) {
    const struct { std::int32_t brakeNotches, service, emergency; } cases[] = {
        {8, 8, 9}, {0, 0, 1}, {126, 126, 127},
        // Beyond the signed 8-bit range: full width, no wrap into a release.
        {200, 200, 201},
        {int32Max, int32Max - 1, int32Max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.brakeNotches << " notches");
        auto cab = startedCab<TypeParam>();
        cab.vehicleSpec(c.brakeNotches, 0);
        cab.beacon(1, 2, 0);  // speed code 46
        EXPECT_EQ(cab.frame(50.0f).handles.brake, c.service);
        cab.key(4);  // restricted running: 16 km/h
        const Frame f = cab.frame(50.0f);
        EXPECT_EQ(f.handles.brake, c.emergency);
        EXPECT_EQ(f.panel[emergencyLamp], 1);
    }
}

TYPED_TEST(AtsTest, HandleValuesBeyondEightBitsPassUnchanged) {
    auto cab = startedCab<TypeParam>();
    cab.brake(300);
    cab.power(260);
    cab.reverser(-500);
    const Frame f = cab.frame(0.0f);
    EXPECT_EQ(f.handles.brake, 300);
    EXPECT_EQ(f.handles.power, 260);
    EXPECT_EQ(f.handles.reverser, -500);
}

// The notch substitution of key 5's switch, at the moment the handle moves.
TYPED_TEST(AtsTest, NotchSubstitution) {
    const struct { bool switchOn; std::int32_t handle, power; } cases[] = {
        {false, 5, 4}, {false, 4, 4}, {false, 3, 3}, {false, 6, 6}, {true, 4, 5},
        {true, 5, 5},  {true, 3, 3},  {true, 0, 0},  {false, 261, 261}, {true, 260, 260},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.switchOn << ", notch " << c.handle);
        auto cab = startedCab<TypeParam>();
        if (c.switchOn) cab.key(5);
        cab.power(c.handle);
        EXPECT_EQ(cab.frame(0.0f).handles.power, c.power);
    }
}

// The switch is seen by the next move to notch 4: 4 with the switch off, 5 with it on.
TYPED_TEST(AtsTest, NotchFiveSwitchTurnsOnlyBelowNotchOne) {
    auto cab = startedCab<TypeParam>();
    const auto switchIsOn = [&] {
        cab.power(4);
        return cab.frame(0.0f).handles.power == 5;
    };
    cab.power(1);
    cab.key(5);
    EXPECT_FALSE(switchIsOn()) << "ignored at notch 1";
    cab.power(256);
    cab.key(5);
    EXPECT_FALSE(switchIsOn()) << "notch 256 is notch 256, not 0";
    cab.power(0);
    cab.key(5);
    EXPECT_TRUE(switchIsOn());
    cab.power(-1);
    cab.key(5);
    EXPECT_FALSE(switchIsOn()) << "a negative notch is below 1";
}

// Two runs in one loaded library: the switch of the first run is off in the second.
TYPED_TEST(AtsTest, InitializeTurnsTheNotchFiveSwitchOff) {
    auto cab = startedCab<TypeParam>();
    cab.key(5);
    cab.power(4);
    ASSERT_EQ(cab.frame(0.0f).handles.power, 5);
    cab.power(0);
    cab.initialize(0);
    cab.power(4);
    EXPECT_EQ(cab.frame(0.0f).handles.power, 4);
}

// --- Door interlock ----------------------------------------------------------------------------------------------

TYPED_TEST(AtsTest, ReverserNeutralWhileDoorsAreOpen) {
    auto cab = atstest::startedCab<TypeParam>(serviceBrake, 0, 0);
    cab.reverser(1);
    EXPECT_EQ(cab.frame(0.0f).handles.reverser, 0) << "doors count as open until the first DoorClose";
    cab.doorsClose();
    EXPECT_EQ(cab.frame(0.0f).handles.reverser, 1);
    cab.doorsOpen();
    cab.reverser(-1);
    EXPECT_EQ(cab.frame(0.0f).handles.reverser, 0);
    cab.doorsClose();
    EXPECT_EQ(cab.frame(0.0f).handles.reverser, -1) << "the position given while the doors were open";
}

// --- Keys --------------------------------------------------------------------------------------------------------

// Key 0 flips panel slot 8 and changes nothing else: pressed twice, the whole state is as before.
TEST(Keys, KeyZeroTogglesSlot8AndNothingElse) {
    auto cab = startedCab<CoreOnly>();
    cab.frame(0.0f);
    const AtsState before = cab.target.core();
    for (const std::int32_t lamp : {1, 0, 1, 0}) {
        cab.key(0);
        const Frame f = cab.frame(0.0f);
        EXPECT_EQ(f.panel[keyZeroLamp], lamp);
        if (lamp == 0) {
            EXPECT_EQ(static_cast<const AtsState&>(cab.target.core()), before);
        }
    }
}

TEST(Keys, OtherKeysAndKeyUpChangeNothing) {
    auto cab = startedCab<CoreOnly>();
    cab.power(0);
    cab.frame(20.0f, 1000, 50.0);
    const AtsState before = cab.target.core();
    for (const std::int32_t k : {1, 2, 3, 6, 7, 10, -1, 256, 260, int32Min}) {
        cab.key(k);
        EXPECT_EQ(static_cast<const AtsState&>(cab.target.core()), before) << "KeyDown " << k;
    }
    for (const std::int32_t k : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
        cab.releaseKey(k);
        EXPECT_EQ(static_cast<const AtsState&>(cab.target.core()), before) << "KeyUp " << k;
    }
}

// --- Restricted running ------------------------------------------------------------------------------------------

TYPED_TEST(AtsTest, KeyFourSetsSixteenAndItsLamp) {
    auto cab = startedCab<TypeParam>();
    cab.beacon(1, 3, 0);  // speed code 76: lamp 3
    cab.frame(30.0f, 5000);
    cab.key(4);
    Frame f = cab.frame(15.0f, 5100);
    EXPECT_EQ(speedLamps(f), (std::array<std::int32_t, 6>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(f.handles.brake, 0);
    EXPECT_EQ(cab.frame(16.0f, 5200).handles.brake, emergencyBrake);
}

TYPED_TEST(AtsTest, SpeedCodesIgnoredForThirtySeconds) {
    auto cab = startedCab<TypeParam>();
    cab.frame(10.0f, 20000);
    cab.key(4);
    cab.frame(10.0f, 50000);  // exactly 30 s later: still restricted
    cab.beacon(1, 4, 0);
    Frame f = cab.frame(16.0f, 50000);
    EXPECT_EQ(f.handles.brake, emergencyBrake);
    EXPECT_EQ(f.panel[restrictedLamp], 1);
    EXPECT_EQ(f.panel[speedLamp117], 0);

    cab.frame(10.0f, 50001);  // the first frame after: restricted running ends, the limit stays
    EXPECT_EQ(cab.frame(20.0f, 50100).handles.brake, emergencyBrake);

    cab.beacon(1, 3, 0);
    f = cab.frame(20.0f, 50200);
    EXPECT_EQ(f.handles.brake, 0);
    EXPECT_EQ(speedLamps(f), (std::array<std::int32_t, 6>{0, 0, 0, 1, 0, 0}));
    expectLimit(cab, 76, 50300);
}

// When restricted running ends, seen by a speed code 117 with the train at 20 km/h: while restricted it is ignored
// and the train brakes; after the end it acts. Key 4 is pressed after a frame at each of `keyFourAt`; each speed code
// comes after a frame at its time.
struct RestrictedEndCase {
    const char* name;
    std::vector<std::int32_t> keyFourAt;
    std::vector<std::pair<std::int32_t, bool>> speedCodes;  // time, still restricted
};

const RestrictedEndCase restrictedEndCases[] = {
    // Key 4 at 0 s and again at 20 s: restricted until 50 s.
    {"KeyFourAgainStartsTheThirtySecondsAgain", {0, 20000}, {{40000, true}, {50001, false}}},
    // No wrap into the past.
    {"NearTheClocksEndRestrictedRunningLastsAtLeastThirtySeconds", {int32Max - 10}, {{int32Max, true}}},
};

TYPED_TEST(AtsTest, RestrictedRunningEndsThirtySecondsAfterTheLastKeyFour) {
    for (const RestrictedEndCase& c : restrictedEndCases) {
        SCOPED_TRACE(c.name);
        auto cab = startedCab<TypeParam>();
        for (const std::int32_t time : c.keyFourAt) {
            cab.frame(10.0f, time);
            cab.key(4);
        }
        for (const auto& [time, restricted] : c.speedCodes) {
            cab.frame(10.0f, time);
            cab.beacon(1, 4, 0);
            EXPECT_EQ(cab.frame(20.0f, time).handles.brake, restricted ? emergencyBrake : 0)
                << (restricted ? "still restricted at " : "ended at ") << time << " ms";
        }
    }
}

// Two runs in one loaded library: restricted running of the first run ends with Initialize, so a speed code of the
// second run acts at once.
TYPED_TEST(AtsTest, InitializeEndsRestrictedRunning) {
    auto cab = startedCab<TypeParam>();
    cab.frame(10.0f, 20000);
    cab.key(4);
    cab.frame(10.0f, 20100);
    cab.initialize(0);
    cab.frame(0.0f, 0);  // the second run's clock starts again
    cab.beacon(1, 1, 0);  // speed code 26
    const Frame f = cab.frame(50.0f, 100);
    EXPECT_EQ(f.handles.brake, serviceBrake);
    EXPECT_EQ(f.panel[speedLamp26], 1);
    EXPECT_EQ(f.panel[restrictedLamp], 0);
}

// --- Start of a run and load -------------------------------------------------------------------------------------

TYPED_TEST(AtsTest, BeforeTheFirstInitializeTheTrainIsHeld) {
    Cab<TypeParam> cab;
    cab.load();
    cab.vehicleSpec(serviceBrake, 0);
    const Frame f = cab.frame(0.0f);
    // The limit is 0 until the first Initialize, so the train is held: slots 7 and 9 lit.
    for (std::size_t slot = 0; slot <= 32; ++slot) {
        EXPECT_EQ(f.panel[slot], slot == emergencyLamp || slot == atsBrakeLamp ? 1 : 0) << "panel slot " << slot;
        EXPECT_EQ(f.sound[slot], 0) << "sound slot " << slot << ": zero since load";
    }
    EXPECT_EQ(f.handles.brake, emergencyBrake);
}

TYPED_TEST(AtsTest, InitializeSetsItsSlotsAndStopsEverySound) {
    Cab<TypeParam> cab;
    cab.load();
    cab.vehicleSpec(serviceBrake, 0);
    cab.frame(0.0f);
    cab.initialize(0);
    const Frame f = cab.frame(0.0f);
    for (std::size_t slot = 0; slot <= 32; ++slot) {
        EXPECT_EQ(f.sound[slot], SoundStop) << "sound slot " << slot;
        const std::int32_t lit = slot == speedLamp117                             ? 1
                                 : slot == twoDigitTens || slot == twoDigitUnits ? 11
                                 : slot == stationMark                           ? 1
                                 : slot == mainField                             ? 65
                                                                                 : 0;
        EXPECT_EQ(f.panel[slot], lit) << "panel slot " << slot;
    }
}

// Slots that carry no indicator or sound stay dark and silent while the train runs.
TYPED_TEST(AtsTest, UnnamedSlotsStayDarkAndSilent) {
    auto cab = startedCab<TypeParam>();
    for (std::int32_t time = 100; time <= 500; time += 100) {
        const Frame f = cab.frame(50.0f, time, time / 10.0);
        for (std::size_t slot = 0; slot <= 32; ++slot) {
            if (slot == closingChime) continue;  // the door-closing chime (station code high 0)
            EXPECT_EQ(f.sound[slot], SoundStop) << "sound slot " << slot;
        }
        for (const std::size_t dark : {6u, 12u, 18u, 22u, 23u, 24u, 30u, 31u, 32u}) {
            EXPECT_EQ(f.panel[dark], 0) << "panel slot " << dark;
        }
    }
}

TEST(StartOfRun, EveryStartModeActsAlike) {
    for (const std::int32_t mode : {1, 2, 3, -1, int32Max}) {
        Cab<CoreOnly> reference;
        Cab<CoreOnly> other;
        reference.initialize(0);
        other.initialize(mode);
        EXPECT_EQ(static_cast<const AtsState&>(other.target.core()),
                  static_cast<const AtsState&>(reference.target.core()))
            << mode;
    }
}

// A second Initialize keeps the handles, the doors, slot 8 and the speed-code lamps, lights lamp 4 and sets 117.
TYPED_TEST(AtsTest, SecondInitializeKeepsWhatARunCarriesOver) {
    const struct { const char* what; std::int32_t signal; std::size_t lamp; } lamps[] = {
        {"speed code 0", 0, speedLamp0}, {"speed code 46", 2, speedLamp46}, {"key 4", -1, restrictedLamp}};
    for (const auto& l : lamps) {
        SCOPED_TRACE(l.what);
        auto cab = startedCab<TypeParam>();
        cab.brake(3);
        cab.power(2);
        cab.reverser(1);
        cab.key(0);
        if (l.signal < 0) {
            cab.key(4);
        } else {
            cab.beacon(1, l.signal, 0);
        }
        cab.frame(30.0f, 1000, 200.0);

        cab.initialize(0);
        const Frame f = cab.frame(50.0f, 1100, 210.0);
        std::array<std::int32_t, 6> expected{};
        expected[l.lamp] = 1;
        expected[speedLamp117] = 1;
        EXPECT_EQ(speedLamps(f), expected);
        EXPECT_EQ(f.handles.brake, 3) << "limit 117";
        EXPECT_EQ(f.handles.power, 2);
        EXPECT_EQ(f.handles.reverser, 1) << "doors closed";
        EXPECT_EQ(f.panel[keyZeroLamp], 1);
    }
}

// Load clears panel slots 1 to 32 and leaves slot 0: a second Load in the middle of a run, after beacons, keys and
// a door opening lit them.
TYPED_TEST(AtsTest, LoadClearsPanelSlotsOneToThirtyTwo) {
    auto cab = startedCab<TypeParam>();
    cab.beacon(1, 0, 0);       // lamp 0
    cab.key(0);                // slot 8
    cab.beacon(3, 0, 70707);   // station codes, equal groups
    cab.beacon(4, 0, 42);      // slots 20 and 21
    cab.beacon(5, 0, 3);       // door display code
    cab.beacon(6, 0, 1235);    // slots 14 to 17
    cab.doorsOpen();           // slots 11, 19, 25 to 29
    const Frame lit = cab.frame(-1.0f);
    for (const std::size_t slot : {0u, 8u, 11u, 14u, 15u, 16u, 17u, 19u, 20u, 21u, 25u, 26u, 27u, 28u, 29u}) {
        ASSERT_NE(lit.panel[slot], 0) << "panel slot " << slot;
    }
    cab.load();
    const Frame f = cab.frame(-1.0f);
    EXPECT_EQ(f.panel[0], 1);
    for (std::size_t slot = 1; slot <= 32; ++slot) EXPECT_EQ(f.panel[slot], 0) << "panel slot " << slot;
}

// --- One-shot sounds ---------------------------------------------------------------------------------------------

// The arming chime (a type-7 beacon) and the door-closing chime (station code high 0): SoundOnce in one frame,
// SoundContinue from then on.
TYPED_TEST(AtsTest, OneShotSoundsReachTheHostInExactlyOneFrame) {
    for (const std::size_t slot : {armedChime, closingChime}) {
        SCOPED_TRACE(testing::Message() << "sound slot " << slot);
        auto cab = atstest::startedCab<TypeParam>(serviceBrake);
        cab.frame(0.0f, 0);
        if (slot == armedChime) {
            cab.beacon(7, 0, 0);
        } else {
            cab.doorsClose();
        }
        EXPECT_EQ(cab.frame(0.0f, 100).sound[slot], SoundOnce);
        for (const std::int32_t time : {200, 300, 400}) EXPECT_EQ(cab.frame(0.0f, time).sound[slot], SoundContinue);
    }
}

// A state no call reaches (slot 1 only ever holds SoundLoop or SoundStop): only the two chimes are settled.
TEST(OneShotSound, OtherSlotsKeepTheirCommand) {
    auto cab = startedCab<CoreOnly>();
    cab.target.core().soundState[warningSound] = SoundOnce;
    cab.frame(0.0f, 0);
    EXPECT_EQ(cab.frame(0.0f, 100).sound[warningSound], SoundOnce);
}

}  // namespace
}  // namespace vantel::test

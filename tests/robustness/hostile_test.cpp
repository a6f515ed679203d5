// Hostile host input, one table per plug-in, through the exported entry points of fresh copies of the built
// libraries: speeds that are no ordinary number, every integer argument and record field at the ends of 32 bits,
// degenerate brake notch counts, beacon types beyond a byte, calls out of the usual order. Each case states the
// outputs of its last frame as the plug-in's page documents them, and its whole sequence must also keep every
// invariant of the fuzz checker (fuzz/checker.hpp). docs/robustness.md lists the choices behind the expectations.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/rules.hpp"
#include "tests/robustness/plugin_runner.hpp"

namespace {

// Plays scripted call sequences on built plug-ins, compares chosen outputs of the last Elapse,
// then runs the same calls through the invariant check. A row is text: a shared prefix such as
// `start` is joined with the calls of the case, parsed once, and played on freshly loaded copies,
// so that one case does not inherit the state of another. The tables are built at program start
// from those strings, in order of definition, so a prefix must stay defined above the table that
// uses it. A last test takes its sequences from script files and asks only for the invariants.
constexpr std::int32_t int32Min = INT32_MIN;
// Several expectations come from the rule that emergency is one notch above the service notches: 8
// notches give 9, 0 give 1, -1 gives 0, and INT32_MIN gives int32Min + 1. For INT32_MAX notches
// that sum does not fit in 32 bits, and the cases expect the emergency to be held at int32Max
// instead of wrapping.
constexpr std::int32_t int32Max = INT32_MAX;
// These three are compared with what the last Elapse itself left in the sound array. The runner
// refills the array with `untouched` before each call, so a value written only in an earlier frame
// does not satisfy an expectation.
constexpr std::int32_t stop = -10000;  // SoundStop
constexpr std::int32_t loop = 0;       // SoundLoop
constexpr std::int32_t once = 1;       // SoundOnce

// What the last frame must return; what a case leaves out is not looked at.
struct Expect {
    // Optional because 0 is a real expectation (handle released, power cut). A plain integer could
    // not tell "must be 0" from "not looked at". Designated initializers must follow the order of
    // these fields, so a case names brake, power, reverser, panel and sound in that order.
    std::optional<std::int32_t> brake = std::nullopt;
    std::optional<std::int32_t> power = std::nullopt;
    std::optional<std::int32_t> reverser = std::nullopt;
    // Pairs of slot and expected value, in any order. The slot goes unchecked into a std::array of
    // atsfuzz::arraySlots elements, so it must be below that size.
    std::vector<std::pair<std::size_t, std::int32_t>> panel = {};
    std::vector<std::pair<std::size_t, std::int32_t>> sound = {};
};

// One row of a table. The expectation covers the last Elapse only: calls written after it cannot
// change the compared outputs, though they still go through the invariant check.
struct HostileCase {
    // Becomes the last part of the GoogleTest name, so it must be unique within its table and hold
    // only ASCII letters, digits and underscores.
    const char* name;
    std::string calls;  // a call script in any order, as the fuzz targets' text form
    Expect expect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// HostileCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Names each test after its row instead of its index, for example
// orsadastd/StandardHostile.LastFrame/NanSpeedIsNotMoving. A filter for one case therefore keeps
// working when rows are added or moved.
std::string caseName(const testing::TestParamInfo<HostileCase>& info) { return info.param.name; }

// Plays the sequence first for the exact outputs and then again, from the beginning, for the
// invariants. `path` and `rules` must belong to the same plug-in. The return type has to stay
// void, because ASSERT_TRUE leaves the function with a plain return.
void runCase(const std::string& path, const atsfuzz::Rules& rules, const HostileCase& c) {
    const std::vector<atsfuzz::Call> calls = atsfuzz::parse(c.calls, c.name);
    const std::optional<atstest::LastFrame> frame = atstest::playLastFrame(path, calls);
    // Must be an ASSERT and not an EXPECT: playLastFrame returns an empty optional when the script
    // has no Elapse, and the lines below dereference it.
    ASSERT_TRUE(frame.has_value()) << "the case has no Elapse";
    const Expect& e = c.expect;
    // Tests whether a value was given, not whether it is non-zero, so `.brake = 0` is compared
    // like any other value.
    if (e.brake) {
        EXPECT_EQ(frame->handles.brake, *e.brake) << "brake";
    }
    if (e.power) {
        EXPECT_EQ(frame->handles.power, *e.power) << "power";
    }
    if (e.reverser) {
        EXPECT_EQ(frame->handles.reverser, *e.reverser) << "reverser";
    }
    for (const auto& [slot, value] : e.panel) EXPECT_EQ(frame->panel[slot], value) << "panel slot " << slot;
    for (const auto& [slot, value] : e.sound) EXPECT_EQ(frame->sound[slot], value) << "sound slot " << slot;
    // The check gets a loader and not the copy played above. Trips, switches and handle positions
    // left by the first playing therefore do not reach the second.
    const std::optional<std::string> failure = atsfuzz::check(rules, calls, atstest::freshLoader(path));
    // The streamed operand is evaluated only when the expectation fails, which is just when
    // `failure` holds a text. The dereference is therefore never reached on an empty optional.
    EXPECT_FALSE(failure.has_value()) << *failure;
}

// Load, a train of 10 cars with `brakeNotches` notches, and a run started with `mode`.
std::string startWith(const char* brakeNotches, const char* mode) {
    // The numbers are passed as text so that the ends of 32 bits reach the script exactly as
    // written. startWith("0", "2") gives the lines Load, SetVehicleSpec brakeNotches=0 cars=10 and
    // Initialize 2. The closing newline matters, since callers append their next call directly.
    // The leading std::string is needed because two character pointers cannot be added. Cases that
    // vary the cars write out their own Load and SetVehicleSpec.
    return std::string("Load\nSetVehicleSpec brakeNotches=") + brakeNotches + " cars=10\nInitialize " + mode + "\n";
}

// Load, an 8-notch train of 10 cars, and a run started with mode 0.
const std::string start = startWith("8", "0");

// After the calls of `run`: a stop-aspect trip, then a frame at the given speed, key 4 with the handle at emergency,
// the handle released.
std::string tripAndResetAt(const std::string& run, const char* speed) {
    // `run` must end in a newline and set up 8 notches, because 9 is the emergency position only
    // then. The speed under test is the one in force when key 4 is pressed; the last frame is at 0
    // in each case, so a different result can only come from that earlier speed. The handle is
    // released before the last frame, so a brake of 9 there is the trip still held and not the
    // handle: "-0" expects 0, while "1e-45" and "nan" expect 9.
    return run + "SetBeaconData type=0 signal=0 value=0\nElapse speed=" + speed +
           "\nSetBrake 9\nKeyDown 4\nSetBrake 0\nElapse speed=0";
}

// ---------------------------------------------------------------------------------------------------- orsadastd

const HostileCase standardCases[] = {
    {"NanSpeedIsNotMoving", start + "DoorClose\nElapse speed=nan", {.brake = 4, .panel = {{6, 0}, {2, 0}}}},
    {"NanSpeedPassesEveryLimit",
     start + "Elapse speed=nan\nSetBeaconData type=9 signal=0 value=60\nSetBeaconData type=8 signal=0 value=0\n"
             "SetBeaconData type=1 signal=0 value=1\nElapse speed=0",
     {.brake = 4, .panel = {{2, 0}}}},
    {"NanSpeedStillTripsTheStopAspect", start + "Elapse speed=nan\nSetBeaconData type=0 signal=0 value=0\n"
                                                "Elapse speed=0",
     {.brake = 9, .panel = {{2, 1}}, .sound = {{0, loop}}}},
    {"InfiniteSpeedMovesAndTrips", start + "DoorClose\nElapse speed=inf\nSetBeaconData type=9 signal=0 value=60\n"
                                           "Elapse speed=inf",
     {.brake = 9, .panel = {{6, 1}, {2, 1}}}},
    {"MinusInfinityPassesTypeNine", start + "Elapse speed=-inf\nSetBeaconData type=9 signal=0 value=60\nElapse speed=0",
     {.brake = 4, .panel = {{2, 0}}}},
    {"MinusInfinityTripsTypeEight", start + "Elapse speed=-inf\nSetBeaconData type=8 signal=0 value=1000\n"
                                            "Elapse speed=0",
     {.brake = 9, .panel = {{2, 1}}}},
    {"MinusZeroPassesTypeEightValueZero", start + "Elapse speed=-0\nSetBeaconData type=8 signal=0 value=0\n"
                                                  "Elapse speed=-0",
     {.brake = 4, .panel = {{2, 0}}}},
    {"SubnormalSpeedTripsTypeEightValueZero", start + "Elapse speed=1e-45\nSetBeaconData type=8 signal=0 value=0\n"
                                                      "Elapse speed=0",
     {.brake = 9, .panel = {{2, 1}}}},
    {"HandlesAtTheEndsOf32Bits",
     start + "KeyDown 0\nDoorClose\nSetPower 2147483647\nSetReverser -2147483648\nSetBrake -2147483648\nElapse speed=0",
     {.brake = int32Min, .power = int32Max, .reverser = int32Min}},
    {"ExtremeKeysAndIgnoredArgumentsChangeNothing",
     start + "KeyDown -2147483648\nKeyDown 2147483647\nKeyUp -2147483648\nKeyUp 2147483647\n"
             "HornBlow -2147483648\nSetSignal 2147483647\nElapse speed=0",
     {.brake = 4, .panel = {{0, 1}, {2, 0}, {4, 0}, {7, 0}}}},
    {"ExtremeStartModeStartsLikeModeZero", start + "Initialize 2\nInitialize -2147483648\nElapse speed=0",
     {.brake = 4, .panel = {{0, 1}, {8, 0}}}},
    {"ExtremeTimeAndNanLocationAreNotRead", start + "Elapse speed=0 time=2147483647 location=bits:0x7ff8000000000000",
     {.brake = 4, .panel = {{2, 0}}}},
    {"TypeNineValueNearInt32MaxWrapsAndTrips", start + "SetBeaconData type=9 signal=0 value=2147483647\nElapse speed=0",
     {.brake = 9, .panel = {{2, 1}}}},
    {"TypeNineValueInt32MinTripsAtStandstill", start + "SetBeaconData type=9 signal=0 value=-2147483648\n"
                                                       "Elapse speed=0",
     {.brake = 9}},
    {"TypeEightValueInt32MaxPasses", start + "Elapse speed=100\nSetBeaconData type=8 signal=0 value=2147483647\n"
                                             "Elapse speed=0",
     {.brake = 4}},
    {"TypeEightValueInt32MinTripsAtStandstill", start + "SetBeaconData type=8 signal=0 value=-2147483648\n"
                                                        "Elapse speed=0",
     {.brake = 9}},
    {"CarsInt32MaxIsALongTrain",
     "Load\nSetVehicleSpec brakeNotches=8 cars=2147483647\nInitialize 0\nElapse speed=11\n"
     "SetBeaconData type=3 signal=0 value=0\nElapse speed=0",
     {.brake = 9}},
    {"CarsInt32MinIsAShortTrain",
     "Load\nSetVehicleSpec brakeNotches=8 cars=-2147483648\nInitialize 0\nElapse speed=11\n"
     "SetBeaconData type=3 signal=0 value=0\nElapse speed=0",
     {.brake = 4}},
    {"SignalInt32MinNeverTrips", start + "Elapse speed=100\nSetBeaconData type=0 signal=-2147483648 value=0\n"
                                         "Elapse speed=0",
     {.brake = 4}},
    {"BrakeNotchesZero", startWith("0", "2") + "Elapse speed=0", {.brake = 1}},
    {"BrakeNotchesZeroStartsReleased", startWith("0", "0") + "Elapse speed=0", {.brake = 0}},
    {"BrakeNotchesMinusOneMakesEmergencyZero", startWith("-1", "2") + "Elapse speed=0",
     {.brake = 0, .panel = {{8, 1}}}},
    {"BrakeNotchesInt32MaxHalvesToTheStart", startWith("2147483647", "0") + "Elapse speed=0", {.brake = 1073741823}},
    {"BrakeNotchesInt32MaxHoldsTheEmergencyAtInt32Max", startWith("2147483647", "2") + "Elapse speed=0",
     {.brake = int32Max}},
    {"BrakeNotchesInt32MinHalvesTowardZero", startWith("-2147483648", "0") + "Elapse speed=0", {.brake = -1073741824}},
    {"BrakeNotchesInt32MinEmergencyIsOneAbove", startWith("-2147483648", "2") + "Elapse speed=0",
     {.brake = int32Min + 1}},
    {"BeaconTypesBeyondAByteAreIgnored",
     start + "Elapse speed=100\nSetBeaconData type=256 signal=0 value=0\nSetBeaconData type=-256 signal=0 value=0\n"
             "SetBeaconData type=265 signal=0 value=60\n"
             "SetBeaconData type=-2147483648 signal=0 value=0\nSetBeaconData type=2147483647 signal=0 value=0\n"
             "Elapse speed=100",
     {.brake = 4, .panel = {{2, 0}}}},
    {"InitializeTwiceTheLastModeCounts", start + "Initialize 2\nInitialize 1\nElapse speed=0",
     {.brake = 9, .panel = {{0, 1}, {8, 0}}}},
    {"InitializeTwiceKeepsATrip", start + "SetBeaconData type=0 signal=0 value=0\nInitialize 0\nInitialize 0\n"
                                          "Elapse speed=0",
     {.brake = 9, .panel = {{2, 1}}}},
    {"ElapseBeforeAnyOtherCall", "Elapse speed=0",
     {.brake = 0, .power = 0, .reverser = 0, .panel = {{0, 0}, {3, 1}, {8, 1}}, .sound = {{0, loop}, {1, loop}}}},
    {"ElapseWithoutInitialize", "Load\nSetVehicleSpec brakeNotches=8 cars=10\n"
                                "Elapse speed=0",
     {.brake = 9, .panel = {{0, 0}, {8, 1}}}},
};

// ---------------------------------------------------------------------------------------------------- orsadagov

// Grip held, doors closed, power notch 3, brake handle released.
const std::string governorRunning = start + "KeyDown 0\nDoorClose\nSetPower 3\nSetBrake 0\n";

// Mind the prefix when reading a brake value. After plain `start` the handle already stands at 8,
// so 8 means that nothing intervened; after governorRunning it is released, so the 8 at infinite
// speed is the overspeed brake. The NaN cases for the cut-off need two frames, the first to set
// the state and the second to show that NaN leaves it alone: 110 then NaN keeps power at 0, 100
// then NaN keeps it at 3. Beacon types 265 and -247 are chosen because both would become type 9 if
// cut to a byte (265 - 256 and -247 + 256).
const HostileCase governorCases[] = {
    {"NanSpeedKeepsTheCutOffLatched", governorRunning + "Elapse speed=110\nElapse speed=nan",
     {.brake = 0, .power = 0, .panel = {{1, 0}}}},
    {"NanSpeedKeepsTheCutOffReleased", governorRunning + "Elapse speed=100\nElapse speed=nan", {.power = 3}},
    {"NanSpeedAppliesNoOverspeedBrake", governorRunning + "Elapse speed=nan", {.brake = 0, .panel = {{1, 0}}}},
    {"InfiniteSpeedCutsPowerAndBrakes", governorRunning + "Elapse speed=inf",
     {.brake = 8, .power = 0, .panel = {{1, 1}}}},
    {"MinusInfinityCutsPowerOnly", governorRunning + "Elapse speed=-inf", {.brake = 0, .power = 0, .panel = {{1, 0}}}},
    {"MinusZeroIsStandstillForKeyFour", tripAndResetAt(start, "-0"), {.brake = 0, .panel = {{2, 0}}}},
    {"SubnormalSpeedIsNotStandstill", tripAndResetAt(start, "1e-45"), {.brake = 9, .panel = {{2, 1}}}},
    {"NanSpeedIsNotStandstill", tripAndResetAt(start, "nan"), {.brake = 9, .panel = {{2, 1}}}},
    {"HandlesAtTheEndsOf32Bits",
     start + "KeyDown 0\nDoorClose\nSetPower 2147483647\nSetReverser -2147483648\nSetBrake 2147483647\nElapse speed=0",
     {.brake = int32Max, .power = int32Max, .reverser = int32Min}},
    {"ExtremeKeysAndIgnoredArgumentsChangeNothing",
     start + "KeyDown -2147483648\nKeyDown 2147483647\nKeyUp -2147483648\nHornBlow 2147483647\n"
             "SetSignal -2147483648\nElapse speed=0",
     {.brake = 8, .panel = {{0, 1}, {2, 0}, {7, 0}}}},
    {"ExtremeStartModeStartsLikeModeZero", start + "Initialize 2147483647\nElapse speed=0", {.brake = 8}},
    {"TypeNineValueNearInt32MaxWrapsAndTrips", start + "SetBeaconData type=9 signal=0 value=2147483646\nElapse speed=0",
     {.brake = 9, .panel = {{2, 1}}}},
    {"BrakeNotchesInt32MaxIsTheOverspeedBrake",
     startWith("2147483647", "0") + "SetBrake 0\nElapse speed=117", {.brake = int32Max, .panel = {{1, 1}}}},
    {"BrakeNotchesInt32MaxHoldsTheEmergencyAtInt32Max",
     startWith("2147483647", "0") + "SetBeaconData type=0 signal=0 value=0\nElapse speed=0", {.brake = int32Max}},
    {"BrakeNotchesMinusOneMakesEmergencyZero", startWith("-1", "1") + "Elapse speed=0", {.brake = 0}},
    {"BrakeNotchesInt32MinStartsAtIt", startWith("-2147483648", "0") + "Elapse speed=0", {.brake = int32Min}},
    {"BrakeNotchesZeroOverspeedReleases", startWith("0", "0") + "SetBrake 1\nElapse speed=120",
     {.brake = 0, .panel = {{1, 1}}}},
    {"BeaconTypesBeyondAByteAreIgnored",
     start + "Elapse speed=100\nSetBeaconData type=256 signal=0 value=0\nSetBeaconData type=265 signal=0 value=60\n"
             "SetBeaconData type=-247 signal=0 value=60\n"
             "Elapse speed=100",
     {.brake = 8, .panel = {{2, 0}}}},
    {"InitializeTwiceResetsTheCutOff", governorRunning + "Elapse speed=110\nInitialize 0\nInitialize 0\n"
                                                         "KeyDown 0\nSetPower 3\nSetBrake 0\nElapse speed=107",
     {.power = 3}},
    {"ElapseBeforeAnyOtherCall", "Elapse speed=0",
     {.brake = 0, .power = 0, .panel = {{0, 0}, {1, 0}, {8, 1}}, .sound = {{0, loop}, {1, loop}}}},
    // No Initialize: the governor's base speed is still 0, so with the ATS switched on by key 5 (the handle at
    // 0 equals the emergency position 0 of a library without a vehicle) the overspeed brake acts from 7 km/h, in the
    // frame after one below it too.
    {"GovernorWithoutInitializeBrakesFromSevenKmh", "Load\nKeyDown 5\nElapse speed=6.9\nElapse speed=7",
     {.brake = 0, .panel = {{0, 1}, {1, 1}}}},
};

// -------------------------------------------------------------------------------------------------- orsadafirst

// The ATS switched on (key 5 at the start position, emergency), then the brake handle released.
const std::string firstOn = start + "KeyDown 5\nSetBrake 0\n";

// Here a run starts with the handle at emergency, so without firstOn a brake of 9 proves no trip.
// That is why InitializeTwiceKeepsATripAndSwitchesOff also looks at panel slot 2: after Initialize
// the brake would be 9 anyway, as ExtremeStartModesStartAlike shows. HandlesAtTheEndsOf32Bits
// leaves the brake handle released on purpose, since a handle off 0 cuts the power and would hide
// the extreme notch; the case after it covers that cut with INT32_MIN.
const HostileCase firstCases[] = {
    {"NanSpeedIsNotMoving", firstOn + "DoorClose\nElapse speed=nan",
     {.brake = 0, .panel = {{6, 0}}, .sound = {{2, stop}, {3, once}}}},
    {"InfiniteSpeedMovesAndTrips", firstOn + "DoorClose\nElapse speed=inf\nSetBeaconData type=9 signal=0 value=60\n"
                                             "Elapse speed=inf",
     {.brake = 9, .panel = {{6, 1}, {2, 1}}, .sound = {{2, once}}}},
    {"MinusZeroIsStandstillForKeyFour", tripAndResetAt(firstOn, "-0"), {.brake = 0, .panel = {{2, 0}}}},
    {"NanSpeedIsNotStandstill", tripAndResetAt(firstOn, "nan"), {.brake = 9, .panel = {{2, 1}}}},
    {"SubnormalSpeedIsNotStandstill", tripAndResetAt(firstOn, "1e-45"), {.brake = 9, .panel = {{2, 1}}}},
    // The single-precision square of the smallest speed rounds to 0, which does not exceed 0 x 2.22.
    {"SubnormalSpeedSquaresToZero", firstOn + "Elapse speed=1e-45\nSetBeaconData type=8 signal=0 value=0\n"
                                              "Elapse speed=0",
     {.brake = 0, .panel = {{2, 0}}}},
    {"HandlesAtTheEndsOf32Bits",
     firstOn + "DoorClose\nKeyDown 0\nSetPower 2147483647\nSetReverser -2147483648\nElapse speed=0",
     {.brake = 0, .power = int32Max, .reverser = int32Min}},
    {"BrakeHandleInt32MinCutsPower", firstOn + "DoorClose\nKeyDown 0\nSetPower 3\nSetBrake -2147483648\nElapse speed=0",
     {.brake = int32Min, .power = 0}},
    {"ExtremeKeysAndIgnoredArgumentsChangeNothing",
     firstOn + "KeyDown -2147483648\nKeyDown 2147483647\nKeyUp 2147483647\nHornBlow -2147483648\n"
               "SetSignal 2147483647\nElapse speed=0",
     {.brake = 0, .panel = {{0, 1}, {2, 0}, {4, 0}}, .sound = {{0, once}}}},
    {"TypeNineValueNearInt32MaxWrapsAndTrips", firstOn + "SetBeaconData type=9 signal=0 value=2147483647\n"
                                                         "Elapse speed=0",
     {.brake = 9, .panel = {{2, 1}}}},
    {"BrakeNotchesInt32MaxHoldsTheEmergencyAtInt32Max", startWith("2147483647", "0") + "Elapse speed=0",
     {.brake = int32Max, .panel = {{8, 1}}}},
    {"BrakeNotchesMinusOneMakesEmergencyZero", startWith("-1", "0") + "Elapse speed=0",
     {.brake = 0, .panel = {{8, 1}}}},
    {"BrakeNotchesInt32MinEmergencyIsOneAbove", startWith("-2147483648", "0") + "Elapse speed=0",
     {.brake = int32Min + 1}},
    {"ExtremeStartModesStartAlike", firstOn + "Initialize -2147483648\nInitialize 2147483647\nElapse speed=0",
     {.brake = 9, .panel = {{0, 0}, {8, 1}}, .sound = {{0, stop}}}},
    {"CarsInt32MaxIsALongTrain",
     "Load\nSetVehicleSpec brakeNotches=8 cars=2147483647\nInitialize 0\nKeyDown 5\nSetBrake 0\nElapse speed=11\n"
     "SetBeaconData type=3 signal=0 value=0\n"
     "Elapse speed=0",
     {.brake = 9, .panel = {{2, 1}}}},
    // With no service notch the released handle is the full service position: it acknowledges the deadman alarm
    // at once, and the deadman brake it demands is notch 0.
    {"BrakeNotchesZeroDeadmanBrakeIsNotchZero",
     startWith("0", "0") + "KeyDown 5\nSetBrake 0\nSetReverser 1\nDoorClose\nElapse speed=0",
     {.brake = 0, .panel = {{1, 1}, {5, 0}}, .sound = {{0, stop}}}},
    {"BeaconTypesBeyondAByteAreIgnored",
     firstOn + "Elapse speed=100\nSetBeaconData type=256 signal=0 value=0\nSetBeaconData type=265 signal=0 value=60\n"
               "SetBeaconData type=-2147483648 signal=0 value=0\n"
               "Elapse speed=100",
     {.brake = 0, .panel = {{2, 0}}}},
    {"InitializeTwiceKeepsATripAndSwitchesOff",
     firstOn + "SetBeaconData type=0 signal=0 value=0\nInitialize 0\nInitialize 7\nElapse speed=0",
     {.brake = 9, .panel = {{0, 0}, {2, 1}, {8, 1}}, .sound = {{0, stop}}}},
    {"ElapseBeforeAnyOtherCall", "Elapse speed=0",
     {.brake = 0, .power = 0, .panel = {{0, 0}, {8, 1}}, .sound = {{0, loop}, {2, loop}, {3, once}, {9, loop}}}},
    {"ElapseWithoutInitialize", "Load\nSetVehicleSpec brakeNotches=8 cars=10\nKeyDown 5\nElapse speed=0",
     {.brake = 9, .panel = {{0, 0}}}},
};

// ---------------------------------------------------------------------------------------------------------- Ats

const std::string atsStart = start + "DoorClose\n";

// Some rows set the handle to 3 with 0 or -1 notches: the expected 0 then has to come from the
// plug-in, where a released handle would give 0 by itself. Digit values follow C++ division, which
// truncates toward zero and keeps the sign in the remainder: -2147483648 splits into -2147483, -6,
// -4 and -8, and 2147483647 into 47, 36 and the undivided rest 214748. The clock rows go past 32
// bits: from time -2147483648 to 0 is 2147483648, one more than int32Max, and 1000 + 2147483647
// does not fit either.
const HostileCase atsCases[] = {
    {"NanSpeedBrakes", atsStart + "Elapse speed=nan", {.brake = 8, .panel = {{7, 0}, {9, 1}}}},
    {"InfiniteSpeedBrakes", atsStart + "Elapse speed=inf", {.brake = 8, .panel = {{9, 1}}}},
    {"MinusInfinityReleases", atsStart + "Elapse speed=-inf", {.brake = 0, .panel = {{9, 0}}}},
    {"MinusZeroIsAtLimitZero", atsStart + "SetBeaconData type=1 signal=0 value=0\nElapse speed=-0",
     {.brake = 9, .panel = {{0, 1}, {7, 1}, {9, 1}}}},
    {"SubnormalSpeedIsAtLimitZero", atsStart + "SetBeaconData type=1 signal=0 value=0\n"
                                               "Elapse speed=1e-45",
     {.brake = 9}},
    {"NegativeSubnormalSpeedIsBelowLimitZero", atsStart + "SetBeaconData type=1 signal=0 value=0\nElapse speed=-1e-45",
     {.brake = 0, .panel = {{9, 0}}}},
    {"HandlesAtTheEndsOf32Bits",
     atsStart + "SetPower 2147483647\nSetReverser -2147483648\nSetBrake -2147483648\nElapse speed=0",
     {.brake = int32Min, .power = int32Max, .reverser = int32Min}},
    {"PowerInt32MinAllowsTheNotchFiveSwitch", atsStart + "SetPower -2147483648\nKeyDown 5\nSetPower 4\nElapse speed=0",
     {.power = 5}},
    {"ExtremeKeysAndIgnoredArgumentsChangeNothing",
     atsStart + "KeyDown -2147483648\nKeyDown 2147483647\nKeyUp 4\nHornBlow -2147483648\nSetSignal 2147483647\n"
                "MasconKeyLoc -2147483648\nCabSelectSWChanged 2147483647\nElapse speed=0",
     {.brake = 0, .panel = {{4, 1}, {5, 0}, {8, 0}}}},
    {"ExtremeStartModeActsLikeAnyOther", start + "Initialize -2147483648\nElapse speed=0",
     {.brake = 0, .panel = {{4, 1}, {29, 65}}}},
    {"BrakeNotchesInt32MaxHoldsTheEmergency",
     startWith("2147483647", "0") + "SetBeaconData type=1 signal=0 value=0\nElapse speed=0",
     {.brake = int32Max, .panel = {{7, 1}}}},
    {"BrakeNotchesInt32MaxServiceIsOneBelow",
     startWith("2147483647", "0") + "SetBeaconData type=1 signal=1 value=0\nElapse speed=30",
     {.brake = int32Max - 1, .panel = {{7, 0}, {9, 1}}}},
    {"BrakeNotchesMinusOneMakesEmergencyZero", startWith("-1", "0") + "SetBeaconData type=1 signal=0 value=0\n"
                                                                      "SetBrake 3\nElapse speed=0",
     {.brake = 0, .panel = {{7, 1}}}},
    {"BrakeNotchesInt32MinEmergencyIsOneAbove",
     startWith("-2147483648", "0") + "SetBeaconData type=1 signal=0 value=0\nElapse speed=0",
     {.brake = int32Min + 1, .panel = {{7, 1}}}},
    {"SpeedCodeSignalInt32MinDarkensTheLamps", atsStart + "SetBeaconData type=1 signal=-2147483648 value=0\n"
                                                          "Elapse speed=0",
     {.brake = 0, .panel = {{0, 0}, {4, 0}, {5, 0}}}},
    {"RestrictedRunningFromTimeInt32MinEndsAtTimeZero",
     atsStart + "Elapse speed=0 time=-2147483648\nKeyDown 4\nElapse speed=0 time=0\n"
                "SetBeaconData type=1 signal=4 value=0\nElapse speed=0",
     {.brake = 0, .panel = {{4, 1}, {5, 0}}}},
    {"BrakeNotchesZeroServiceIsNotchZero", startWith("0", "0") + "SetBeaconData type=1 signal=2 value=0\n"
                                                                 "SetBrake 3\nElapse speed=50",
     {.brake = 0, .panel = {{9, 1}}}},
    {"BeaconTypesBeyondAByteAreIgnored",
     atsStart + "SetBeaconData type=257 signal=0 value=0\nSetBeaconData type=-255 signal=0 value=0\n"
                "SetBeaconData type=2147483647 signal=0 value=0\n"
                "SetBeaconData type=-2147483648 signal=0 value=0\nElapse speed=0",
     {.brake = 0, .panel = {{0, 0}, {4, 1}}}},
    {"TwoDigitValueInt32Min", atsStart + "SetBeaconData type=4 signal=0 value=-2147483648\nElapse speed=0",
     {.panel = {{20, 10}, {21, -8}}}},
    {"FourDigitNumberInt32Min", atsStart + "SetBeaconData type=6 signal=0 value=-2147483648\nElapse speed=0",
     {.panel = {{14, -2147483}, {15, -6}, {16, -4}, {17, -8}}}},
    {"StationCodesInt32Max", start + "SetBeaconData type=3 signal=0 value=2147483647\nDoorOpen\nDoorClose\n"
                                     "Elapse speed=0",
     {.panel = {{25, 47}, {26, 36}, {27, 214748}}, .sound = {{7, stop}}}},
    {"TimedCheckOverANanDistanceHoldsTheTrain",
     atsStart + "Elapse speed=0 time=1000\nSetBeaconData type=0 signal=0 value=2000\n"
                "Elapse speed=0 time=1100 location=nan\nSetBeaconData type=0 signal=0 value=0\n"
                "Elapse speed=0 time=1200 location=0",
     {.brake = 9, .panel = {{7, 1}}}},
    {"TimedCheckDeadlineBeyondTheClockTrips",
     atsStart + "Elapse speed=0 time=1000\nSetBeaconData type=0 signal=0 value=2147483647\n"
                "Elapse speed=0 time=2000000000 location=50\nSetBeaconData type=0 signal=0 value=0\n"
                "Elapse speed=90",
     {.brake = 8, .panel = {{9, 1}}}},
    {"RestrictedRunningAtTheEndOfTheClockNeverEnds",
     atsStart + "Elapse speed=0 time=2147483647\nKeyDown 4\nElapse speed=0\nSetBeaconData type=1 signal=4 value=0\n"
                "Elapse speed=16",
     {.brake = 9, .panel = {{5, 1}, {4, 0}}}},
    {"PatternWithANanLocationNeverBrakes",
     atsStart + "SetBeaconData type=2 signal=0 value=500\nDoorOpen\nDoorClose\nElapse speed=50\n"
                "SetBeaconData type=7 signal=0 value=0\n"
                "Elapse speed=50 time=100 location=nan\nElapse speed=50 time=200 location=inf\n"
                "Elapse speed=50 time=300 location=-inf",
     {.brake = 0}},
    {"InitializeTwiceKeepsTheSpeedCodeLamps", atsStart + "SetBeaconData type=1 signal=0 value=0\nInitialize 0\n"
                                                         "Initialize 0\n"
                                                         "Elapse speed=0",
     {.brake = 0, .panel = {{0, 1}, {4, 1}}}},
    {"ElapseBeforeAnyOtherCall", "Elapse speed=0",
     {.brake = 0, .power = 0, .reverser = 0, .panel = {{7, 1}, {9, 1}, {4, 0}}, .sound = {{0, loop}, {32, loop}}}},
    {"ElapseWithoutInitialize", "Load\nSetVehicleSpec brakeNotches=8 cars=10\n"
                                "Elapse speed=0",
     {.brake = 9, .panel = {{7, 1}}}},
};

// Four empty types and not one, because GoogleTest joins tables and test bodies by suite. With a
// shared class each table would run against each plug-in's body, although the expected values
// differ: after the same start, mode 0 with 8 notches, the brake is 4, 8, 9 or 0 depending on the
// plug-in.
class StandardHostile : public testing::TestWithParam<HostileCase> {};
class GovernorHostile : public testing::TestWithParam<HostileCase> {};
class FirstHostile : public testing::TestWithParam<HostileCase> {};
class AtsHostile : public testing::TestWithParam<HostileCase> {};

// The library path, the rules and the table instantiated for the suite below must all name the
// same plug-in. Nothing in the types enforces this, as the paths are plain strings and the tables
// share one row type.
TEST_P(StandardHostile, LastFrame) { runCase(PLUGIN_orsadastd, atsfuzz::orsadastdRules, GetParam()); }
TEST_P(GovernorHostile, LastFrame) { runCase(PLUGIN_orsadagov, atsfuzz::orsadagovRules, GetParam()); }
TEST_P(FirstHostile, LastFrame) { runCase(PLUGIN_orsadafirst, atsfuzz::orsadafirstRules, GetParam()); }
TEST_P(AtsHostile, LastFrame) { runCase(PLUGIN_Ats, atsfuzz::atsRules, GetParam()); }

// A suite without such a line runs none of its cases. The first argument is only a prefix of the
// test name, while the second selects the body that receives the rows.
INSTANTIATE_TEST_SUITE_P(orsadastd, StandardHostile, testing::ValuesIn(standardCases), caseName);
INSTANTIATE_TEST_SUITE_P(orsadagov, GovernorHostile, testing::ValuesIn(governorCases), caseName);
INSTANTIATE_TEST_SUITE_P(orsadafirst, FirstHostile, testing::ValuesIn(firstCases), caseName);
INSTANTIATE_TEST_SUITE_P(Ats, AtsHostile, testing::ValuesIn(atsCases), caseName);

// The fuzz targets' hand-written hostile seeds and every regression case, on fresh copies of every plug-in.
TEST(SequenceFiles, KeepEveryInvariantOnEveryPlugin) {
    // A new plug-in needs an entry here as well as its own table and suite; otherwise the script
    // files are not played on it. The rules are held by pointer, so they are not copied.
    const std::pair<const char*, const atsfuzz::Rules*> plugins[] = {
        {PLUGIN_orsadastd, &atsfuzz::orsadastdRules},
        {PLUGIN_orsadagov, &atsfuzz::orsadagovRules},
        {PLUGIN_orsadafirst, &atsfuzz::orsadafirstRules},
        {PLUGIN_Ats, &atsfuzz::atsRules},
    };
    std::vector<std::filesystem::path> files;
    // The iterator throws if the folder cannot be opened, which GoogleTest reports as a failure of
    // this test. The order of the files is unspecified, which does no harm because each sequence
    // starts on a fresh copy.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ATS_FUZZ_DIR)) {
        const std::string parent = entry.path().parent_path().filename().string();
        // Seeds lie directly in a folder called seeds, while regression cases lie one folder
        // deeper: seeds/a.script and regressions/x/a.script are taken, regressions/a.script is
        // not. Scripts in other folders under the same root are passed over.
        const bool inPlace = parent == "seeds" || entry.path().parent_path().parent_path().filename() == "regressions";
        if (entry.path().extension() == ".script" && inPlace) files.push_back(entry.path());
    }
    // Without this, a wrong folder or a changed layout would leave both loops with nothing to do
    // and the test would pass unnoticed.
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& file : files) {
        // Parsed once per file and reused for each plug-in, so all of them get the identical
        // sequence.
        const std::vector<atsfuzz::Call> calls = atsfuzz::parse(atshost::readInputFile(file.string()));
        for (const auto& [path, rules] : plugins) {
            // A script is written for no particular plug-in, so no exact outputs can be expected
            // here. Only the rules differ from one entry to the next. Unlike runCase, this loop
            // does not itself demand an Elapse.
            const std::optional<std::string> failure = atsfuzz::check(*rules, calls, atstest::freshLoader(path));
            // EXPECT lets the remaining pairs of file and plug-in run after a failure. The message
            // names the file but not the library path, so the plug-in has to be told from the
            // failure text or by playing the file again.
            EXPECT_FALSE(failure.has_value()) << file << ": " << *failure;
        }
    }
}

}  // namespace

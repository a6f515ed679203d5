// The fuzz checker against a fake plug-in with one planted fault at a time: every invariant it states must catch
// its fault, and the fault-free fake must pass. Also the call forms: scripts and bytes carry every value exactly.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/calls.hpp"
#include "fuzz/checker.hpp"
#include "interface/arithmetic.hpp"
#include "interface/sound.hpp"
#include "interface/version.hpp"

namespace {

// Each value makes the fake break one rule and otherwise behave as before. LeavesASlot is acted on
// in the slot loop of fakeElapse, AnswersAnotherVersion in fakeVersion and the rest in the switch
// of fakeElapse. A new value needs such a branch and a row in the CheckerFinds table, or nothing
// proves that the checker sees it.
enum class Fault {
    None,
    WritesOutsideItsSlots,
    LeavesASlot,
    WritesNoSoundCommand,
    ReturnsAnUnknownBrake,
    SetsConstantSpeed,
    ReadsAnUnreadField,
    ReadsTheArrays,
    KeepsStateOutsideTheRecord,
    AnswersAnotherVersion,
};

// A fake plug-in: panel slots 0 to 3 and sound slot 0, the driver's brake or the emergency brake.
Fault fault = Fault::None;
// All that the fake may remember between calls. freshFake clears it as a whole, so a member added
// here is reset with the others.
struct FakeState {
    std::int32_t emergencyNotch = 0;
    std::int32_t driverBrake = 0;
    bool tripped = false;
} state;
// KeepsStateOutsideTheRecord needs this counter to stay out of FakeState: if freshFake cleared it,
// two plays would give the same panel and the fault would vanish.
std::int32_t framesSinceStart = 0;  // outside the record: survives a reset

void fakeLoad() {}
std::int32_t fakeVersion() { return fault == Fault::AnswersAnotherVersion ? 131073 : ats::PluginVersion; }
// Eight brake notches put the emergency brake at 9. The addition wraps because a notch count of
// INT32_MAX would overflow a plain signed sum.
void fakeSpec(ATS_VEHICLESPEC spec) { state.emergencyNotch = ats::wrappingAdd(spec.brakeNotches, 1); }
void fakeInt(std::int32_t) {}
void fakeBrake(std::int32_t notch) { state.driverBrake = notch; }
// Key 1 trips the emergency brake and any other key releases it. Initialize does not, since its
// entry in the table does nothing.
void fakeKey(std::int32_t key) { state.tripped = key == 1; }
void fakeBeacon(ATS_BEACONDATA) {}

ATS_HANDLES fakeElapse(ATS_VEHICLESTATE vehicle, std::int32_t* panel, std::int32_t* sound) {
    ++framesSinceStart;
    // With this fault slot 3 is skipped just in frames faster than 50. In the script that is the
    // second frame, at 60, while the frames at 10 and 0 still write it, so a checker that merely
    // asked whether a slot was ever written would miss the fault.
    const bool leaveSlotThree = fault == Fault::LeavesASlot && vehicle.speed > 50.0f;
    for (int slot = 0; slot < (leaveSlotThree ? 3 : 4); ++slot) panel[slot] = 0;
    sound[0] = ats::SoundStop;
    ATS_HANDLES handles{};
    handles.brake = state.tripped ? state.emergencyNotch : state.driverBrake;
    // The correct answer is complete by now, and a fault spoils one value of it.
    switch (fault) {
        case Fault::WritesOutsideItsSlots: panel[40] = 1; break;
        case Fault::WritesNoSoundCommand: sound[0] = 3; break;
        case Fault::ReturnsAnUnknownBrake: handles.brake = ats::wrappingSub(state.emergencyNotch, 1); break;
        case Fault::SetsConstantSpeed: handles.constantSpeed = 1; break;
        // The power then follows an input that the fake should ignore. It shows as a difference
        // between two plays only when they are given different values in this field.
        case Fault::ReadsAnUnreadField: handles.power = vehicle.hostValues[2]; break;
        // Slot 10 is not one of the fake's own, so its content is whatever the caller left there.
        // Slot 1 differs between two plays only if slot 10 is positive in one and not in the
        // other.
        case Fault::ReadsTheArrays: panel[1] = panel[10] > 0 ? 1 : 0; break;
        // In the first play the counter reaches 3 in the last frame. A second play begins at 4, so
        // its first frame already gives 1 where the first play gave 0.
        case Fault::KeepsStateOutsideTheRecord: panel[2] = framesSinceStart > 2 ? 1 : 0; break;
        default: break;
    }
    return handles;
}

// The entries are matched by position, and many share a signature: exchanging fakeBrake or fakeKey
// with a neighbouring fakeInt would still compile, but the driver's brake or the trip key would be
// lost.
const atshost::PluginApi fake{fakeLoad, fakeLoad, fakeVersion, fakeSpec, fakeInt, fakeElapse,
                              fakeInt, fakeBrake, fakeInt, fakeKey, fakeInt, fakeInt, fakeLoad,
                              fakeLoad, fakeInt, fakeBeacon};

// These rules describe the fault-free fake and must change with it: the slots are those fakeElapse
// writes, and emergencyOf repeats the wrapping sum of fakeSpec.
const atsfuzz::Rules fakeRules{
    .name = "fake",
    .panelSlots = atsfuzz::slotRange(0, 3),
    .soundSlots = atsfuzz::slots({0}),
    .panelFlags = true,
    .emergencyOf = [](std::int32_t notches) { return ats::wrappingAdd(notches, 1); },
    .startBrake = [](std::int32_t, const atsfuzz::BrakeModel& m) { return m.driverBrake; },
};

// Every pointer returned leads to the same table and the same global state, so a new call also
// resets a fake obtained earlier. The deleter does nothing because the table is a static object,
// which must not be deleted.
std::shared_ptr<const atshost::PluginApi> freshFake() {
    state = FakeState{};
    return {&fake, [](const atshost::PluginApi*) {}};
}

// Each step serves a fault or the normal path: brake 3 is returned in the first frame, key 1 turns
// it into 9 in the second, speed 60 triggers LeavesASlot, and the third frame takes the counter
// past 2.
const char* const run =
    "Load\nGetPluginVersion\nSetVehicleSpec brakeNotches=8 cars=10\nInitialize 0\nSetBrake 3\nElapse speed=10\n"
    "KeyDown 1\nElapse speed=60 time=50\nElapse speed=0 time=100\n";

struct FaultCase {
    const char* name;
    Fault fault;
    const char* found;  // part of the message the checker gives
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CheckerFinds : public testing::TestWithParam<FaultCase> {
protected:
    // The fault is global, so it is cleared even after a failed assertion; otherwise
    // PassesTheFaultFreeFake could run with a fault still planted.
    void TearDown() override { fault = Fault::None; }
};

TEST_P(CheckerFinds, ThePlantedFault) {
    fault = GetParam().fault;
    // Without this, a count left by an earlier case would already be above 2, both plays would
    // write 1 to slot 2, and KeepsStateOutsideTheRecord would go unnoticed.
    framesSinceStart = 0;
    const std::optional<std::string> failure = atsfuzz::check(fakeRules, atsfuzz::parse(run, "run"), freshFake);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find(GetParam().found), std::string::npos) << *failure;
}

// The "played again" messages belong to faults that show in the comparison of two plays. Brake 8
// is the emergency notch 9 less one, which is neither the driver's 3 nor the emergency brake.
INSTANTIATE_TEST_SUITE_P(
    Faults, CheckerFinds,
    testing::Values(FaultCase{"WritesOutsideItsSlots", Fault::WritesOutsideItsSlots, "panel slot 40 was written"},
                    FaultCase{"LeavesASlot", Fault::LeavesASlot, "panel slot 3 was not written"},
                    FaultCase{"WritesNoSoundCommand", Fault::WritesNoSoundCommand, "not a sound command"},
                    FaultCase{"ReturnsAnUnknownBrake", Fault::ReturnsAnUnknownBrake, "brake 8 is none of driver 3"},
                    FaultCase{"SetsConstantSpeed", Fault::SetsConstantSpeed, "constantSpeed 1"},
                    FaultCase{"ReadsAnUnreadField", Fault::ReadsAnUnreadField, "played again, power"},
                    FaultCase{"ReadsTheArrays", Fault::ReadsTheArrays, "played again, panel slot 1"},
                    FaultCase{"KeepsStateOutsideTheRecord", Fault::KeepsStateOutsideTheRecord,
                              "played again, panel slot 2"},
                    FaultCase{"AnswersAnotherVersion", Fault::AnswersAnotherVersion, "version 131073"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(Checker, PassesTheFaultFreeFake) {
    framesSinceStart = 0;
    const std::optional<std::string> failure = atsfuzz::check(fakeRules, atsfuzz::parse(run, "run"), freshFake);
    // The message is evaluated only when the expectation fails, so an empty optional is not
    // dereferenced here.
    EXPECT_FALSE(failure.has_value()) << *failure;
}

// ------------------------------------------------------------------------------------------------- call forms

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The values are those a conversion easily loses: NaNs with a payload, negative zero, the smallest
// subnormal float, infinities, integer limits, and 117.3, which has no exact binary form.
TEST(CallForms, ScriptsAndBytesCarryEveryValueExactly) {
    // In any order, Load and Dispose included.
    const std::vector<atsfuzz::Call> calls = atsfuzz::parse(
        "Elapse speed=bits:0x7fc00123 time=-2147483648 location=bits:0x7ff8000000000001\n"
        "Elapse speed=-0 time=2147483647 location=-0\n"
        "Elapse speed=1e-45 time=0 location=1e308\n"
        "Elapse speed=inf time=7 location=-inf\n"
        "Elapse speed=117.3 time=50 location=12\n"
        "SetBeaconData type=-2147483648 signal=2147483647 value=-1\n"
        "Initialize 3\n"
        "SetVehicleSpec brakeNotches=126 cars=-7\n"
        "MasconKeyLoc 5\nDoorOpen\nDispose\nLoad\n",
        "calls");
    ASSERT_EQ(calls.size(), 12u);
    // Bit patterns are compared because a NaN equals nothing, itself included, and -0 equals 0.
    EXPECT_EQ(bits(calls[0].state.speed), 0x7fc00123u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(calls[0].state.location), 0x7ff8000000000001u);
    EXPECT_EQ(bits(calls[1].state.speed), 0x80000000u);
    EXPECT_EQ(calls[5].beacon.type, INT32_MIN);
    EXPECT_EQ(calls[10].entry, atshost::Entry::Dispose);

    const std::vector<atsfuzz::Call> bytesBack = atsfuzz::decode(atsfuzz::encode(calls));
    const std::vector<atsfuzz::Call> textBack = atsfuzz::parse(atsfuzz::format(calls), "formatted");
    ASSERT_EQ(bytesBack.size(), calls.size());
    ASSERT_EQ(textBack.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_TRUE(atsfuzz::sameCall(bytesBack[i], calls[i])) << atshost::formatCall(calls[i]);
        EXPECT_TRUE(atsfuzz::sameCall(textBack[i], calls[i])) << atshost::formatCall(calls[i]);
    }
}

// The location advances with the speed: 36 km/h is 10 m/s, so a step of 100 ms adds 1 metre and
// the frames stand at 10, 11 and 12.
TEST(CallForms, AnElapseOfSeveralFramesIsOneCallPerFrame) {
    const std::vector<atsfuzz::Call> calls =
        atsfuzz::parse("Elapse speed=36 time=1000 location=10 frames=3 step=100\nKeyDown 1\n", "frames");
    ASSERT_EQ(calls.size(), 4u);
    for (std::size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(calls[n].entry, atshost::Entry::Elapse);
        EXPECT_EQ(calls[n].frames, 1);
        EXPECT_EQ(calls[n].state.time, 1000 + 100 * static_cast<std::int32_t>(n));
        EXPECT_EQ(calls[n].state.location, 10.0 + static_cast<double>(n));
    }
    // Built by hand, since parse already splits the frames and would not give a call with a count
    // of 3. The trip through bytes must end in the same three calls.
    atsfuzz::Call threeFrames;
    threeFrames.entry = atshost::Entry::Elapse;
    threeFrames.state = calls[0].state;
    threeFrames.frames = 3;
    threeFrames.stepMs = 100;
    const std::vector<atsfuzz::Call> decoded = atsfuzz::decode(atsfuzz::encode(std::span(&threeFrames, 1)));
    ASSERT_EQ(decoded.size(), 3u);
    for (std::size_t n = 0; n < 3; ++n) EXPECT_TRUE(atsfuzz::sameCall(decoded[n], calls[n]));
}

TEST(CallForms, EveryByteStringIsASequence) {
    // 0x7f: entry point 127 modulo 18 = 1, Dispose. 0x85: compact Elapse, location 0x0201 metres, then the input
    // ends: the missing speed and time read as zero.
    const std::vector<std::uint8_t> bytes = {0x7f, 0x85, 0x01, 0x02};
    const std::vector<atsfuzz::Call> calls = atsfuzz::decode(bytes);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].entry, atshost::Entry::Dispose);
    EXPECT_EQ(calls[1].entry, atshost::Entry::Elapse);
    // The low byte comes first: 1 + 2 * 256 = 513, where the other order would give 258.
    EXPECT_EQ(calls[1].state.location, 513.0);
    EXPECT_EQ(calls[1].state.speed, 0.0f);
    EXPECT_EQ(calls[1].state.time, 0);
}

TEST(CallForms, BadLinesNameFileAndLine) {
    // The messages are compared whole. The blank first line of the second case shows that empty
    // lines count, and its key is one above INT32_MAX; the last pattern has 33 bits.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Load\nElapse 0 1\n", "x.script:2: Elapse: unexpected word '0'"},
        {"\nKeyDown 2147483648\n", "x.script:2: key '2147483648' is out of range for a 32-bit integer"},
        {"Brake 3\n", "x.script:1: unknown call 'Brake'"},
        {"Elapse speed=fast\n", "x.script:1: speed 'fast' is not a 32-bit float"},
        {"Elapse speed=bits:0x1ffffffff\n",
         "x.script:1: speed 'bits:0x1ffffffff' is not the bit pattern of a 32-bit float"},
    };
    for (const auto& c : cases) {
        try {
            atsfuzz::parse(c.text, "x.script");
            // Reached when parse accepts the bad line, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace

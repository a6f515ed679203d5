// Hold lines with every comparison operator, through the built atshost and a library that returns and writes what
// the script tells it: a value held with an operator is checked with that operator on its frame and on every later
// one; a hold line that names a value again with another operator replaces it from the next frame on, and the
// frame before it must hold both statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

struct Operator {
    const char* text;
    bool below;
    bool at;
    bool above;
};
constexpr Operator operators[] = {
    {"=", false, true, false},  {"!=", true, false, true}, {"<", true, false, false},
    {"<=", true, true, false},  {">", false, false, true}, {">=", false, true, true},
};
const int offsets[] = {-1, 0, 1};  // below, at, above the value
bool holds(const Operator& op, int offset) { return offset < 0 ? op.below : offset == 0 ? op.at : op.above; }

const std::string head = "SetVehicleSpec brakeNotches=8\nInitialize 0\n";

class HoldOperators : public testing::Test {
protected:
    atstest::Ran run(const std::string& script) const {
        atstest::writeFile(dir_ / "s.script", head + script);
        return atstest::runProgram({{ATSHOST, "run", ECHO_PLUGIN, "s.script"}, dir_.path()}, scratch_);
    }
    atstest::TestFolder dir_{"atshost-hold-operators"};
    atstest::TestFolder scratch_{"atshost-hold-operators-out"};
};

// How a script makes the library give a value: the returned brake, or a panel or sound slot from the next frame on.
struct Target {
    const char* name;
    std::string (*give)(int value);
};
const Target targets[] = {
    {"brake", [](int v) { return fmt::format("SetBrake {}\n", v); }},
    {"panel[4]", [](int v) { return fmt::format("SetBeaconData type=0 signal=4 value={}\n", v); }},
    {"sound[9]", [](int v) { return fmt::format("SetBeaconData type=1 signal=9 value={}\n", v); }},
};

// The hold line holds on its own frame; the value then moves below, to or above it for two frames, which are
// checked with the line's operator.
TEST_F(HoldOperators, CheckEveryLaterFrameWithTheirOperator) {
    const int value = 5;
    for (const Target& target : targets) {
        for (const Operator& op : operators) {
            const int holding = value + (op.at ? 0 : op.below ? -1 : 1);
            for (const int offset : offsets) {
                const int actual = value + offset;
                const std::string item = fmt::format("{}{}{}", target.name, op.text, value);
                SCOPED_TRACE(fmt::format("hold {} with the value then at {}", item, actual));
                const auto ran = run(target.give(holding) + "Elapse time=0\nElapse time=17\nhold " + item + "\n" +
                                     target.give(actual) + "Elapse time=33\nElapse time=50\nElapse time=67\n");
                if (holds(op, offset)) {
                    EXPECT_EQ(ran.exit, 0) << ran.err;
                    EXPECT_EQ(ran.out, "s.script: 5 frames, every expectation held\n");
                } else {
                    EXPECT_EQ(ran.exit, 1);
                    EXPECT_EQ(ran.err,
                              fmt::format("s.script:8: the frame (time 33 ms, location 0 m) differs from the hold "
                                          "lines: expected {}, got {}={}\n"
                                          "s.script: 3 of 5 frames differ from the hold lines\n",
                                          item, target.name, actual));
                }
            }
        }
    }
}

struct Case {
    const char* name;
    std::string script;  // after the head (lines 1 and 2)
    int exit;
    std::string err;
};

// A value that hold lines name with other operators: each statement holds from its frame on until the value is
// named again; lines after one frame all apply to it, however they write the value.
TEST_F(HoldOperators, AValueNamedAgainWithAnotherOperator) {
    const Case cases[] = {
        {"ReplacedFromTheNextFrameOn",
         "SetBrake 5\nElapse time=0\nhold brake>=5\nElapse time=17\nhold brake<=5\nSetBrake 3\nElapse time=33\n", 0,
         ""},
        // The lines after a frame say what it returned: they replace the older statement for that frame too.
        {"ReplacedForTheFrameBeforeIt",
         "SetBrake 5\nElapse time=0\nhold brake>=5\nSetBrake 4\nElapse time=17\nhold brake<=5\nElapse time=33\n", 0,
         ""},
        {"TheOldStatementHoldsUntilThen",
         "SetBrake 5\nElapse time=0\nhold brake>=5\nSetBrake 4\nElapse time=17\nElapse time=33\nhold brake<=5\n"
         "Elapse time=50\n",
         1,
         "s.script:7: the frame (time 17 ms, location 0 m) differs from the hold lines: expected brake>=5, got "
         "brake=4\ns.script: 1 of 4 frames differs from the hold lines\n"},
        {"TheSameValueWithAnotherOperatorAfterOneFrame",
         "SetBrake 5\nElapse time=0\nhold brake!=5\nhold brake=5\nElapse time=17\n", 1,
         "s.script:4: the frame (time 0 ms, location 0 m) differs from the hold lines: expected brake!=5, got "
         "brake=5\ns.script: 1 of 2 frames differs from the hold lines\n"},
        {"AStricterOperatorAfterOneFrame",
         "SetBrake 5\nElapse time=0\nhold brake<=5\nhold brake<5\nElapse time=17\n", 1,
         "s.script:4: the frame (time 0 ms, location 0 m) differs from the hold lines: expected brake<5, got "
         "brake=5\ns.script: 2 of 2 frames differ from the hold lines\n"},
        {"ALooserOperatorAfterOneFrame",
         "SetBrake 5\nElapse time=0\nhold brake<5\nhold brake<=5\nSetBrake 4\nElapse time=17\n", 1,
         "s.script:4: the frame (time 0 ms, location 0 m) differs from the hold lines: expected brake<5, got "
         "brake=5\ns.script: 1 of 2 frames differs from the hold lines\n"},
        {"BothInOneLine", "SetBrake 5\nElapse time=0\nhold brake>=5 brake>5\nElapse time=17\n", 1,
         "s.script:4: the frame (time 0 ms, location 0 m) differs from the hold lines: expected brake>5, got "
         "brake=5\ns.script: 2 of 2 frames differ from the hold lines\n"},
        {"RestatedAsItWas", "SetBrake 5\nElapse time=0\nhold brake>=5\nhold brake>=5\nSetBrake 6\nElapse time=17\n",
         0, ""},
        {"ARangeThenOneSlotOfIt",
         "SetBeaconData type=0 signal=4 value=2\nElapse time=0\nElapse time=17\nhold panel[3..5]!=2\n"
         "hold panel[4]=2\nElapse time=33\n",
         1,
         "s.script:5: the frame (time 17 ms, location 0 m) differs from the hold lines: expected panel[4]!=2, got "
         "panel[4]=2\ns.script: 1 of 3 frames differs from the hold lines\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ran = run(c.script);
        EXPECT_EQ(ran.exit, c.exit) << ran.err;
        EXPECT_EQ(ran.err, c.err);
    }
}

}  // namespace

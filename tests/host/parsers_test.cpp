// The line readers of atshost: call lines, expect lines and drive files into plain data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "host/script/call_script.hpp"
#include "host/plugin/calls.hpp"
#include "host/commands/command_line.hpp"
#include "host/drive/drive.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/script/expectation.hpp"
#include "host/input/text_input.hpp"

namespace {

using atshost::Call;
using atshost::CallContext;
using atshost::Entry;

// The caller's context is passed by reference, so successive lines read with the same one behave
// like lines of one script: what an earlier SetVehicleSpec or Elapse left in it decides how a
// later line is read.
Call parseLine(const std::string& line, CallContext& context) {
    return atshost::parseCall(atshost::splitWords(line), 0, context);
}

TEST(SplitWords, CommentsNamedAndBareWords) {
    // Leading spaces and the tab only separate words, and everything from `#` on is dropped, here
    // with the carriage return at its end, so two words remain.
    const auto words = atshost::splitWords("  KeyDown\tkey=4  # the reset\r");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_FALSE(words[0].named);
    EXPECT_EQ(words[0].value, "KeyDown");
    EXPECT_TRUE(words[1].named);
    EXPECT_EQ(words[1].name, "key");
    EXPECT_EQ(words[1].value, "4");
}

TEST(SplitWords, QuotedValuesHoldSpacesAndHashes) {
    // The `#` inside the quotes belongs to the name, while the one after `dwell=20` starts a
    // comment. That leaves four words: the bare `station` and three named ones.
    const auto words = atshost::splitWords("station at=300 name=\"Central Square #2\" dwell=20 # a comment");
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[2].name, "name");
    EXPECT_EQ(words[2].value, "Central Square #2");
    // `text` keeps the word as it was written, quotes included, whereas `value` has them removed.
    EXPECT_EQ(words[2].text, "name=\"Central Square #2\"");
    EXPECT_EQ(words[3].value, "20");
    // Quotes must enclose the whole value. Refused are a quote that is never closed, one inside
    // the name before `=`, and characters that follow the closing quote.
    EXPECT_THROW(atshost::splitWords("name=\"open"), atshost::ParseFailure);
    EXPECT_THROW(atshost::splitWords("na\"me\"=x"), atshost::ParseFailure);
    EXPECT_THROW(atshost::splitWords("name=\"a\"b"), atshost::ParseFailure);
}

// Text from a file as messages quote it: cut after 60 characters, escaped where it is not printable UTF-8.
TEST(Messages, QuoteAtMostSixtyCharactersEscaped) {
    EXPECT_EQ(atshost::quoted("KeyDwn"), "'KeyDwn'");
    // One character over the limit: the first 60 are kept, and the count in brackets is the length
    // of the whole text, not of the part cut off.
    EXPECT_EQ(atshost::quoted(std::string(61, 'a')), "'" + std::string(60, 'a') + "... (61 bytes)'");
    // The explicit length is needed because the literal begins with a NUL byte; built from the
    // pointer alone, the string would be empty.
    EXPECT_EQ(atshost::quoted(std::string("\0\t\x7f", 3)), "'\\x00\\x09\\x7f'");
    // The literal is split before `e` because a hex escape takes every hex digit that follows it,
    // so `\x9fe` would be read as one oversized escape.
    EXPECT_EQ(atshost::quoted("Gr\xc3\xbc\xc3\x9f" "e"), "'Gr\xc3\xbc\xc3\x9f" "e'");  // UTF-8 kept
    EXPECT_EQ(atshost::quoted("\xc3(\xed\xa0\x80"), "'\\xc3(\\xed\\xa0\\x80'");  // broken and surrogate bytes
    // A line separator, a right-to-left override and a zero-width space: obeyed by a terminal, so escaped.
    EXPECT_EQ(atshost::quoted("a\xe2\x80\xa8" "b\xe2\x80\xae" "c\xe2\x80\x8b" "d"), "'a\\u{2028}b\\u{202e}c\\u{200b}d'");
    // These two share their leading bytes `\xe2\x80` with the three characters escaped above, so
    // the choice has to be made on the whole code point and not on a byte prefix.
    EXPECT_EQ(atshost::quoted("\xe2\x80\x94\xe2\x80\xb0"), "'\xe2\x80\x94\xe2\x80\xb0'");  // a dash and per mille stay
}

struct NumberCase {
    const char* text;
    bool valid;
};

class Int32Numbers : public testing::TestWithParam<NumberCase> {};
// Only acceptance is checked here; the parsed values themselves are not compared.
TEST_P(Int32Numbers, AcceptsExactlyTheInt32Range) {
    const auto& c = GetParam();
    if (c.valid) {
        EXPECT_NO_THROW(atshost::parseInt32(c.text, "n"));
    } else {
        EXPECT_THROW(atshost::parseInt32(c.text, "n"), atshost::ParseFailure);
    }
}
// The two ends of the range pass, and 2147483648, one above the upper end, must fail instead of
// wrapping to a negative number. One leading sign is allowed but not two, and the whole text has
// to be an integer, so `4x`, `1.5` and the empty text fail.
INSTANTIATE_TEST_SUITE_P(Table, Int32Numbers,
                         testing::Values(NumberCase{"0", true}, NumberCase{"-2147483648", true},
                                         NumberCase{"2147483647", true}, NumberCase{"+7", true},
                                         NumberCase{"2147483648", false}, NumberCase{"4x", false},
                                         NumberCase{"", false}, NumberCase{"1.5", false}, NumberCase{"--1", false},
                                         NumberCase{"+-1", false}));

TEST(Float32Numbers, SpecialValuesAndNearestFloat) {
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(atshost::parseFloat32("nan", "s")));
    EXPECT_EQ(atshost::parseFloat32("-inf", "s"), -INFINITY);
    // -0 equals 0 in a comparison, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(atshost::parseFloat32("-0", "s")));
    EXPECT_EQ(atshost::parseFloat32("47.2", "s"), 47.2f);
    // The largest finite float is about 3.4e38. A number beyond it is an error and does not
    // quietly become infinity, which has to be written as such.
    EXPECT_THROW(atshost::parseFloat32("1e39", "s"), atshost::ParseFailure);
}

TEST(Calls, BareAndNamedArgumentsAreTheSame) {
    CallContext context;
    EXPECT_EQ(parseLine("KeyDown 4", context).value, 4);
    EXPECT_EQ(parseLine("KeyDown key=4", context).value, 4);
    EXPECT_EQ(parseLine("SetReverser position=-1", context).value, -1);
    // An argument given twice is refused even when both values agree.
    EXPECT_THROW(parseLine("KeyDown 4 key=4", context), atshost::ParseFailure);
    EXPECT_THROW(parseLine("KeyDown", context), atshost::ParseFailure);
    EXPECT_THROW(parseLine("DoorOpen now", context), atshost::ParseFailure);
}

TEST(Calls, EmergencyAndServiceFollowTheLatestVehicleSpec) {
    CallContext context;
    // Until a SetVehicleSpec has been read, the number of notches is unknown and `emergency` has
    // no value to stand for.
    EXPECT_THROW(parseLine("SetBrake emergency", context), atshost::ParseFailure);
    parseLine("SetVehicleSpec brakeNotches=8 cars=10", context);
    // Emergency is the notch after the last service notch: 8 + 1 = 9 here, and 4 + 1 = 5 after the
    // second spec below. `service` is the last notch itself, 8.
    EXPECT_EQ(parseLine("SetBrake emergency", context).value, 9);
    EXPECT_EQ(parseLine("SetBrake service", context).value, 8);
    parseLine("SetVehicleSpec brakeNotches=4", context);
    EXPECT_EQ(parseLine("SetBrake notch=emergency", context).value, 5);
}

TEST(Calls, ElapseKeepsWhatItLeavesOutAndRepeatsFrames) {
    CallContext context;
    // Eleven frames span ten steps, so the last is at 1000 + 10 * 100 = 2000 ms. At 36 km/h, which
    // is 10 m/s, that second moves the train from 100 m to 110 m. The returned call holds the
    // first frame; the context moves on to the last.
    const Call first = parseLine("Elapse speed=36 time=1000 location=100 frames=11 step=100", context);
    EXPECT_EQ(first.frames, 11);
    EXPECT_EQ(first.state.time, 1000);
    const Call next = parseLine("Elapse", context);
    EXPECT_EQ(next.state.speed, 36.0f);
    EXPECT_EQ(next.state.time, 2000);                // the last of the 11 frames
    EXPECT_DOUBLE_EQ(next.state.location, 110.0);     // 36 km/h for one second
    // `host` is stored beside the beacon's own value and does not replace it. formatCall leaves it
    // out, so the formatted line is shorter than the one read.
    const Call beacon = parseLine("SetBeaconData type=9 signal=0 value=60 host=7", context);
    EXPECT_EQ(beacon.beacon.type, 9);
    EXPECT_EQ(beacon.beacon.value, 60);
    EXPECT_EQ(beacon.beacon.hostValue, 7);
    EXPECT_EQ(atshost::formatCall(beacon), "SetBeaconData type=9 signal=0 value=60");
}

TEST(Expects, RangesOperatorsAndNames) {
    CallContext context;
    // Set directly, this does what reading a SetVehicleSpec line would do, so `brake=emergency`
    // below becomes 9.
    context.brakeNotches = 8;
    const auto items = atshost::parseSlotExpects(
        atshost::splitWords("expect brake=emergency panel[10..255]=untouched sound[0]!=SoundStop power>=2"), 1,
        context);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].value, 9);
    EXPECT_EQ(items[1].first, 10u);
    EXPECT_EQ(items[1].last, 255u);
    EXPECT_EQ(items[1].value, atshost::untouchedSlot);
    EXPECT_EQ(items[2].op, atshost::Compare::NotEqual);
    EXPECT_EQ(items[3].op, atshost::Compare::GreaterEqual);

    std::int32_t panel[256];
    std::int32_t sound[256];
    for (auto& s : panel) s = atshost::untouchedSlot;
    // -10000 is the value that messages print as SoundStop, so `sound[0]!=SoundStop` must fail.
    for (auto& s : sound) s = -10000;
    // One written slot inside 10..255 is enough to break the expectation for the whole range.
    panel[12] = 1;
    const atshost::Observed observed{ATS_HANDLES{9, 2, 1, 0}, panel, sound, 0};
    // Brake 9 and power 2 meet their items, so the message names only the two that failed.
    // Expected items appear as they were written, and for a range the result names the offending
    // slot, 12.
    EXPECT_EQ(atshost::checkSlotExpects(items, observed),
              "expected panel[10..255]=untouched sound[0]!=SoundStop, got panel[12]=1 sound[0]=SoundStop");
}

TEST(Scripts, PluginHeaderAndCallingOrder) {
    const auto script = atshost::parseCallScript(atshost::splitInput(
        "s.script", "plugin Ats\nSetVehicleSpec brakeNotches=8\nInitialize 0\nElapse\nexpect brake=0\n"));
    EXPECT_EQ(script.plugin, "Ats");
    ASSERT_EQ(script.steps.size(), 4u);
    EXPECT_TRUE(script.steps[3].isExpect);
    EXPECT_EQ(script.steps[3].line, 5);
    // Two orders are refused by default: Initialize with no SetVehicleSpec before it, and a
    // `plugin` header that comes after a call.
    EXPECT_THROW(atshost::parseCallScript(atshost::splitInput("s", "Initialize 0\n")), atshost::InputError);
    EXPECT_THROW(atshost::parseCallScript(atshost::splitInput("s", "SetVehicleSpec brakeNotches=8\nplugin Ats\n")),
                 atshost::InputError);
}

TEST(Scripts, AnyOrderTakesHostileSequences) {
    // Frames before Load and Initialize, Initialize before SetVehicleSpec, Dispose and Load in the middle.
    const char* const hostile = "Elapse speed=5\nLoad\nInitialize 0\nSetVehicleSpec brakeNotches=8\nDispose\nLoad\n";
    EXPECT_THROW(atshost::parseCallScript(atshost::splitInput("s", hostile)), atshost::InputError);
    const auto script = atshost::parseCallScript(atshost::splitInput("s", hostile), {.anyOrder = true});
    // Each of the six lines becomes a step in the order written; nothing is sorted, merged or
    // dropped.
    ASSERT_EQ(script.steps.size(), 6u);
    EXPECT_EQ(script.steps[1].call.entry, atshost::Entry::Load);
    EXPECT_EQ(script.steps[2].call.entry, atshost::Entry::Initialize);
    EXPECT_EQ(script.steps[4].call.entry, atshost::Entry::Dispose);
    // The lines themselves are read as strictly as ever.
    EXPECT_THROW(atshost::parseCallScript(atshost::splitInput("s", "Load\nSetBrake emergency\n"), {.anyOrder = true}),
                 atshost::InputError);
}

TEST(Drives, SortsTheLineAndReadsCallsWithTheTrain) {
    const auto drive = atshost::parseDrive(atshost::splitInput("d.drive",
                                                               "step 1/50\n"
                                                               "train brakeNotches=4 deceleration=1,2,3,4\n"
                                                               "line length=900\n"
                                                               "beacon at=700 type=1 signal=0 value=0\n"
                                                               "beacon at=200 type=9 signal=0 value=60\n"
                                                               "station at=800 dwell=10 name=End\n"
                                                               "target at=0 speed=50\n"
                                                               "at location=100 SetBrake emergency\n"
                                                               "reset KeyDown 4\n"
                                                               "expect trips=1 distance>=899 end=line\n"
                                                               "plot panel=13 name=pattern\n"));
    EXPECT_DOUBLE_EQ(drive.step, 0.02);
    // The beacon at 200 m is written after the one at 700 m but must come first in the drive.
    ASSERT_EQ(drive.beacons.size(), 2u);
    EXPECT_EQ(drive.beacons[0].data.type, 9);
    ASSERT_EQ(drive.timedCalls.size(), 1u);
    EXPECT_TRUE(drive.timedCalls[0].byLocation);
    // `emergency` inside an `at` line uses the notches of the `train` line: 4 + 1 = 5.
    EXPECT_EQ(drive.timedCalls[0].call.value, 5);
    ASSERT_EQ(drive.resetCalls.size(), 1u);
    EXPECT_EQ(drive.resetCalls[0].entry, Entry::KeyDown);
    // One expect line holds several items, kept in the order written, so index 1 is
    // `distance>=899`.
    ASSERT_EQ(drive.expects.size(), 3u);
    EXPECT_EQ(drive.expects[1].op, atshost::Compare::GreaterEqual);
    ASSERT_EQ(drive.lamps.size(), 1u);
    EXPECT_EQ(drive.lamps[0].slot, 13u);
}

// A drive's expect items are checked against the summary as it prints it: the printed value holds for `=` (the
// speed of 80.5412 km/h prints as 80.54), and a failure shows a value that differs from the expected one.
TEST(DriveExpects, CheckedAsTheSummaryPrintsThem) {
    // The values are chosen so that rounding matters: 4199.96 prints as 4200.0 and 317.149999 as
    // 317.15.
    atshost::DriveSummary summary;
    summary.topSpeed = 80.5412;
    summary.atsBrakeTime = 17.2333333;
    summary.distance = 4199.96;
    summary.time = 317.149999;
    summary.trips = 1;
    // Comparisons use the rounded value. `topSpeed<=80.54` holds although 80.5412 is larger, and
    // `distance<4200` fails although 4199.96 is smaller. The expected side is read as a number, so
    // 4200 and 4200.0 are the same.
    const struct {
        const char* items;
        std::string failure;  // "" when every item holds
    } cases[] = {
        {"topSpeed=80.54 atsBrakeTime=17.23 distance=4200.0 distance=4200 time=317.15 trips=1", ""},
        {"topSpeed<=80.54 topSpeed>=80.54 topSpeed<80.55 topSpeed>80.53 topSpeed!=80.5 trips<2", ""},
        {"topSpeed=80.5", "d.drive:3: expected topSpeed=80.5, got topSpeed=80.54"},
        {"topSpeed=80.541", "d.drive:3: expected topSpeed=80.541, got topSpeed=80.54"},
        {"topSpeed<80.54", "d.drive:3: expected topSpeed<80.54, got topSpeed=80.54"},
        {"distance<4200", "d.drive:3: expected distance<4200, got distance=4200.0"},
        {"trips=2", "d.drive:3: expected trips=2, got trips=1"},
    };
    for (const auto& c : cases) {
        // The items stand on the third line of this small drive, hence the `d.drive:3` in the
        // messages.
        const std::string text = std::string("line length=500\ntarget at=0 speed=40\nexpect ") + c.items + "\n";
        const auto drive = atshost::parseDrive(atshost::splitInput("d.drive", text));
        const std::vector<std::string> failures = atshost::checkSummary("d.drive", drive.expects, summary);
        EXPECT_EQ(failures.empty() ? std::string() : failures.front(), c.failure) << c.items;
        // Only the first failure is compared above, so this keeps a second, unexpected one from
        // going unnoticed.
        EXPECT_LE(failures.size(), 1u) << c.items;
    }
}

// Names may hold any other character of UTF-8, spaces included; the bad ones are in the bad-input table.
TEST(Drives, NamesHoldAnyOtherUtf8) {
    const auto drive = atshost::parseDrive(atshost::splitInput("d.drive",
                                                               "line length=900\n"
                                                               "target at=0 speed=50\n"
                                                               "station at=800 name=\"Café Nord-Süd (2) / 北\"\n"
                                                               "plot panel=2 name=\"trip: 'A' & <B>\"\n"));
    ASSERT_EQ(drive.stations.size(), 1u);
    EXPECT_EQ(drive.stations[0].name, "Café Nord-Süd (2) / 北");
    // Apostrophes, `&` and angle brackets are stored as typed; reading the drive does not turn
    // them into markup escapes.
    EXPECT_EQ(drive.lamps[0].name, "trip: 'A' & <B>");
}

// --step takes what a drive's step line takes; its range is checked where it replaces the drive's step.
TEST(CommandLine, StepTakesTheFormsOfTheStepLine) {
    for (const auto& [text, seconds] : {std::pair{"1/60", 1.0 / 60}, std::pair{"0.02", 0.02}, std::pair{"5", 5.0}}) {
        // A fresh object for each text, so that a step left by the previous one cannot satisfy the
        // check.
        atshost::CommandLine drive;
        ASSERT_EQ(atshost::parseCommandLine({"drive", "p.so", "d.drive", "--step", text}, drive, stderr, stderr), -1);
        // The comparison is exact, so `1/60` must give the very double that the division 1.0 / 60
        // gives, not a rounded decimal.
        EXPECT_EQ(drive.drive.step, seconds) << text;
        // `lock` keeps its step in its own options, separate from those of `drive`, so the same
        // texts are checked for both commands.
        atshost::CommandLine lock;
        ASSERT_EQ(atshost::parseCommandLine({"lock", "p.so", "d.drive", "-o", "l.script", "--step", text}, lock, stderr,
                                            stderr),
                  -1);
        EXPECT_EQ(lock.lock.step, seconds) << text;
    }
}

}  // namespace

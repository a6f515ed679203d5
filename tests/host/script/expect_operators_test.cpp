// Every comparison operator of an expect line, at, below and above its value: on the handles, the version and the
// slots of a call script's expect lines, and on every number of a drive's summary, counts and decimals alike. An
// item that does not hold must fail with a message that writes the operator as the line did.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/drive/drive.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/input/text_input.hpp"
#include "host/script/expectation.hpp"

namespace {

using atshost::DriveSummary;

// Whether `actual OP value` holds with the actual value below, at and above the expected one.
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

enum Relation { Below, At, Above };
constexpr Relation relations[] = {Below, At, Above};
const char* relationName(Relation r) { return r == Below ? "below" : r == At ? "at" : "above"; }
bool holds(const Operator& op, Relation r) { return r == Below ? op.below : r == At ? op.at : op.above; }

// --- Expect lines of call scripts ----------------------------------------------------------------------------------

// A target of an expect line, and where the observed frame keeps its value.
struct SlotTarget {
    const char* name;
    std::int32_t value;  // the expected value; the actual one is one below, the same or one above
};
constexpr SlotTarget slotTargets[] = {
    {"brake", 5},         {"power", 3},         {"reverser", -1},   {"constantSpeed", 0},
    {"version", 131072},  {"panel[0]", 7},      {"panel[255]", 1},  {"sound[7]", 1},
    {"panel[3..9]", 40},  {"sound[0..255]", 2}, {"brake", 2147483646},
    {"power", -2147483647},
};

struct Frame {
    ATS_HANDLES handles{};
    std::array<std::int32_t, 256> panel{};
    std::array<std::int32_t, 256> sound{};
    std::int32_t version = 0;

    // Every value the target names set to `v`; all others 0.
    void set(const std::string& target, std::int32_t v) {
        if (target == "brake") handles.brake = v;
        if (target == "power") handles.power = v;
        if (target == "reverser") handles.reverser = v;
        if (target == "constantSpeed") handles.constantSpeed = v;
        if (target == "version") version = v;
        auto& slots = target.starts_with("panel") ? panel : sound;
        if (target == "panel[0]" || target == "sound[7]" || target == "panel[255]") {
            slots[static_cast<std::size_t>(std::stoi(target.substr(6)))] = v;
        }
        if (target == "panel[3..9]") std::fill(panel.begin() + 3, panel.begin() + 10, v);
        if (target == "sound[0..255]") sound.fill(v);
    }
    atshost::Observed observed() const { return {handles, panel.data(), sound.data(), version}; }
};

// Sound slots show the sound commands by name (SoundStop -10000, SoundLoop 0, SoundOnce 1, SoundContinue 2).
std::string shown(bool sound, std::int32_t v) {
    if (sound && v >= 0 && v <= 2) return std::string(atshost::soundCommandName(v));
    return std::to_string(v);
}

std::string check(const std::string& item, const Frame& frame) {
    atshost::CallContext context;
    context.brakeNotches = 8;
    const auto items = atshost::parseSlotExpects(atshost::splitWords("expect " + item), 1, context);
    return atshost::checkSlotExpects(items, frame.observed());
}

TEST(ExpectOperators, HoldOnlyWhereTheirComparisonDoes) {
    for (const SlotTarget& target : slotTargets) {
        for (const Operator& op : operators) {
            for (const Relation r : relations) {
                const std::int32_t actual = target.value + (r == Below ? -1 : r == At ? 0 : 1);
                Frame frame;
                frame.set(target.name, actual);
                const std::string item = fmt::format("{}{}{}", target.name, op.text, target.value);
                const std::string problem = check(item, frame);
                SCOPED_TRACE(fmt::format("{} with the value {}", item, relationName(r)));
                if (holds(op, r)) {
                    EXPECT_EQ(problem, "");
                } else {
                    // A range names its first slot, which breaks the item like every slot of it.
                    std::string name = target.name;
                    if (const auto dots = name.find(".."); dots != std::string::npos) {
                        name = name.substr(0, dots) + "]";
                    }
                    const bool sound = name.starts_with("sound");
                    EXPECT_EQ(problem, fmt::format("expected {}{}{}, got {}={}", target.name, op.text,
                                                   shown(sound, target.value), name, shown(sound, actual)));
                }
            }
        }
    }
}

// A range holds only when every slot of it does: one slot that breaks it, first, inside or last, fails the item
// and is the one named.
TEST(ExpectOperators, RangeBrokenByAnyOneSlot) {
    for (const Operator& op : operators) {
        for (const std::size_t broken : {3u, 6u, 9u}) {
            for (const Relation r : relations) {
                if (holds(op, r)) continue;
                // Every slot of the range holds but `broken`, which is `r` of the value.
                const std::int32_t holding = holds(op, Below) ? 39 : holds(op, At) ? 40 : 41;
                Frame frame;
                frame.set("panel[3..9]", holding);
                frame.panel[broken] = 40 + (r == Below ? -1 : r == At ? 0 : 1);
                const std::string item = fmt::format("panel[3..9]{}40", op.text);
                SCOPED_TRACE(fmt::format("{} with slot {} {} the value", item, broken, relationName(r)));
                EXPECT_EQ(check(item, frame),
                          fmt::format("expected {}, got panel[{}]={}", item, broken, frame.panel[broken]));
            }
        }
    }
}

// Every item of a line is checked: one that fails among items that hold fails the line, wherever it stands.
TEST(ExpectOperators, EveryItemOfALineIsChecked) {
    Frame frame;
    frame.set("brake", 5);
    frame.set("power", 3);
    EXPECT_EQ(check("brake=5 power>=3 reverser<=0", frame), "");
    EXPECT_EQ(check("brake>5 power>=3 reverser<=0", frame), "expected brake>5, got brake=5");
    EXPECT_EQ(check("brake=5 power>=3 reverser<0", frame), "expected reverser<0, got reverser=0");
    EXPECT_EQ(check("brake!=5 power=3 reverser<0", frame),
              "expected brake!=5 reverser<0, got brake=5 reverser=0");
}

// --- Expect lines of drives: the summary -------------------------------------------------------------------------

struct SummaryField {
    const char* name;
    const char* value;  // as an expect line writes it, at the decimals the summary prints
    double step;        // one unit of the last decimal the summary prints
    void (*set)(DriveSummary&, double);
};
const SummaryField summaryFields[] = {
    {"distance", "4200.0", 0.1, [](DriveSummary& s, double v) { s.distance = v; }},
    {"time", "317.15", 0.01, [](DriveSummary& s, double v) { s.time = v; }},
    {"frames", "19030", 1, [](DriveSummary& s, double v) { s.frames = static_cast<std::size_t>(v); }},
    {"topSpeed", "80.54", 0.01, [](DriveSummary& s, double v) { s.topSpeed = v; }},
    {"trips", "1", 1, [](DriveSummary& s, double v) { s.trips = static_cast<int>(v); }},
    {"trips", "0", 1, [](DriveSummary& s, double v) { s.trips = static_cast<int>(v); }},
    {"atsBrakeTime", "17.23", 0.01, [](DriveSummary& s, double v) { s.atsBrakeTime = v; }},
    {"stations", "2", 1, [](DriveSummary& s, double v) { s.stations = static_cast<int>(v); }},
    {"missed", "1", 1, [](DriveSummary& s, double v) { s.missed = static_cast<int>(v); }},
    {"resets", "3", 1, [](DriveSummary& s, double v) { s.resets = static_cast<int>(v); }},
    {"beacons", "12", 1, [](DriveSummary& s, double v) { s.beacons = static_cast<int>(v); }},
};

std::vector<std::string> checkDrive(const std::string& items, const DriveSummary& summary) {
    const std::string text = "line length=500\ntarget at=0 speed=40\nexpect " + items + "\n";
    const auto drive = atshost::parseDrive(atshost::splitInput("d.drive", text));
    return atshost::checkSummary("d.drive", drive.expects, summary);
}

TEST(SummaryExpectOperators, HoldOnlyWhereTheirComparisonDoes) {
    for (const SummaryField& field : summaryFields) {
        const double value = std::stod(field.value);
        for (const Operator& op : operators) {
            for (const Relation r : relations) {
                // `trips<0` has no count below it: a summary never counts fewer than none.
                if (value == 0 && r == Below) continue;
                DriveSummary summary;
                const double actual = value + (r == Below ? -field.step : r == At ? 0.0 : field.step);
                field.set(summary, actual);
                const std::string item = fmt::format("{}{}{}", field.name, op.text, field.value);
                SCOPED_TRACE(fmt::format("{} with the value {}", item, relationName(r)));
                const std::vector<std::string> failures = checkDrive(item, summary);
                if (holds(op, r)) {
                    EXPECT_TRUE(failures.empty()) << failures.front();
                } else {
                    ASSERT_EQ(failures.size(), 1u);
                    EXPECT_TRUE(failures.front().starts_with("d.drive:3: expected " + item + ", got " + field.name +
                                                             "="))
                        << failures.front();
                }
            }
        }
    }
}

// A value is compared as the summary prints it, also for the operators but `=`: a top speed of 80.5449 is 80.54,
// at the value, not above it; 80.5451 is 80.55, above it.
TEST(SummaryExpectOperators, CompareThePrintedValue) {
    DriveSummary summary;
    summary.topSpeed = 80.5449;
    EXPECT_TRUE(checkDrive("topSpeed>=80.54 topSpeed<=80.54 topSpeed=80.54", summary).empty());
    EXPECT_EQ(checkDrive("topSpeed>80.54 topSpeed<80.54 topSpeed!=80.54", summary).size(), 3u);
    summary.topSpeed = 80.5451;
    EXPECT_TRUE(checkDrive("topSpeed>80.54 topSpeed!=80.54 topSpeed>=80.55", summary).empty());
    summary.distance = 0.04;
    EXPECT_TRUE(checkDrive("distance=0 distance<=0.0 distance<0.1", summary).empty());
    EXPECT_EQ(checkDrive("distance>0", summary),
              std::vector<std::string>{"d.drive:3: expected distance>0, got distance=0.0"});
}

// `expect trips>0` never passes a drive without a trip, nor `trips=0` one with a trip; `end` names how it ended.
TEST(SummaryExpectOperators, TripsAndTheEnd) {
    DriveSummary summary;
    EXPECT_EQ(checkDrive("trips>0", summary), std::vector<std::string>{"d.drive:3: expected trips>0, got trips=0"});
    EXPECT_TRUE(checkDrive("trips=0 trips<1 end=line", summary).empty());
    summary.trips = 1;
    summary.end = atshost::DriveEnd::DriverGaveUp;
    EXPECT_EQ(checkDrive("trips=0 end=line", summary),
              (std::vector<std::string>{"d.drive:3: expected trips=0, got trips=1",
                                        "d.drive:3: expected end=line, got end=gaveUp"}));
    EXPECT_TRUE(checkDrive("trips>0 end=gaveUp", summary).empty());
}

}  // namespace

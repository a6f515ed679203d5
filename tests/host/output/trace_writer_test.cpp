// The trace of a drive: the numbers' text, the marks the host adds to the events, and --trace-changes, which must be
// the full trace with exactly the rows that change nothing left out.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/commands/commands.hpp"
#include "host/output/trace_writer.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

std::string fixed3(double value) {
    char text[400];
    return std::string(text, atshost::appendFixed3(text, value));
}

// The shortcut writes what fmt writes, for the numbers a trace holds and for those that go the long way round.
TEST(TraceNumbers, ThreeDecimalsAsFmtWritesThem) {
    const double cases[] = {0.0, -0.0, 0.0005, 0.0015, 0.0025, -0.0004, -0.0005, 1.0005, 2.675, 500.25, 69.5,
                            1e-9, 999999999.9995, 1e9, -1e9, 1e300, 4503599627370497.0, 0.1f, 47.2f, -25.8069763f,
                            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double v : cases) EXPECT_EQ(fixed3(v), fmt::format("{:.3f}", v)) << "value " << fmt::format("{:.17g}", v);
    // Locations and speeds as a drive makes them: sums of small steps, floats, and halves of a thousandth.
    std::uint64_t state = 12345;
    const auto next = [&] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 11;
    };
    for (int i = 0; i < 200000; ++i) {
        const double unit = static_cast<double>(next()) / 9007199254740992.0;  // [0, 1)
        const double v = i % 4 == 0   ? unit * 200000.0
                         : i % 4 == 1 ? static_cast<double>(static_cast<float>(unit * 400.0 - 200.0))
                         : i % 4 == 2 ? std::round(unit * 1e7) / 1000.0 + 0.0005
                                      : (unit - 0.5) * std::pow(10.0, static_cast<double>(next() % 24) - 6.0);
        ASSERT_EQ(fixed3(v), fmt::format("{:.3f}", v)) << "value " << fmt::format("{:.17g}", v);
    }
}

class DriveTrace : public testing::Test {
protected:

    // The trace's rows (the header first) of a drive, written with or without --trace-changes.
    std::vector<std::string> trace(const std::string& plugin, const std::string& drive, bool changes,
                                   std::string* summary = nullptr) {
        const fs::path file = dir_ / (changes ? "changes.csv" : "full.csv");
        atshost::DriveOptions options;
        options.plugin = plugin;
        options.drive = drive;
        options.trace = file.string();
        options.traceChanges = changes;
        std::FILE* out = std::tmpfile();
        EXPECT_LT(atshost::driveCommand(options, out, stderr), 2);
        if (summary != nullptr) {
            std::rewind(out);
            char buffer[4096];
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, out);
            summary->assign(buffer, n);
        }
        std::fclose(out);
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> rows;
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        return rows;
    }

    atstest::TestFolder dir_{"atshost-trace"};
};

// The fields of a row that count as a change: everything but the clock, the location and the speed (the first
// three) and the events (the rest of the row, which may hold commas of its own).
std::vector<std::string> stateFields(const std::string& row, std::size_t columns, std::string* events) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < columns; ++i) {
        const std::size_t comma = row.find(',', at);
        fields.push_back(row.substr(at, comma - at));
        at = comma + 1;
    }
    *events = row.substr(at);
    fields.erase(fields.begin(), fields.begin() + 3);
    return fields;
}

struct SmallDrive {
    const char* name;
    const char* plugin;
    const char* text;  // a drive file, or "@examples/NAME.drive"
};

void PrintTo(const SmallDrive& d, std::ostream* os) { *os << d.name; }

class TraceChanges : public DriveTrace, public testing::WithParamInterface<SmallDrive> {};

TEST_P(TraceChanges, AreTheFullTraceWithoutTheRowsThatChangeNothing) {
    std::string drive = GetParam().text;
    if (drive.front() == '@') {
        drive = std::string(SOURCE_DIR) + "/" + drive.substr(1);
    } else {
        const fs::path file = dir_ / "small.drive";
        std::ofstream(file) << drive;
        drive = file.string();
    }
    const std::string plugin = GetParam().plugin;
    const std::vector<std::string> full = trace(plugin, drive, false);
    const std::vector<std::string> changes = trace(plugin, drive, true);
    ASSERT_GE(full.size(), 3u);
    std::size_t columns = 1;
    for (char c : full[0]) columns += c == ',' ? 1 : 0;

    std::vector<std::string> expected{full[0], full[1]};
    std::string events;
    std::vector<std::string> previous = stateFields(full[1], columns, &events);
    for (std::size_t i = 2; i < full.size(); ++i) {
        const std::vector<std::string> now = stateFields(full[i], columns, &events);
        if (now != previous || !events.empty() || i + 1 == full.size()) expected.push_back(full[i]);
        previous = now;
    }
    EXPECT_LT(expected.size(), full.size()) << "a drive whose every row changes something shows nothing here";
    ASSERT_EQ(changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(changes[i], expected[i]) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Drives, TraceChanges,
    testing::Values(
        SmallDrive{"BeaconTripAndReset", PLUGIN_orsadastd, "@examples/orsadastd-beacon-trip.drive"},
        SmallDrive{"SpeedCodesAndPattern", PLUGIN_Ats, "@examples/ats-speed-codes.drive"},
        SmallDrive{"DeadmanCycle", PLUGIN_orsadafirst, "@examples/orsadafirst-deadman-cycle.drive"},
        SmallDrive{"GovernorSawing", PLUGIN_orsadagov, "@examples/orsadagov-overspeed-cutoff.drive"},
        // A drive that ends standing in a frame that changes nothing: the last row is kept all the same.
        SmallDrive{"EndsOnAQuietFrame", PLUGIN_orsadastd,
                   "step 0.1\nlimit time=30\nline length=5000\ntarget at=0 speed=0\nat time=0 KeyDown 0\n"},
        // A slot that changes with nothing else: the moving lamp of a train rolling past 5 km/h.
        SmallDrive{"OnlyALampChanges", PLUGIN_orsadastd,
                   "step 0.05\nlimit time=40\nline length=150\ntarget at=0 speed=20\nat time=0 KeyDown 0\n"
                   "at time=0.5 KeyDown 3\n"},
        // Each slot column, in every lane of the groups of four slots that the comparison reads, changes on its own,
        // and so do the returned reverser and constant speed, while slots beside them that are not columns change
        // in every frame.
        SmallDrive{"SlotsInEveryLane", SLOT_PATTERN,
                   "step 0.1\nlimit time=20\nline length=5000\ntarget at=0 speed=0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The host marks a trip, a reset and a station stop in the events of the frame they happen in, as often as the
// summary counts them.
TEST_F(DriveTrace, MarksTripsResetsAndStationStops) {
    std::string summary;
    const std::vector<std::string> rows =
        trace(PLUGIN_orsadastd, std::string(SOURCE_DIR) + "/examples/orsadastd-beacon-trip.drive", false, &summary);
    const auto count = [&](const std::string& mark) {
        int n = 0;
        for (const std::string& row : rows) n += row.find(mark) != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_NE(summary.find("trips: 1\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("resets: 1\n"), std::string::npos) << summary;
    EXPECT_EQ(count("[trip]"), 1);
    EXPECT_EQ(count("[reset]"), 1);
    EXPECT_EQ(count("[station Orsada-Central]"), 1);
    // The trip is the frame after the beacon that caused it, braking with the emergency brake.
    std::size_t beacon = 0;
    std::size_t trip = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].find("SetBeaconData type=9 signal=0 value=60") != std::string::npos) beacon = i;
        if (rows[i].find("[trip]") != std::string::npos) trip = i;
    }
    EXPECT_EQ(trip, beacon) << "the beacon and the trip it causes come in one frame";
    std::size_t columns = 1;
    for (char c : rows[0]) columns += c == ',' ? 1 : 0;
    std::string events;
    EXPECT_EQ(stateFields(rows[trip], columns, &events).at(3), "9") << "the returned brake: " << rows[trip];
}

}  // namespace

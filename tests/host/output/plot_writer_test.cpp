// The plot: why a drive ended, labels above the lines, and what each demo drive's plot shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <ostream>
#include <vector>

#include <fmt/format.h>

#include "host/commands/commands.hpp"
#include "host/drive/drive.hpp"
#include "host/drive/drive_history.hpp"
#include "host/output/plot_writer.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

class AtshostOutput : public testing::Test {
protected:
    static std::string read(const fs::path& path) { return atstest::readFile(path); }

    atstest::TestFolder dir_{"atshost-out"};
};

// Why a drive ended early goes below the plot's subtitle, broken between words into lines that fit the plot's width
// (at most three; what does not fit is cut short with an ellipsis).
TEST(PlotWriter, SaysWhyTheDriveEndedInLinesThatFit) {
    std::string words;
    for (int i = 0; i < 200; ++i) words += fmt::format("word{:03} ", i);
    struct Case {
        const char* name;
        std::string reason;
        std::vector<std::string> lines;  // their starts; the last one ends with … where the reason was cut
        bool cut;
    };
    const Case cases[] = {
        {"short", "three resets did not release the ATS brake", {"why: three resets did not release the ATS brake"},
         false},
        {"long", words, {"why: word000 word001", "word", "word"}, true},
        {"one long word", std::string(400, 'x'), {"why: xxx"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        atshost::Drive drive;
        atshost::DriveHistory record(drive, nullptr, {});
        atshost::DriveSummary summary;
        summary.reason = c.reason;
        const std::string svg = atshost::plotSvg(record, summary, "t");
        std::vector<std::string> lines;
        for (int y = 62;; y += 14) {
            const std::string start = fmt::format("y=\"{}\" fill=\"#b71c1c\">", y);
            const std::size_t at = svg.find(start);
            if (at == std::string::npos) break;
            const std::size_t text = at + start.size();
            lines.push_back(svg.substr(text, svg.find("</text>", text) - text));
        }
        ASSERT_EQ(lines.size(), c.lines.size());
        std::size_t shown = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
            // 1050 pixels at 11 px, by the plot's own measure of 0.6 of the size a character and 4 more.
            EXPECT_LE(0.6 * 11 * static_cast<double>(lines[i].size()) + 4, 1050.0) << lines[i];
            shown += lines[i].size();
        }
        EXPECT_EQ(lines.back().ends_with("…"), c.cut) << lines.back();
        if (!c.cut) {
            EXPECT_EQ(shown, c.reason.size() + 5);
        }
    }
}

// The labels inside the plot's panels are drawn after every line and shading, in one group that gives them a halo
// of the background's colour, so that no station, beacon, brake or leader line runs through their text.
TEST_F(AtshostOutput, PlotLabelsLieAboveTheLines) {
    atshost::DriveOptions options;
    options.plugin = PLUGIN_Ats;
    options.drive = std::string(SOURCE_DIR) + "/examples/ats-speed-codes.drive";
    options.plot = (dir_ / "plot.svg").string();
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(atshost::driveCommand(options, out, stderr), 0);
    std::fclose(out);
    const std::string svg = read(dir_ / "plot.svg");
    const std::size_t from = svg.find("<g stroke=\"white\"");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = svg.find("</g>", from);
    ASSERT_NE(to, std::string::npos);
    EXPECT_NE(svg.substr(from, svg.find('>', from) - from).find("paint-order=\"stroke\""), std::string::npos);
    // Nothing but text inside the group; the lines, steps and shading of the panels all before it.
    for (const char* shape : {"<line", "<polyline", "<rect", "<path"}) {
        EXPECT_EQ(svg.substr(from, to - from).find(shape), std::string::npos) << shape;
    }
    EXPECT_LT(svg.rfind("<polyline"), from);
    EXPECT_LT(svg.rfind("fill-opacity=\"0.13\""), from);
    EXPECT_LT(svg.rfind("stroke-dasharray=\"3,3\""), from);  // the beacons' lines
    for (const std::string label : {">trip: 76.0 km/h at the 76 km/h limit<", ">trip: timed check<",
                                    ">speed code 76 km/h<", ">Vantel-North<", ">doors open<", ">emergency<"}) {
        const std::size_t at = svg.find(label);
        EXPECT_TRUE(at > from && at < to) << label;
    }
}

// The plot of each demo drive labels its trips with their causes and draws the profile's rows (or the rows the
// drive's `plot` lines name, by those names); a window of the drive shows only what happened in it; a drive that
// ended early says why.
struct PlotCase {
    const char* name;
    const char* plugin;
    const char* drive;  // from the source tree's root
    std::vector<std::string> args;
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
};

void PrintTo(const PlotCase& c, std::ostream* os) { *os << c.name; }

class DrivePlot : public AtshostOutput, public testing::WithParamInterface<PlotCase> {};

TEST_P(DrivePlot, ShowsWhatHappenedAndWhy) {
    const PlotCase& c = GetParam();
    atshost::DriveOptions options;
    options.plugin = c.plugin;
    options.drive = std::string(SOURCE_DIR) + "/" + c.drive;
    options.plot = (dir_ / "plot.svg").string();
    for (std::size_t i = 0; i + 1 < c.args.size(); i += 2) {
        if (c.args[i] == "--axis") options.axis = c.args[i + 1];
        if (c.args[i] == "--from") options.from = std::stod(c.args[i + 1]);
        if (c.args[i] == "--to") options.to = std::stod(c.args[i + 1]);
    }
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(atshost::driveCommand(options, out, stderr), 0);
    std::fclose(out);
    const std::string svg = read(dir_ / "plot.svg");
    for (const std::string& text : c.shown) EXPECT_NE(svg.find(text), std::string::npos) << "missing: " << text;
    for (const std::string& text : c.notShown) EXPECT_EQ(svg.find(text), std::string::npos) << "shown: " << text;
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DrivePlot,
    testing::Values(
        PlotCase{"BeaconTrip", PLUGIN_orsadastd, "examples/orsadastd-beacon-trip.drive", {},
                 {"trip: speed check 65 km/h", "time (s)", ">Orsada-Central<", ">reset pressed<", ">panel2_tripped<",
                  ">sound0_ats_bell<", "driver's brake handle"},
                 {"supervised limit", "driver's target speed", "SetVehicleSpec", "why:"}},
        PlotCase{"BeaconTripAlongTheLine", PLUGIN_orsadastd, "examples/orsadastd-beacon-trip.drive",
                 {"--axis", "location"}, {"trip: speed check 65 km/h", "location (m)", "driver's target speed"},
                 {"time (s)"}},
        PlotCase{"AWindowOfTheDrive", PLUGIN_orsadastd, "examples/orsadastd-beacon-trip.drive",
                 {"--from", "90", "--to", "130"}, {"trip: speed check 65 km/h", ">reset pressed<"},
                 {">Orsada-Central<", "signal check"}},
        PlotCase{"SpeedCodes", PLUGIN_Ats, "examples/ats-speed-codes.drive", {},
                 {"trip: speed code 46 km/h", "trip: timed check", "supervised limit as the panel shows it",
                  ">ATS-brake-lamp<", ">station-stop-pattern-exceeded<",
                  "<title>panel13_pattern_exceeded: station-stop pattern exceeded</title>"},
                 {">panel0_code_0<", ">panel13_pattern_exceeded<", ">panel9_ats_brake<"}},
        PlotCase{"Deadman", PLUGIN_orsadafirst, "examples/orsadafirst-deadman-cycle.drive", {},
                 {"trip: deadman's grip released", ">sound9_power_handle<"}, {}},
        PlotCase{"Overspeed", PLUGIN_orsadagov, "examples/orsadagov-overspeed-cutoff.drive", {},
                 {"trip: overspeed brake applied", ">cab switch on pressed<"}, {}},
        PlotCase{"StoodStill", PLUGIN_Ats, "tests/drives/ats-doors-never-closed.drive", {},
                 {"ended: train stood still", ">why: the train stood 60 s at 0.0 m: power 4 returned while the driver "
                                              "asked for 5; reverser 0 returned with the driver's at 1<"},
                 {}},
        // The ATS never switched on: the brake it held from the first frame stays as the driver releases his, and
        // the trip names that and the lamps lit, not a speed.
        PlotCase{"GaveUpWithTheAtsOff", PLUGIN_orsadafirst, "tests/drives/orsadafirst-reset-fails.drive", {},
                 {"ended: driver gave up",
                  ">why: three resets at 0.0 m did not release the ATS brake: brake 9 returned, the driver's handle "
                  "at 8<",
                  ">trip: brake 9 kept as the driver's handle went to 0 (lit: deadman's grip held, ATS off)<"},
                 {"trip: at "}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

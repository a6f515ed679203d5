// What atshost writes: the trace's exact text, files that appear only when complete, a plot of bounded size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "host/commands/commands.hpp"
#include "host/drive/drive.hpp"
#include "host/output/output_file.hpp"
#include "host/drive/drive_history.hpp"
#include "host/output/plot_writer.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/profile/profile.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

class AtshostOutput : public testing::Test {
protected:

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    atstest::TestFolder dir_{"atshost-out"};
};

// The trace is a contract with the Windows build under Wine: these bytes, on every platform.
TEST_F(AtshostOutput, TraceOfAScriptIsExactlyThis) {
    const fs::path script = dir_ / "trip.script";
    std::ofstream(script) << "SetVehicleSpec brakeNotches=8 cars=10\nInitialize 0\n"
                             "Elapse speed=70 time=1000 location=500.25\n"
                             "SetBeaconData type=9 signal=0 value=60\nSetBrake emergency\nKeyDown 4\n"
                             "Elapse speed=69.5 time=1017 location=500.5\n";
    atshost::RunOptions options;
    options.plugin = PLUGIN_orsadastd;
    options.script = script.string();
    options.trace = (dir_ / "trip.csv").string();
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(atshost::runCommand(options, out, stderr), 0);
    std::fclose(out);
    EXPECT_EQ(read(dir_ / "trip.csv"),
              "time_ms,location_m,speed_kmh,driver_brake,driver_power,driver_reverser,brake,power,reverser,"
              "constant_speed,panel0_ats_on,panel1,panel2_tripped,panel3,panel4_grip,panel5_deadman_alarm,panel6_moving,"
              "panel7_cab_switch,panel8_ats_off,panel9,sound0_ats_bell,sound1,events\n"
              "1000,500.250,70.000,0,0,0,4,0,0,0,1,0,0,1,0,0,0,0,0,0,0,0,"
              "SetVehicleSpec brakeNotches=8 cars=10; Initialize 0\n"
              "1017,500.500,69.500,9,0,0,9,0,0,0,1,0,0,1,0,0,0,0,0,0,0,0,"
              "SetBeaconData type=9 signal=0 value=60; SetBrake 9; KeyDown 4\n");
}

// A run that made no frame still writes a trace with its header (a failed run keeps its trace): the columns that
// do not depend on the slots the plug-in writes, and no row.
TEST_F(AtshostOutput, TraceWithoutAFrameIsItsHeader) {
    const fs::path script = dir_ / "version.script";
    std::ofstream(script) << "GetPluginVersion\nexpect version=5\n";
    atshost::RunOptions options;
    options.plugin = PLUGIN_orsadastd;
    options.script = script.string();
    options.trace = (dir_ / "version.csv").string();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(atshost::runCommand(options, out, err), 1);
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(read(dir_ / "version.csv"),
              "time_ms,location_m,speed_kmh,driver_brake,driver_power,driver_reverser,brake,power,reverser,"
              "constant_speed,events\n");
}

TEST_F(AtshostOutput, OutputsAppearOnlyOnCommitAndTogether) {
    const fs::path trace = dir_ / "out.csv";
    const fs::path plot = dir_ / "out.svg";
    std::ofstream(trace) << "older";
    {
        atshost::RunFiles files;
        files.output(trace.string(), "--trace").write("half");
    }  // dropped: the older file stays, no temporary is left
    EXPECT_EQ(read(trace), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
    {
        atshost::RunFiles files;
        files.output(trace.string(), "--trace").write("new\n");
        files.output(plot.string(), "--plot").write("<svg/>");
        EXPECT_EQ(read(trace), "older");
        EXPECT_FALSE(fs::exists(plot));
        files.commit();
    }
    EXPECT_EQ(read(trace), "new\n");
    EXPECT_EQ(read(plot), "<svg/>");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 2);
}

// An output that is a link is written through it: the link stays, the file it leads to gets the bytes, and the
// temporary file is made beside that file (the link's folder may be one the run cannot write).
TEST_F(AtshostOutput, AnOutputThatIsALinkIsWrittenThroughIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // made in order: name, where it leads
        std::string output;
    };
    const std::vector<Case> cases = {
        {"relative, from a folder", {{"ln/latest.csv", "real/target.csv"}}, "ln/latest.csv"},
        {"absolute", {{"abs.csv", (dir_ / "ln/real/target.csv").string()}}, "abs.csv"},
        {"a link to a link", {{"ln/latest.csv", "real/target.csv"}, {"chain.csv", "ln/latest.csv"}}, "chain.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "ln");
        fs::create_directories(dir_ / "ln/real");
        atstest::writeFile(dir_ / "ln/real/target.csv", "old\n");
        for (const auto& [name, to] : c.links) {
            fs::remove(dir_ / name);
            fs::create_symlink(to, dir_ / name);
        }
        {
            atshost::RunFiles files;
            files.output((dir_ / c.output).string(), "--trace").write("new\n");
            EXPECT_TRUE(fs::exists(dir_ / "ln/real/target.csv.partial"));
            files.commit();
        }
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
            EXPECT_EQ(fs::read_symlink(dir_ / name), to) << name;
        }
        EXPECT_EQ(read(dir_ / "ln/real/target.csv"), "new\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "ln/real"), fs::directory_iterator{}), 1);
        for (const auto& [name, to] : c.links) fs::remove(dir_ / name);
    }
}

// A long traced drive interrupted by SIGINT or SIGTERM once its trace is being written: the process ends by that
// signal, the partial trace is gone and the older trace is as it was.
TEST_F(AtshostOutput, AnInterruptedRunLeavesNoPartialFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        atstest::writeFile(dir_ / "big.csv", "older trace\n");
        const std::string drive = std::string(SOURCE_DIR) + "/bench/long-run.drive";
        const std::vector<std::string> command = {ATSHOST, "drive", PLUGIN_Ats, drive, "--any-plugin", "--trace",
                                                  "big.csv"};
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // As from a terminal: the signals with their default action, whatever the test runner left them at.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            const int null = ::open("/dev/null", O_RDWR);
            if (null < 0 || ::chdir(dir_.path().c_str()) != 0) _exit(127);
            dup2(null, 0);
            dup2(null, 1);
            std::vector<char*> argv;
            for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Until the writer thread has written some of the trace (at most 30 s).
        const fs::path partial = dir_ / "big.csv.partial";
        std::error_code error;
        for (int i = 0; i < 3000 && !(fs::exists(partial, error) && fs::file_size(partial, error) > 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(fs::file_size(partial, error), 0u);
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(read(dir_ / "big.csv"), "older trace\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1) << "a file was left";
    }
}

// The demo makes its output folder (and the folders above it) and puts every output of every drive in it, then
// prints each drive's summary with the paths.
TEST_F(AtshostOutput, DemoWritesEveryOutputOfEveryDrive) {
    atshost::DemoOptions options;
    options.plugins = fs::path(PLUGIN_orsadastd).parent_path().string();
    options.out = (dir_ / "new" / "demo").string();
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(atshost::demoCommand(options, "atshost", out, stderr), 0);
    std::rewind(out);
    std::string printed;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) printed += static_cast<char>(c);
    std::fclose(out);
    for (const char* stem : {"ats-speed-codes", "orsadafirst-deadman-cycle", "orsadagov-overspeed-cutoff",
                             "orsadastd-beacon-trip"}) {
        for (const char* extension : {".csv", ".svg", ".html"}) {
            const fs::path file = fs::path(options.out) / (std::string(stem) + extension);
            EXPECT_GT(fs::exists(file) ? fs::file_size(file) : 0, 0u) << file;
            EXPECT_NE(printed.find(file.string() + "\n"), std::string::npos) << "not printed: " << file;
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(options.out), fs::directory_iterator{}), 12);
}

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

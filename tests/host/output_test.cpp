// What atshost writes: the trace's exact text, files that appear only when complete, a plot of bounded size.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/commands.hpp"
#include "host/drive.hpp"
#include "host/output_file.hpp"
#include "host/plot_writer.hpp"

namespace {

namespace fs = std::filesystem;

class AtshostOutput : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("atshost-out-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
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

TEST(PlotRecorder, StaysBoundedOnAVeryLongDrive) {
    atshost::Drive drive;
    drive.length = 1e6;
    drive.targets.push_back({.at = 0.0, .speed = 80.0});
    atshost::PlotRecorder plot(drive, "long");
    std::int32_t panel[256] = {};
    // Ten million frames with the brake changing every 100000: far more than the plot keeps.
    for (int i = 0; i < 10'000'000; ++i) {
        const ATS_HANDLES handles{(i / 100000) % 2 == 0 ? 0 : 4, 3, 1, 0};
        plot.frame(i * 0.1, 50.0 + (i % 1000) * 0.01, handles, false, panel);
        ASSERT_LE(plot.pointCount(), atshost::PlotRecorder::capacity);
    }
    const std::string svg = plot.svg(atshost::DriveSummary{});
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace

// atshost run's trace: its exact bytes, and its header alone when no frame ran.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/commands/commands.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

class AtshostOutput : public testing::Test {
protected:
    static std::string read(const fs::path& path) { return atstest::readFile(path); }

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

// A profile's warnings go to stderr, one line each, and the run goes on: it passes, its trace named by the profile.
TEST_F(AtshostOutput, ProfileWarningsLetTheRunGoOn) {
    const fs::path script = dir_ / "s.script";
    std::ofstream(script) << "SetVehicleSpec brakeNotches=8\nInitialize 0\nElapse speed=0\nexpect brake>=0\n";
    const fs::path profile = dir_ / "p.toml";
    std::ofstream(profile) << "plugin = \"orsadastd\"\nkeys = [ { key = 4, name = \"a\" }, { key = 5, name = \"a\" } ]\n"
                              "panel = [ { slot = 0, name = \"ats_on\", kind = \"lamp\" } ]\n";
    atshost::RunOptions options;
    options.plugin = PLUGIN_orsadastd;
    options.script = script.string();
    options.profile = profile.string();
    options.trace = (dir_ / "t.csv").string();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(atshost::runCommand(options, out, err), 0);
    std::rewind(err);
    std::string warned;
    for (int c = std::fgetc(err); c != EOF; c = std::fgetc(err)) warned += static_cast<char>(c);
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(warned, profile.string() + ":2: warning: keys 4 and 5 are both named 'a', so their presses read alike "
                                         "(give each key a name of its own)\n");
    EXPECT_TRUE(read(dir_ / "t.csv").starts_with("time_ms,location_m,speed_kmh,driver_brake,driver_power,"
                                                 "driver_reverser,brake,power,reverser,constant_speed,panel0_ats_on"));
}

}  // namespace

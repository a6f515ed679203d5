// Bad input: every case answers one line "file:line: what" (or "file: what"), exit code 2, and leaves no trace,
// plot or partial file behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/commands.hpp"

namespace {

namespace fs = std::filesystem;

enum class Plugin { Standard, Missing, OtherVersion, NoBeaconEntry };

struct BadInput {
    const char* name;
    bool drive;         // a drive file, else a call script
    const char* text;   // the file's contents; nullptr: the file does not exist
    Plugin plugin;
    const char* error;  // expected message; {} stands for the input file's path, {plugin} for the plug-in's
};

const char* validScript = "SetVehicleSpec brakeNotches=8\nInitialize 0\nElapse speed=0\n";
const char* validDrive = "line length=500\ntarget at=0 speed=40\n";

const BadInput cases[] = {
    {"UnknownCall", false, "SetVehicleSpec brakeNotches=8\nInitialize 0\nFrobnicate 3\n", Plugin::Standard,
     "{}:3: unknown call 'Frobnicate'"},
    {"LoadIsTheHosts", false, "Load\n", Plugin::Standard,
     "{}:1: Load is made by the host itself when it loads and unloads the plug-in"},
    {"UnknownArgument", false, "SetVehicleSpec brakeNotches=8 wheels=4\n", Plugin::Standard,
     "{}:1: SetVehicleSpec: unknown argument wheels="},
    {"MissingArgument", false, "SetVehicleSpec cars=4\n", Plugin::Standard,
     "{}:1: SetVehicleSpec: missing argument brakeNotches="},
    {"MalformedNumber", false, "SetVehicleSpec brakeNotches=8\nInitialize 0\nKeyDown 4x\n", Plugin::Standard,
     "{}:3: key '4x' is not a 32-bit integer"},
    {"IntegerOutOfRange", false, "SetVehicleSpec brakeNotches=3000000000\n", Plugin::Standard,
     "{}:1: brakeNotches '3000000000' is out of range for a 32-bit integer"},
    {"FloatOutOfRange", false, "SetVehicleSpec brakeNotches=8\nInitialize 0\nElapse speed=1e39\n", Plugin::Standard,
     "{}:3: speed '1e39' is out of range for a 32-bit float"},
    {"TooManyFrames", false, "SetVehicleSpec brakeNotches=8\nInitialize 0\nElapse frames=10000001 step=0\n",
     Plugin::Standard, "{}:3: Elapse: frames must be at most 10000000"},
    {"SlotOutOfRange", false, "SetVehicleSpec brakeNotches=8\nInitialize 0\nElapse\nexpect panel[256]=0\n",
     Plugin::Standard, "{}:4: panel slot 256 is outside 0 to 255"},
    {"ElapseBeforeInitialize", false, "SetVehicleSpec brakeNotches=8\nElapse speed=3\n", Plugin::Standard,
     "{}:2: Elapse before Initialize"},
    {"ExpectBeforeElapse", false, "SetVehicleSpec brakeNotches=8\nInitialize 0\nexpect brake=8\n", Plugin::Standard,
     "{}:3: expect brake: no Elapse before it"},
    {"EmergencyWithoutSpec", false, "expect brake=emergency\n", Plugin::Standard,
     "{}:1: brake 'emergency' needs the brake notches of a SetVehicleSpec before it"},
    {"MissingScript", false, nullptr, Plugin::Standard, "{}: cannot open: No such file or directory"},
    {"PluginDoesNotLoad", false, validScript, Plugin::Missing, "{plugin}: cannot load: "},
    {"PluginOtherVersion", false, validScript, Plugin::OtherVersion,
     "{plugin}: answers interface version 65536 to GetPluginVersion, expected 131072"},
    {"PluginWithoutEntryPoint", false, validScript, Plugin::NoBeaconEntry,
     "{plugin}: missing entry point SetBeaconData"},
    {"DriveUnknownLine", true, "line length=500\nflux capacitor=1\n", Plugin::Standard, "{}:2: unknown line 'flux'"},
    {"DriveUnknownSetting", true, "train brakeNotches=8 colour=red\n", Plugin::Standard,
     "{}:1: train: unknown setting colour="},
    {"DriveNotchList", true, "train brakeNotches=6\n", Plugin::Standard,
     "{}:1: train: deceleration lists 8 notches, brakeNotches is 6"},
    {"DriveNegativeDwell", true, "station at=100 dwell=-3\n", Plugin::Standard, "{}:1: dwell must be at least 0"},
    {"DriveStepTooLong", true, "step 5\n", Plugin::Standard, "{}:1: step must be from 0.0001 to 1 second"},
    {"DriveElapseCall", true, "line length=500\ntarget at=0 speed=40\nat time=3 Elapse speed=3\n", Plugin::Standard,
     "{}:3: Elapse is made by the host in every frame of a drive"},
    {"DriveAtWithoutTrigger", true, "line length=500\ntarget at=0 speed=40\nat KeyDown 3\n", Plugin::Standard,
     "{}:3: at: expected time=SECONDS or location=METRES, then a call"},
    {"DriveNoTarget", true, "line length=500\n", Plugin::Standard, "{}: no target speed (a `target` line)"},
    {"DriveUnknownSummary", true, "line length=500\ntarget at=0 speed=40\nexpect fun=1\n", Plugin::Standard,
     "{}:3: expect: unknown summary value 'fun' (one of distance, time, frames, topSpeed, trips, atsBrakeTime, "
     "stations, missed, resets, beacons, end)"},
    {"DriveNoServiceBrake", true, "train brakeNotches=2 deceleration=1,0\n", Plugin::Standard,
     "{}:1: train: the full service notch must decelerate (its deceleration is 0)"},
    {"DriveClockOverflow", true, "line length=500\ntarget at=0 speed=40\nstart time=2000000\nlimit time=200000\n",
     Plugin::Standard, "{}: start time and time limit together pass the 32-bit millisecond clock (at most 2147483 s)"},
    {"DrivePluginMissing", true, validDrive, Plugin::Missing, "{plugin}: cannot load: "},
};

// Replaces each occurrence from left to right. The searched text must not be empty, since an empty
// text is found at every position.
std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    // Goes on behind the inserted text, so a replacement that holds the searched text is not
    // replaced again: "." to ".." turns "a.a" into "a..a" and the loop ends.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

class BadInputTest : public testing::TestWithParam<BadInput> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("atshost-bad-" + std::string(GetParam().name));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_P(BadInputTest, OneLineExitTwoNothingWritten) {
    const BadInput& c = GetParam();
    const fs::path input = dir_ / (c.drive ? "input.drive" : "input.script");
    if (c.text != nullptr) std::ofstream(input) << c.text;
    std::string plugin;
    switch (c.plugin) {
        case Plugin::Standard: plugin = PLUGIN_orsadastd; break;
        case Plugin::Missing: plugin = (dir_ / "nothing.so").string(); break;
        case Plugin::OtherVersion: plugin = FAKE_OTHER_VERSION; break;
        case Plugin::NoBeaconEntry: plugin = FAKE_NO_BEACON; break;
    }
    const fs::path trace = dir_ / "trace.csv";
    const fs::path plot = dir_ / "plot.svg";
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int code = 0;
    if (c.drive) {
        atshost::DriveOptions options;
        options.plugin = plugin;
        options.drive = input.string();
        options.trace = trace.string();
        options.plot = plot.string();
        code = atshost::driveCommand(options, out, err);
    } else {
        atshost::RunOptions options;
        options.plugin = plugin;
        options.script = input.string();
        options.trace = trace.string();
        code = atshost::runCommand(options, out, err);
    }
    std::rewind(err);
    std::string message;
    for (int ch = std::fgetc(err); ch != EOF; ch = std::fgetc(err)) message += static_cast<char>(ch);
    std::fclose(out);
    std::fclose(err);

    EXPECT_EQ(code, 2);
    const std::string expected = replaceAll(replaceAll(c.error, "{plugin}", plugin), "{}", input.string());
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '\n');
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "more than one line: " << message;
    if (expected.back() == ' ') {
        EXPECT_EQ(message.rfind(expected, 0), 0u) << message;  // the loader's own reason follows
    } else {
        EXPECT_EQ(message, expected + "\n");
    }
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) files += entry.path() != input ? 1 : 0;
    EXPECT_EQ(files, 0u) << "an output file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The recorder plug-in atsrecord through the built atshost, each case in a fresh folder that holds the recorder, its
// atsrecord.ini and the plug-in it wraps:
//   - it is exact: a drive through the recorder gives the same summary and trace, byte for byte, as the drive with
//     the plug-in itself, for every bundled drive and plug-in; its recording is the lock of that drive (the same
//     lines but for the comments) and replays with every value held by the Linux atshost;
//   - each run is a script of its own, older recordings are kept, and the optional calls are recorded only for a
//     plug-in that has them;
//   - a table of faults, each checked for what the host receives and what atsrecord.log says.
//
// Like the bad-input table, the file runs against the Linux atshost and recorder and, under Wine, against both
// Windows builds: ATSHOST_UNDER_TEST, ATSHOST_PLUGINS, ATSHOST_PLUGIN_SUFFIX and ATSRECORD_UNDER_TEST choose them.
// Recordings are always replayed (and locks made) by the Linux atshost with the Linux plug-ins.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host/plugin/plugin_library.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;
using atstest::readFile;
using atstest::writeFile;

std::string env(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

const fs::path nativePlugins = fs::path(PLUGIN_orsadastd).parent_path();
const bool underWine = env("ATSHOST_PLUGIN_SUFFIX", ".so") == ".dll";

// The host and recorder under test.
struct Host {
    std::vector<std::string> command = atstest::splitCommand(env("ATSHOST_UNDER_TEST", ATSHOST));
    fs::path plugins = env("ATSHOST_PLUGINS", nativePlugins.string());
    std::string suffix = env("ATSHOST_PLUGIN_SUFFIX", ".so");
    fs::path recorder = env("ATSRECORD_UNDER_TEST", ATSRECORD);
};

std::vector<std::string> bundledDrives() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() == ".drive") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> plugins = {"Ats", "orsadafirst", "orsadagov", "orsadastd"};

// The lines of a script that are no comments.
std::string withoutComments(const std::string& text) {
    return std::regex_replace(text, std::regex("(^|\n)#[^\n]*"), "");
}

class Recorder : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work());
        fs::copy_file(host_.recorder, work() / recorderFile());
    }

    fs::path work() const { return dir_ / "work"; }
    std::string recorderFile() const { return "atsrecord" + host_.suffix; }
    std::string pluginFile(const std::string& name) const { return name + host_.suffix; }
    void copyPlugin(const std::string& name) const {
        fs::copy_file(host_.plugins / pluginFile(name), work() / pluginFile(name));
    }
    void ini(const std::string& text) const { writeFile(work() / "atsrecord.ini", text); }
    std::string log() const { return readFile(work() / "atsrecord.log"); }

    // The host under test, in the case's folder.
    atstest::Ran atshost(std::vector<std::string> args, long fileSizeLimit = -1) const {
        std::vector<std::string> command = host_.command;
        command.insert(command.end(), args.begin(), args.end());
        return atstest::runProgram({command, work(), fileSizeLimit}, dir_);
    }
    // The Linux atshost with the Linux plug-ins, which replays every recording.
    atstest::Ran linuxAtshost(std::vector<std::string> args) const {
        args.insert(args.begin(), ATSHOST);
        return atstest::runProgram({args, work()}, dir_);
    }

    Host host_;
    atstest::TestFolder dir_{"atsrecord"};
};

// --- Exact forwarding --------------------------------------------------------------------------------------------

struct DriveWith {
    std::string drive;
    std::string plugin;
};

void PrintTo(const DriveWith& d, std::ostream* out) { *out << d.drive << " with " << d.plugin; }

std::vector<DriveWith> everyDriveWithEveryPlugin() {
    std::vector<DriveWith> cases;
    for (const std::string& drive : bundledDrives()) {
        for (const std::string& plugin : plugins) cases.push_back({drive, plugin});
    }
    return cases;
}

class Forwarding : public Recorder, public testing::WithParamInterface<DriveWith> {};

INSTANTIATE_TEST_SUITE_P(Drives, Forwarding, testing::ValuesIn(everyDriveWithEveryPlugin()), [](const auto& info) {
    return std::regex_replace(info.param.drive, std::regex("-"), "_") + "_" + info.param.plugin;
});

TEST_P(Forwarding, SameTraceAsThePluginAndARecordingThatIsTheLock) {
    const DriveWith& c = GetParam();
    copyPlugin(c.plugin);
    ini("plugin = " + pluginFile(c.plugin) + "   ; the protection plug-in\noutput = records\n");
    fs::copy_file(fs::path(EXAMPLES_DIR) / (c.drive + ".drive"), work() / "d.drive");

    const auto direct = atshost({"drive", pluginFile(c.plugin), "d.drive", "--any-plugin", "--trace", "direct.csv"});
    // Through the recorder, the trace names its columns with the wrapped plug-in's profile, as the direct one does.
    const std::string profile = std::string(PROFILES_DIR) + "/" + c.plugin + ".toml";
    const auto through = atshost(
        {"drive", recorderFile(), "d.drive", "--any-plugin", "--profile", profile, "--trace", "through.csv"});
    ASSERT_LE(direct.exit, 1) << direct.err;
    EXPECT_EQ(through.exit, direct.exit) << through.err;
    EXPECT_EQ(through.out, direct.out);
    EXPECT_EQ(through.err, direct.err);
    EXPECT_TRUE(readFile(work() / "through.csv") == readFile(work() / "direct.csv")) << "the traces differ";
    EXPECT_FALSE(fs::exists(work() / "atsrecord.log")) << log();

    const std::string recording = "records/" + c.plugin + "-0001.script";
    ASSERT_TRUE(fs::exists(work() / recording));
    EXPECT_EQ(std::distance(fs::directory_iterator(work() / "records"), fs::directory_iterator()), 1);
    const std::string native = (nativePlugins / (c.plugin + ".so")).string();
    const auto replayed = linuxAtshost({"run", native, recording});
    EXPECT_EQ(replayed.exit, 0) << replayed.err;
    EXPECT_NE(replayed.out.find("frames, every expectation held"), std::string::npos) << replayed.out;
    ASSERT_EQ(linuxAtshost({"lock", native, "d.drive", "--any-plugin", "-o", "lock.script"}).exit, 0);
    EXPECT_TRUE(withoutComments(readFile(work() / recording)) == withoutComments(readFile(work() / "lock.script")))
        << "the recording is not the lock";
}

// --- Runs, older recordings, optional calls ----------------------------------------------------------------------

const std::string spec = "SetVehicleSpec brakeNotches=8 cars=6\n";

TEST_F(Recorder, EachRunIsAScriptAndOlderRecordingsAreKept) {
    copyPlugin("orsadastd");
    ini("plugin = orsadastd" + host_.suffix + "\noutput = records\n");
    fs::create_directories(work() / "records");
    writeFile(work() / "records/orsadastd-0001.script", "an older recording\n");
    // A run without a frame is no script (a replay would check nothing), and its number goes to the next run.
    writeFile(work() / "s.script", spec + "Initialize 1\nKeyDown 1\n"
                                   "Initialize 0\nKeyDown 0\nElapse speed=0 time=0 location=0\n"
                                   "SetBrake 9\nElapse time=20\nInitialize 1\nElapse speed=30 time=1000 location=5\n"
                                   "expect brake=9\n");
    EXPECT_EQ(atshost({"run", recorderFile(), "s.script"}).exit, 0);
    EXPECT_EQ(readFile(work() / "records/orsadastd-0001.script"), "an older recording\n");
    const std::string first = readFile(work() / "records/orsadastd-0002.script");
    const std::string second = readFile(work() / "records/orsadastd-0003.script");
    EXPECT_NE(first.find("Initialize 0\nKeyDown 0\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("Initialize 1"), std::string::npos) << first;
    EXPECT_EQ(second.find("plugin orsadastd\n"), 0u) << second;
    EXPECT_NE(second.find(spec + "Initialize 1\nElapse speed=30 time=1000 location=5\n"), std::string::npos) << second;
    EXPECT_EQ(std::distance(fs::directory_iterator(work() / "records"), fs::directory_iterator()), 3);
    for (const char* recording : {"records/orsadastd-0002.script", "records/orsadastd-0003.script"}) {
        EXPECT_EQ(linuxAtshost({"run", (nativePlugins / "orsadastd.so").string(), recording}).exit, 0) << recording;
    }
}

TEST_F(Recorder, OptionalCallsForwardedAndRecordedForAPluginThatHasThem) {
    const std::string script = spec + "Initialize 0\nMasconKeyLoc 3\nCabSelectSWChanged 1\nElapse speed=0\n"
                                      "expect reverser=0\n";
    writeFile(work() / "s.script", script);
    for (const std::string plugin : {"Ats", "orsadastd"}) {
        copyPlugin(plugin);
        ini("plugin = " + pluginFile(plugin) + "\noutput = " + plugin + "\n");
        EXPECT_EQ(atshost({"run", recorderFile(), "s.script"}).exit, 0) << plugin;
        const std::string recording = readFile(work() / plugin / (plugin + "-0001.script"));
        EXPECT_EQ(recording.find("MasconKeyLoc 3\nCabSelectSWChanged 1\n") != std::string::npos, plugin == "Ats")
            << recording;
    }
}

// Vehicle folders are often named in letters beyond ASCII, and the settings are mostly saved in UTF-8.
TEST_F(Recorder, SettingsInUtf8NameFilesBeyondAscii) {
    const std::string folder = "r\u00e9el", library = "pl\u00fc", records = "r\u00ebcords";  // réel, plü, rëcords
    fs::create_directories(work() / folder);
    fs::copy_file(host_.plugins / pluginFile("orsadastd"), work() / folder / (library + host_.suffix));
    ini("\xef\xbb\xbf" "plugin = " + folder + "/" + library + host_.suffix + "\noutput = " + records + "\n");
    writeFile(work() / "s.script", spec + "Initialize 0\nSetBrake 3\nElapse speed=0 time=0 location=0\nexpect brake=3\n");
    const auto ran = atshost({"run", recorderFile(), "s.script"});
    EXPECT_EQ(ran.exit, 0) << ran.err;
    EXPECT_FALSE(fs::exists(work() / "atsrecord.log")) << log();
    EXPECT_TRUE(fs::exists(work() / records / (library + "-0001.script")));
}

// A recording replays whatever the plug-in's file is called: a name that is no word of a script line (a blank, '#')
// gives a script without the plugin header.
TEST_F(Recorder, ARecordingReplaysWhateverThePluginIsCalled) {
    writeFile(work() / "s.script", spec + "Initialize 0\nSetBrake 3\nElapse speed=0 time=0 location=0\nexpect brake=3\n");
    for (const std::string name : {"orsadastd", "my orsadastd", "orsadastd#2"}) {
        fs::copy_file(host_.plugins / pluginFile("orsadastd"), work() / (name + host_.suffix));
        ini("plugin = \"" + name + host_.suffix + "\"\noutput = records\n");
        EXPECT_EQ(atshost({"run", recorderFile(), "s.script"}).exit, 0) << name;
        const std::string recording = "records/" + name + "-0001.script";
        const auto replayed = linuxAtshost({"run", (nativePlugins / "orsadastd.so").string(), recording});
        EXPECT_EQ(replayed.exit, 0) << name << ": " << replayed.err;
        EXPECT_EQ(readFile(work() / recording).starts_with("plugin orsadastd\n"), name == "orsadastd") << name;
    }
}

// --- A host that ends without Dispose ---------------------------------------------------------------------------

// A host process that loads the recorder, drives a run of frames a few times longer than its buffer and ends without
// Dispose: killed, or exiting (the system unloads the recorder). What is on disk must replay: a killed host leaves
// the recording up to a line end, an exiting one the whole run.
enum class HostEnds { Killed, ExitsWithoutDispose };

void PrintTo(HostEnds ends, std::ostream* out) { *out << (ends == HostEnds::Killed ? "killed" : "exits"); }

class WithoutDispose : public Recorder, public testing::WithParamInterface<HostEnds> {};

INSTANTIATE_TEST_SUITE_P(Hosts, WithoutDispose, testing::Values(HostEnds::Killed, HostEnds::ExitsWithoutDispose),
                         [](const auto& info) { return info.param == HostEnds::Killed ? "Killed" : "Exits"; });

TEST_P(WithoutDispose, WhatIsOnDiskReplays) {
    if (underWine) GTEST_SKIP() << "the host process here loads the Linux recorder";
    copyPlugin("orsadastd");
    ini("plugin = orsadastd.so\noutput = records\n");
    const int frames = 20000;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        atshost::PluginLibrary* recorder = new atshost::PluginLibrary((work() / recorderFile()).string());
        const atshost::PluginApi& api = recorder->api();
        api.Load();
        api.SetVehicleSpec({.brakeNotches = 8, .hostValue1 = 0, .hostValue2 = 0, .hostValue3 = 0, .cars = 6});
        api.Initialize(0);
        std::int32_t panel[256];
        std::int32_t sound[256];
        for (int n = 0; n < frames; ++n) {
            ATS_VEHICLESTATE state{};
            state.location = n * 0.25;
            state.speed = static_cast<float>(n % 900) / 10.0f;
            state.time = n * 16;
            api.Elapse(state, panel, sound);
        }
        if (GetParam() == HostEnds::Killed) raise(SIGKILL);
        std::exit(0);  // without Dispose, and without unloading the recorder itself
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string recording = readFile(work() / "records/orsadastd-0001.script");
    ASSERT_GT(recording.size(), 300000u) << "less than a buffer written";
    EXPECT_EQ(recording.back(), '\n') << "the recording ends in the middle of a line";
    const auto replayed = linuxAtshost({"run", (nativePlugins / "orsadastd.so").string(), "records/orsadastd-0001.script"});
    EXPECT_EQ(replayed.exit, 0) << replayed.err;
    const bool whole = GetParam() == HostEnds::ExitsWithoutDispose;
    EXPECT_EQ(replayed.out.find(std::to_string(frames) + " frames") != std::string::npos, whole) << replayed.out;
    EXPECT_EQ(recording.find("# the last frame: every value it held") != std::string::npos, whole);
}

// --- Faults ------------------------------------------------------------------------------------------------------

// What the host receives from the recorder.
enum class Answers { ThePlugin, DriversOwn };

struct Fault {
    const char* name;
    std::string ini;                  // "" for no atsrecord.ini
    std::vector<std::string> files;   // beside it: orsadastd (the plug-in), "@other-version", "@no-beacon", "notes.txt"
    Answers answers;
    std::string log;                  // atsrecord.log, whole; a final "..." matches any rest of its one line
    bool linuxOnly = false;
    long fileSizeLimit = -1;          // for the files the host writes: a disk that fills up
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

const std::string plugin = "plugin = orsadastd{suffix}\n";
const std::string output = "output = records\n";
const std::string withoutPlugin = "; atsrecord runs without a plug-in\n";

std::vector<Fault> faults() {
    return {
        {"NoSettings", "", {"orsadastd"}, Answers::DriversOwn, "atsrecord.ini: cannot open: ..."},
        {"NoEquals", plugin + "output records\n", {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini:2: expected name = value" + withoutPlugin},
        {"UnknownSetting", plugin + output + "pluggin = x\n", {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini:3: unknown setting 'pluggin' (plugin, output)" + withoutPlugin},
        {"SettingTwice", plugin + output + "Plugin = other\n", {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini:3: plugin is given twice" + withoutPlugin},
        {"EmptyValue", "plugin =   ; nothing\n" + output, {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini:1: plugin has no value" + withoutPlugin},
        {"NoPluginLine", output, {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini: no plugin line (plugin = the plug-in to run)" + withoutPlugin},
        {"NoOutputLine", plugin, {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini: no output line (output = the folder for the recorded scripts)" + withoutPlugin},
        {"PluginMissing", "plugin = nothing{suffix}\n" + output, {}, Answers::DriversOwn, "nothing{suffix}: cannot load..."},
        {"PluginIsTheRecorder", "plugin = atsrecord{suffix}\n" + output, {}, Answers::DriversOwn,
         "atsrecord.ini: plugin atsrecord{suffix} is atsrecord itself" + withoutPlugin},
        {"PluginOfAnotherWidth", "plugin = elf32.so\n" + output, {"@elf32"}, Answers::DriversOwn,
         "elf32.so: a 32-bit ..."},
        {"PluginIsACopyOfTheRecorder", "plugin = copy{suffix}\n" + output, {"@recorder-copy"}, Answers::DriversOwn,
         "atsrecord.ini: plugin copy{suffix} is atsrecord itself" + withoutPlugin},
        {"PluginOfAnotherVersion", "plugin = v1{suffix}\n" + output, {"@other-version"}, Answers::DriversOwn,
         "v1.so: answers interface version 65536 to GetPluginVersion, expected 131072; atsrecord runs without it\n", true},
        {"PluginWithoutAnEntryPoint", "plugin = nb{suffix}\n" + output, {"@no-beacon"}, Answers::DriversOwn,
         "nb.so: missing entry point SetBeaconData" + withoutPlugin, true},
        {"OutputIsAFile", plugin + "output = notes.txt\n", {"orsadastd", "notes.txt"}, Answers::ThePlugin,
         "notes.txt: the folder for the recordings cannot be made: is not a folder; the run is not recorded\n"},
        {"OutputInAMissingFolder", plugin + "output = none/records\n", {"orsadastd"}, Answers::ThePlugin,
         "none/records: the folder for the recordings cannot be made: ..."},
        {"DiskFull", plugin + output, {"orsadastd"}, Answers::ThePlugin,
         "records/orsadastd-0001.script: cannot write: File too large; recording stopped, the plug-in runs on\n", true,
         300000},
    };
}

class Faults : public Recorder, public testing::WithParamInterface<Fault> {};

INSTANTIATE_TEST_SUITE_P(Table, Faults, testing::ValuesIn(faults()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Faults, HostGetsAnAnswerAndTheLogSaysWhy) {
    const Fault& f = GetParam();
    if (f.linuxOnly && underWine) GTEST_SKIP() << "a case for the Linux recorder";
    auto expand = [&](std::string text) { return std::regex_replace(text, std::regex("\\{suffix\\}"), host_.suffix); };
    if (!f.ini.empty()) ini(expand(f.ini));
    for (const std::string& file : f.files) {
        if (file == "@other-version") fs::copy_file(FAKE_OTHER_VERSION, work() / "v1.so");
        else if (file == "@no-beacon") fs::copy_file(FAKE_NO_BEACON, work() / "nb.so");
        else if (file == "@elf32") writeFile(work() / "elf32.so", std::string("\x7f" "ELF\x01\x01\x01") +
                                                                  std::string(11, '\0') + "\x03" + std::string(33, '\0'));
        else if (file == "@recorder-copy") fs::copy_file(host_.recorder, work() / ("copy" + host_.suffix));
        else if (file == "notes.txt") writeFile(work() / file, "notes\n");
        else copyPlugin(file);
    }

    if (f.answers == Answers::DriversOwn) {
        // A plug-in that writes no slot and returns the handles as the driver set them.
        writeFile(work() / "s.script", spec + "Initialize 0\nSetBrake 3\nSetPower 2\nSetReverser -1\nKeyDown 4\n"
                                              "Elapse speed=50 time=0 location=100\nexpect brake=3 power=2 reverser=-1 "
                                              "constantSpeed=0 panel[0..255]=untouched sound[0..255]=untouched\n");
        const auto ran = atshost({"run", recorderFile(), "s.script"});
        EXPECT_EQ(ran.exit, 0) << ran.err;
        EXPECT_FALSE(fs::exists(work() / "records")) << "a recording without the plug-in";
    } else {
        fs::copy_file(fs::path(EXAMPLES_DIR) / "orsadastd-beacon-trip.drive", work() / "d.drive");
        const bool traced = f.fileSizeLimit < 0;
        auto drive = [&](const std::string& library, const std::string& trace) {
            std::vector<std::string> args = {"drive", library, "d.drive", "--any-plugin", "--profile",
                                             std::string(PROFILES_DIR) + "/orsadastd.toml"};
            if (traced) args.insert(args.end(), {"--trace", trace});
            return atshost(args, f.fileSizeLimit);
        };
        const auto direct = drive(pluginFile("orsadastd"), "direct.csv");
        const auto through = drive(recorderFile(), "through.csv");
        EXPECT_EQ(through.exit, direct.exit) << through.err;
        EXPECT_EQ(through.out, direct.out);
        if (traced) {
            EXPECT_TRUE(readFile(work() / "through.csv") == readFile(work() / "direct.csv"));
        }
    }
    const std::string expected = expand(f.log);
    const std::string written = log();
    // The log is read by the author of a vehicle in the simulator, where atshost's advice is none.
    EXPECT_EQ(written.find("atshost"), std::string::npos) << written;
    if (expected.ends_with("...")) {
        EXPECT_EQ(written.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3)) << written;
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
    } else {
        EXPECT_EQ(written, expected);
    }
}

}  // namespace

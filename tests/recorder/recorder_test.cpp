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

// One load is one script: the calls before the first run, every run and every restart, a run without a frame too
// (its calls change the plug-in); a load without a frame leaves none, and older recordings are kept.
TEST_F(Recorder, OneScriptPerLoadHoldsEveryRunAndRestart) {
    copyPlugin("orsadastd");
    ini("plugin = orsadastd" + host_.suffix + "\noutput = records\n");
    fs::create_directories(work() / "records");
    writeFile(work() / "records/orsadastd-0001.script", "an older recording\n");
    writeFile(work() / "s.script", spec + "SetBrake 9\nDoorClose\nKeyDown 0\nInitialize 1\nKeyDown 1\n"
                                   "Initialize 0\nKeyDown 0\nElapse speed=0 time=0 location=0\n"
                                   "SetBrake 9\nElapse time=20\nInitialize 1\nElapse speed=30 time=1000 location=5\n"
                                   "expect brake=9\n");
    EXPECT_EQ(atshost({"run", recorderFile(), "s.script"}).exit, 0);
    // A load that makes no frame.
    writeFile(work() / "none.script", spec + "Initialize 0\nKeyDown 1\nGetPluginVersion\nexpect version=131072\n");
    atshost({"run", recorderFile(), "none.script"});
    EXPECT_EQ(readFile(work() / "records/orsadastd-0001.script"), "an older recording\n");
    const std::string recording = readFile(work() / "records/orsadastd-0002.script");
    EXPECT_EQ(recording.find("plugin orsadastd\n"), 0u) << recording;
    EXPECT_NE(recording.find(spec + "SetBrake 9\nDoorClose\nKeyDown 0\nInitialize 1\nKeyDown 1\nInitialize 0\n"
                                    "KeyDown 0\nElapse speed=0 time=0 location=0\n"),
              std::string::npos) << recording;
    EXPECT_NE(recording.find("Initialize 1\nElapse speed=30 time=1000 location=5\n"), std::string::npos) << recording;
    EXPECT_EQ(std::distance(fs::directory_iterator(work() / "records"), fs::directory_iterator()), 2)
        << "a load without a frame left a file";
    const auto replayed = linuxAtshost({"run", (nativePlugins / "orsadastd.so").string(), "records/orsadastd-0002.script"});
    EXPECT_EQ(replayed.exit, 0) << replayed.err;
    EXPECT_NE(replayed.out.find(": 3 frames, every expectation held"), std::string::npos) << replayed.out;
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

// Settings saved as UTF-16 (a Windows editor's "Unicode"), little- or big-endian, in a folder named in Cyrillic: the
// recorder finds its folder, reads them, records, and logs there.
TEST_F(Recorder, InAFolderNamedPoezdWithSettingsInUtf16) {
    const fs::path folder = work() / "\u041f\u043e\u0435\u0437\u0434";  // Поезд
    fs::create_directories(folder);
    fs::copy_file(host_.recorder, folder / recorderFile());
    fs::copy_file(host_.plugins / pluginFile("orsadastd"), folder / pluginFile("orsadastd"));
    writeFile(folder / "s.script", spec + "Initialize 0\nSetBrake 3\nElapse speed=0 time=0 location=0\nexpect brake=3\n");
    // The host in that folder, the recorder and the script named from there: the names the host is given are ASCII,
    // the folders the recorder finds and makes are not.
    auto run = [&] {
        std::vector<std::string> command = host_.command;
        command.insert(command.end(), {"run", recorderFile(), "s.script"});
        return atstest::runProgram({command, folder}, dir_);
    };
    for (const bool little : {true, false}) {
        const std::string settings = "plugin = orsadastd" + host_.suffix + "\r\noutput = \u0437\u0430\u043f\u0438\u0441\u0438\r\n";
        std::string utf16 = little ? "\xff\xfe" : "\xfe\xff";
        // The settings are ASCII but for the output folder's Cyrillic letters, all of two bytes in UTF-8.
        for (std::size_t i = 0; i < settings.size();) {
            const auto c = static_cast<unsigned char>(settings[i]);
            std::uint32_t code = c;
            std::size_t n = 1;
            if (c >= 0xc0) {
                code = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(settings[i + 1]) & 0x3fu);
                n = 2;
            }
            const char units[2] = {static_cast<char>(code & 0xff), static_cast<char>(code >> 8)};
            utf16 += little ? std::string{units[0], units[1]} : std::string{units[1], units[0]};
            i += n;
        }
        writeFile(folder / "atsrecord.ini", utf16);
        const auto ran = run();
        EXPECT_EQ(ran.exit, 0) << ran.err;
        EXPECT_FALSE(fs::exists(folder / "atsrecord.log")) << readFile(folder / "atsrecord.log");
    }
    const fs::path records = folder / "\u0437\u0430\u043f\u0438\u0441\u0438";  // записи
    EXPECT_TRUE(fs::exists(records / "orsadastd-0001.script"));
    EXPECT_TRUE(fs::exists(records / "orsadastd-0002.script"));
    // And it logs there.
    writeFile(folder / "atsrecord.ini", "plugin = nothing" + host_.suffix + "\noutput = records\n");
    run();
    EXPECT_EQ(readFile(folder / "atsrecord.log").find("nothing" + host_.suffix + ": "), 0u) << readFile(folder / "atsrecord.log");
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

// A host process that loads the recorder, drives a run of frames far faster than real time and ends without Dispose:
// exiting (the system runs the recorder's exit code), unloading the recorder, or killed at once. An exiting or
// unloading host leaves the whole run; a killed one leaves what the writer thread wrote before (the frames of the
// last moment are all there was), never an empty file, and what it leaves replays.
enum class HostEnds { Killed, ExitsWithoutDispose, UnloadsWithoutDispose };

void PrintTo(HostEnds ends, std::ostream* out) { *out << static_cast<int>(ends); }

class WithoutDispose : public Recorder, public testing::WithParamInterface<HostEnds> {};

INSTANTIATE_TEST_SUITE_P(Hosts, WithoutDispose,
                         testing::Values(HostEnds::Killed, HostEnds::ExitsWithoutDispose, HostEnds::UnloadsWithoutDispose),
                         [](const auto& info) {
                             return info.param == HostEnds::Killed ? "Killed"
                                    : info.param == HostEnds::ExitsWithoutDispose ? "Exits" : "Unloads";
                         });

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
        if (GetParam() == HostEnds::UnloadsWithoutDispose) delete recorder;
        std::exit(0);  // without Dispose
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const fs::path file = work() / "records/orsadastd-0001.script";
    const bool whole = GetParam() != HostEnds::Killed;
    if (!whole && !fs::exists(file)) return;  // killed before the writer's first write
    const std::string recording = readFile(file);
    ASSERT_FALSE(recording.empty()) << "an empty recording";
    EXPECT_EQ(recording.back(), '\n') << "the recording ends in the middle of a line";
    const auto replayed = linuxAtshost({"run", (nativePlugins / "orsadastd.so").string(), "records/orsadastd-0001.script"});
    EXPECT_EQ(replayed.exit, 0) << replayed.err;
    if (whole) {
        EXPECT_NE(replayed.out.find(": " + std::to_string(frames) + " frames"), std::string::npos) << replayed.out;
        EXPECT_NE(recording.find("# the last frame: every value it held"), std::string::npos);
    }
}

// --- The small host ----------------------------------------------------------------------------------------------

// The project's own small host (host/recorder_host.cpp), of the platform under test: natively, or its .exe from the
// Windows tree of the recorder under Wine.
class SmallHost : public Recorder {
protected:
    atstest::Ran host(const std::vector<std::string>& args) const {
        std::vector<std::string> command;
        if (underWine) {
            command = {"wine", (host_.recorder.parent_path().parent_path() / "tests/recorder/host/recorder_host.exe").string()};
        } else {
            command = {RECORDER_HOST};
        }
        command.push_back((work() / recorderFile()).string());
        command.insert(command.end(), args.begin(), args.end());
        return atstest::runProgram({command, work()}, dir_);
    }
    // The frames a host made ("frames N"), and the frames a replay of the recording ran.
    static int madeBy(const atstest::Ran& ran) {
        std::smatch m;
        return std::regex_search(ran.out, m, std::regex("frames (\\d+)")) ? std::stoi(m[1]) : -1;
    }
    atstest::Ran replay(const std::string& recording) const {
        return linuxAtshost({"run", (nativePlugins / "orsadastd.so").string(), recording});
    }
    static int replayed(const atstest::Ran& ran) {
        std::smatch m;
        return std::regex_search(ran.out, m, std::regex(": (\\d+) frames?, every expectation held")) ? std::stoi(m[1]) : -1;
    }
    void SetUp() override {
        Recorder::SetUp();
        copyPlugin("orsadastd");
        ini("plugin = orsadastd" + host_.suffix + "\noutput = records\n");
    }
};

// Handles, doors and a key before the first Initialize, a restart without a reload that sends no new DoorClose, a
// run without a frame: the recording replays whole from a freshly loaded plug-in, every frame the host made.
TEST_F(SmallHost, CallsBeforeInitializeAndRestartsReplayWhole) {
    const auto ran = host({"restarts"});
    ASSERT_EQ(ran.exit, 0) << ran.err;
    ASSERT_EQ(madeBy(ran), 1200) << ran.out;
    EXPECT_FALSE(fs::exists(work() / "atsrecord.log")) << log();
    const std::string recording = readFile(work() / "records/orsadastd-0001.script");
    EXPECT_NE(recording.find("SetBrake 9\nSetReverser 1\nDoorClose\nKeyDown 0\nInitialize 0\n"), std::string::npos);
    const auto replay = this->replay("records/orsadastd-0001.script");
    EXPECT_EQ(replay.exit, 0) << replay.err;
    EXPECT_EQ(replayed(replay), 1200) << replay.out;
}

// A host unloading the recorder without Dispose: the run is all there.
TEST_F(SmallHost, UnloadedWithoutDisposeLeavesTheWholeRun) {
    // The recorder keeps the plug-in loaded when it is unloaded without Dispose (unloading it from inside the
    // system's loader is not safe): under the sanitizers, that is a leak at the end of the host.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const auto ran = host({"unloaded"});
    ASSERT_EQ(ran.exit, 0) << ran.err;
    const auto replay = this->replay("records/orsadastd-0001.script");
    EXPECT_EQ(replay.exit, 0) << replay.err;
    EXPECT_EQ(replayed(replay), madeBy(ran)) << replay.out;
}

// Killed at a frame between the 6th and the 7th second of real-time frames (chosen from a fixed seed): the recording
// replays, and lacks at most the frames of the last second of wall clock before the kill (60 at 60 frames a second).
TEST_F(SmallHost, KilledAfterSecondsOfRealTimeLosesAtMostASecond) {
    const auto ran = host({"killed", "2812"});
    ASSERT_NE(ran.exit, 0) << "the host was not killed";
    const int made = madeBy(ran);
    ASSERT_GE(made, 360) << ran.out << ran.err;
    const auto replay = this->replay("records/orsadastd-0001.script");
    EXPECT_EQ(replay.exit, 0) << replay.err;
    const int kept = replayed(replay);
    // A second of frames: 60 at 60 frames a second, more when a loaded machine held the host back and it caught up.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ran.out, m, std::regex("last second (\\d+)"))) << ran.out;
    const int lastSecond = std::max(60, std::stoi(m[1]));
    EXPECT_LE(kept, made);
    EXPECT_GE(kept, made - lastSecond) << "more than a second of frames lost: " << kept << " of " << made;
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
const std::string notRecorded = "; the run is not recorded\n";

std::vector<Fault> faults() {
    return {
        {"NoSettings", "", {"orsadastd"}, Answers::DriversOwn, "atsrecord.ini: cannot open: ..."},
        {"NoEquals", plugin + "output records\n", {"orsadastd"}, Answers::ThePlugin,
         "atsrecord.ini:2: expected name = value, got 'output records'" + notRecorded},
        {"UnknownSetting", plugin + output + "pluggin = x\n", {"orsadastd"}, Answers::ThePlugin,
         "atsrecord.ini:3: unknown setting 'pluggin' (plugin, output)" + notRecorded},
        {"OnlyAMisspeltPlugin", "pluggin = orsadastd{suffix}\n" + output, {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini:1: unknown setting 'pluggin' (plugin, output)" + withoutPlugin},
        {"SettingTwice", plugin + output + "Plugin = other\n", {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini:3: plugin is given twice" + withoutPlugin},
        {"OutputTwice", plugin + output + "output = other\n", {"orsadastd"}, Answers::ThePlugin,
         "atsrecord.ini:3: output is given twice" + notRecorded},
        {"EmptyValue", "plugin =   ; nothing\n" + output, {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini:1: plugin has no value" + withoutPlugin},
        {"EmptyOutput", plugin + "output = \"\"\n", {"orsadastd"}, Answers::ThePlugin,
         "atsrecord.ini:2: output has no value" + notRecorded},
        {"NoPluginLine", output, {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini: no plugin line (plugin = the plug-in to run)" + withoutPlugin},
        {"NoOutputLine", plugin, {"orsadastd"}, Answers::ThePlugin,
         "atsrecord.ini: no output line (output = the folder for the recorded scripts)" + notRecorded},
        // A long value is quoted as atshost quotes: at most 60 characters and the length.
        {"LongUnknownSetting", plugin + output + std::string(5000, 'x') + " = 1\n", {"orsadastd"}, Answers::ThePlugin,
         "atsrecord.ini:3: unknown setting '" + std::string(60, 'x') + "... (5000 bytes)' (plugin, output)" +
             notRecorded},
        {"Utf32Settings", std::string("\xff\xfe\0\0p\0\0\0", 8), {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini is UTF-32, which the recorder does not read: save it as UTF-8 or UTF-16" + withoutPlugin},
        {"HalfASurrogate", std::string("\xff\xfe\x00\xd8", 4), {"orsadastd"}, Answers::DriversOwn,
         "atsrecord.ini is UTF-16 (little-endian) but holds half of a surrogate pair at byte 2" + withoutPlugin},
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
         "none{sep}records: the folder for the recordings cannot be made: ..."},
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
    auto expand = [&](std::string text) {
        text = std::regex_replace(text, std::regex("\\{suffix\\}"), host_.suffix);
        return std::regex_replace(text, std::regex("\\{sep\\}"), underWine ? "\\" : "/");  // the platform's separator
    };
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
        } else {
            // A full disk leaves the lines written before it, which replay.
            const auto replayed = linuxAtshost({"run", (nativePlugins / "orsadastd.so").string(),
                                                "records/orsadastd-0001.script"});
            EXPECT_EQ(replayed.exit, 0) << replayed.err;
        }
    }
    const std::string expected = expand(f.log);
    const std::string written = log();
    if (expected.find("the run is not recorded") != std::string::npos) {
        EXPECT_FALSE(fs::exists(work() / "records")) << "a recording of a run that is not recorded";
    }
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

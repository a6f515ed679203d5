// Bad input through the built atshost: every row runs the program in a fresh folder of its own and checks the exit
// code, the one line on stderr (nothing on stdout), and that every file in the folder, inputs and older outputs
// alike, is byte for byte what it was, with no file added.
//
// The same table runs against the Linux atshost and, under Wine, against both atshost.exe builds: the environment
// variables ATSHOST_UNDER_TEST (the command, e.g. "wine /path/atshost.exe"), ATSHOST_PLUGINS (the folder of the
// built plug-ins) and ATSHOST_PLUGIN_SUFFIX (.so or .dll) choose the host; without them it is the Linux one.
// Arguments are relative to the row's folder, so the messages are the same on every platform.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

// Which hosts a row applies to.
enum Hosts : unsigned { Linux = 1, Windows32 = 2, Windows64 = 4, Windows = Windows32 | Windows64, All = 7 };

// A file of the row's folder: literal text, or one of the special contents below.
struct File {
    std::string name;
    std::string text;
};
// The plug-in under test, as {plugin} names it.
const std::string thePlugin = "@plugin";
// Its first 5000 bytes.
const std::string truncatedPlugin = "@truncated";
// A plug-in of the other width (Windows hosts only).
const std::string otherWidthPlugin = "@other-width";
// A plug-in built for Windows, given to the Linux host.
const std::string windowsPlugin = "@windows";
// A library that answers another interface version, and one without SetBeaconData (Linux only).
const std::string otherVersionPlugin = "@other-version";
const std::string noBeaconPlugin = "@no-beacon";
// A folder.
const std::string folder = "@folder";
// "@plugin:NAME": the built plug-in NAME.
const std::string namedPlugin = "@plugin:";

struct Row {
    const char* name;
    unsigned hosts;
    std::vector<File> files;
    std::vector<std::string> args;  // {plugin}: the plug-in's file name; {dir}: the row's folder
    int exit;
    std::string message;  // the line on stderr; a final "..." matches any rest
    std::vector<std::string> readOnly = {};
    long fileSizeLimit = -1;  // bytes a file may grow to: a disk that fills up
};

const std::string spec = "SetVehicleSpec brakeNotches=8\nInitialize 0\n";
const std::string script = spec + "Elapse speed=0\nexpect brake=0\n";
const std::string drive = "line length=500\ntarget at=0 speed=40\nexpect end=line\n";
const std::string trace = "time_ms,location_m,brake,events\n0,0.000,9,SetBrake 9\n17,0.000,9,\n";
// A drive that passes a type-9 beacon, and a profile of that type whose check's limit is `limit`.
const std::string beaconDrive = "line length=500\ntarget at=0 speed=40\nbeacon at=100 type=9 signal=0 value=60\n";
std::string limitProfile(const std::string& limit) {
    return "plugin = \"orsadastd\"\nbeacons = [ { type = 9, name = \"x\", checks = [ { limit = " + limit + " } ] } ]\n";
}
// A profile whose panel slot 1 is a lamp that shows the limit `limit`.
std::string lampProfile(const std::string& limit) {
    return "plugin = \"orsadastd\"\npanel = [ { slot = 1, name = \"a\", kind = \"lamp\", limit = " + limit + " } ]\n";
}
// A drive with a station of the name `name` (as the drive file writes it).
std::string stationDrive(const std::string& name) {
    return "line length=500\ntarget at=0 speed=40\nstation at=300 name=" + name + "\n";
}
// A drive of 70 000 frames, whose trace (some 7 MB) is written in blocks while it runs.
const std::string longDrive =
    "step 0.001\nlimit time=70\nline length=100000\ntarget at=0 speed=80\nat time=0 KeyDown 0\n";

// The demo's plug-ins but orsadastd, which every row's folder holds, in the folder `in` ("" or "p/"); then `more`,
// which may replace one of them.
std::vector<File> demoPlugins(const std::string& in, const std::vector<File>& more = {}) {
    std::vector<File> files;
    if (!in.empty()) files.push_back({in, folder});
    for (const char* name : {"Ats", "orsadafirst", "orsadagov"}) {
        files.push_back({in + name + "{suffix}", namedPlugin + name});
    }
    files.insert(files.end(), more.begin(), more.end());
    return files;
}
const std::vector<std::string> demoHere = {"demo", "--plugins", ".", "--out", "o"};

// A row that gives `file`, holding `content`, as the plug-in of a valid script.
Row pluginRow(const char* name, unsigned hosts, const std::string& file, const std::string& content,
              const std::string& message) {
    return {name, hosts, {{"s.script", script}, {file, content}}, {"run", file, "s.script", "--any-plugin"}, 2,
            message};
}

// A row of a script, s.script holding `text`, that `atshost run` refuses with exit 2 and `message`.
Row scriptRow(const char* name, const std::string& text, const std::string& message) {
    return {name, All, {{"s.script", text}}, {"run", "{plugin}", "s.script"}, 2, message};
}

// A row of a drive, d.drive holding `text`, that `atshost drive` refuses with exit 2 and `message`.
Row driveRow(const char* name, const std::string& text, const std::string& message) {
    return {name, All, {{"d.drive", text}}, {"drive", "{plugin}", "d.drive"}, 2, message};
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // Script grammar.
        scriptRow("UnknownCall", spec + "Frobnicate 3\n", "s.script:3: unknown call 'Frobnicate'"),
        scriptRow("LoadIsTheHosts", "Load\n",
                  "s.script:1: Load is made by the host itself when it loads and unloads the plug-in"),
        scriptRow("UnknownArgument", "SetVehicleSpec brakeNotches=8 wheels=4\n",
                  "s.script:1: SetVehicleSpec: unknown argument wheels="),
        scriptRow("MissingArgument", "SetVehicleSpec cars=4\n",
                  "s.script:1: SetVehicleSpec: missing argument brakeNotches="),
        scriptRow("MalformedNumber", spec + "KeyDown 4x\n", "s.script:3: key '4x' is not a 32-bit integer"),
        scriptRow("IntegerOutOfRange", "SetVehicleSpec brakeNotches=3000000000\n",
                  "s.script:1: brakeNotches '3000000000' is out of range for a 32-bit integer"),
        scriptRow("FloatOutOfRange", spec + "Elapse speed=1e39\n",
                  "s.script:3: speed '1e39' is out of range for a 32-bit float"),
        scriptRow("SlotOutOfRange", spec + "Elapse\nexpect panel[256]=0\n",
                  "s.script:4: panel slot 256 is outside 0 to 255"),
        scriptRow("ElapseBeforeInitialize", "SetVehicleSpec brakeNotches=8\nElapse speed=3\n",
                  "s.script:2: Elapse before Initialize"),
        scriptRow("CallMissingFromThePlugin", spec + "Elapse\nMasconKeyLoc 1\nexpect brake=0\n",
                  "s.script:4: {plugin} has no entry point MasconKeyLoc"),
        scriptRow("ExpectBeforeElapse", spec + "expect brake=8\n", "s.script:3: expect brake: no Elapse before it"),
        scriptRow("TooManyFrames", spec + "Elapse frames=10000001 step=0\n",
                  "s.script:3: Elapse: frames must be at most 10000000"),
        scriptRow("ClockPastItsRange", spec + "Elapse time=2147483600 frames=100 step=1\nexpect brake>=0\n",
                  "s.script:3: Elapse: the time of the last frame is out of range"),
        scriptRow("NegativeStep", spec + "Elapse frames=2 step=-1\nexpect brake>=0\n",
                  "s.script:3: Elapse: step must not be negative"),
        scriptRow("HoldBeforeElapse", spec + "hold brake=8\n", "s.script:3: hold brake: no Elapse before it"),
        scriptRow("HoldVersion", spec + "GetPluginVersion\nElapse\nhold version=131072\n",
                  "s.script:5: hold version: no frame answers it (expect version= checks it)"),
        scriptRow("EmergencyWithoutSpec", "expect brake=emergency\n",
                  "s.script:1: brake 'emergency' needs the brake notches of a SetVehicleSpec before it"),

        // Files that are not what they should be.
        {"MissingScript", All, {}, {"run", "{plugin}", "s.script"}, 2, "s.script: cannot open: ..."},
        scriptRow("ScriptIsAFolder", folder, "s.script: is a folder, not a file"),
        scriptRow("EmptyScript", "", "s.script: no call in the file"),
        scriptRow("CommentOnlyScript", "# nothing\n\n   # still nothing\n", "s.script: no call in the file"),
        driveRow("DriveIsAFolder", folder, "d.drive: is a folder, not a file"),
        scriptRow("ScriptForAnotherPlugin", "plugin Ats\n" + script,
                  "s.script:1: written for the plug-in Ats, not orsadastd (--any-plugin runs it anyway)"),
        driveRow("DriveForAnotherPlugin", "plugin Ats\n" + drive,
                 "d.drive:1: written for the plug-in Ats, not orsadastd (--any-plugin runs it anyway)"),
        {"AbsolutePathIsNoOption", All, {{"s.script", ""}}, {"run", "{plugin}", "{dir}/s.script"}, 2,
         "{dir}/s.script: no call in the file"},

        // Plug-ins that cannot be used.
        {"PluginMissing", All, {{"s.script", script}}, {"run", "nothing{suffix}", "s.script", "--any-plugin"}, 2,
         "nothing{suffix}: no such file; the plug-in library (.so or .dll) comes first: atshost run PLUGIN SCRIPT"},
        // A missing plug-in is named before the script's plugin header is compared with it.
        {"PluginMissingBeforeTheHeader", All, {{"s.script", "plugin orsadastd\n" + script}},
         {"run", "orsadastd.dll.so", "s.script"}, 2,
         "orsadastd.dll.so: no such file; the plug-in library (.so or .dll) comes first: atshost run PLUGIN SCRIPT"},
        pluginRow("PluginIsAFolder", All, "lib{suffix}", folder, "lib{suffix}: is a folder, not a plug-in library; the plug-in library (.so or .dll) comes first: atshost run PLUGIN SCRIPT"),
        pluginRow("PluginIsEmpty", All, "lib{suffix}", "", "lib{suffix}: is empty, not a plug-in library; the plug-in library (.so or .dll) comes first: atshost run PLUGIN SCRIPT"),
        {"PluginIsText", All, {{"s.script", script}}, {"run", "s.script", "s.script", "--any-plugin"}, 2,
         "s.script: not a plug-in library (neither a Linux shared object nor a Windows DLL); the plug-in library (.so or .dll) comes first: atshost run PLUGIN SCRIPT"},
        {"PluginIsTheReadme", All, {{"s.script", "plugin orsadastd\n" + script}, {"README.md", "# The plug-ins\n"}},
         {"run", "README.md", "s.script"}, 2,
         "README.md: not a plug-in library (neither a Linux shared object nor a Windows DLL); the plug-in library (.so or .dll) comes first: atshost run PLUGIN SCRIPT"},
        {"PluginIsAFolderOfPlugins", All, {{"d.drive", drive}, {"plugins", folder}}, {"drive", "plugins", "d.drive"}, 2,
         "plugins: is a folder, not a plug-in library; the plug-in library (.so or .dll) comes first: atshost drive "
         "PLUGIN DRIVE"},
        // The two arguments the wrong way round, and a file given to the command of the other kind.
        {"DriveBeforeThePlugin", All, {{"d.drive", drive}}, {"drive", "d.drive", "{plugin}"}, 2,
         "{plugin}: is the plug-in, and d.drive is not one: the plug-in comes first: atshost drive {plugin} d.drive"},
        {"ScriptBeforeThePlugin", All, {{"s.script", script}}, {"run", "s.script", "{plugin}"}, 2,
         "{plugin}: is the plug-in, and s.script is not one: the plug-in comes first: atshost run {plugin} s.script"},
        {"ScriptGivenToDrive", All, {{"s.script", script}}, {"drive", "{plugin}", "s.script"}, 2,
         "s.script: a call script, not a drive: atshost run {plugin} s.script replays it"},
        {"ScriptGivenToLock", All, {{"s.script", script}}, {"lock", "{plugin}", "s.script", "-o", "l.script"}, 2,
         "s.script: a call script, not a drive: atshost run {plugin} s.script replays it"},
        {"DriveGivenToRun", All, {{"d.drive", drive}}, {"run", "{plugin}", "d.drive"}, 2,
         "d.drive: a drive, not a call script: atshost drive {plugin} d.drive drives it"},
        pluginRow("PluginCutShort", All, "cut{suffix}", truncatedPlugin,
         "cut{suffix}: the library is cut short: the file has 5000 bytes, its headers describe ..."),
        pluginRow("PluginOfTheOtherWidth32", Windows32, "other.dll", otherWidthPlugin,
         "other.dll: a 64-bit library: use the 64-bit atshost.exe"),
        pluginRow("PluginOfTheOtherWidth64", Windows64, "other.dll", otherWidthPlugin,
         "other.dll: a 32-bit library: use the 32-bit atshost.exe"),
        pluginRow("WindowsPluginOnLinux", Linux, "win.dll", windowsPlugin,
         "win.dll: a 64-bit Windows library: use the 64-bit atshost.exe on Windows"),
        pluginRow("PluginOtherVersion", Linux, "v1.so", otherVersionPlugin,
         "v1.so: answers interface version 65536 to GetPluginVersion, expected 131072"),
        pluginRow("PluginWithoutEntryPoint", Linux, "nb.so", noBeaconPlugin,
         "nb.so: missing entry point SetBeaconData"),

        // Outputs that would overwrite an input or another output, or cannot be written.
        {"TraceIsTheScript", All, {{"s.script", script}}, {"run", "{plugin}", "s.script", "--trace", "s.script"}, 2,
         "s.script: --trace names the script (s.script), which the run reads"},
        {"TraceIsTheScriptSpeltOtherwise", All, {{"s.script", script}},
         {"run", "{plugin}", "s.script", "--trace", "./s.script"}, 2,
         "./s.script: --trace names the script (s.script), which the run reads"},
        {"TraceIsThePlugin", All, {{"s.script", script}}, {"run", "{plugin}", "s.script", "--trace", "{plugin}"}, 2,
         "{plugin}: --trace names the plug-in ({plugin}), which the run reads"},
        {"TraceIsADriveThroughALink", Linux, {{"d.drive", drive}, {"link.csv", "@link:d.drive"}},
         {"drive", "{plugin}", "d.drive", "--trace", "link.csv"}, 2,
         "link.csv: --trace names the drive (d.drive), which the run reads"},
        // Links that lead to no file to put in their place.
        {"TraceIsADanglingLink", Linux, {{"s.script", script}, {"gone.csv", "@link:none/t.csv"}},
         {"run", "{plugin}", "s.script", "--trace", "gone.csv"}, 2, "gone.csv: --trace: is a link that leads nowhere"},
        {"TraceIsALinkToADevice", Linux, {{"s.script", script}, {"null.csv", "@link:/dev/null"}},
         {"run", "{plugin}", "s.script", "--trace", "null.csv"}, 2,
         "null.csv: --trace: is a link to something that is not a regular file"},
        {"PlotIsALinkToAFolder", Linux, {{"d.drive", drive}, {"plots", folder}, {"p.svg", "@link:plots"}},
         {"drive", "{plugin}", "d.drive", "--plot", "p.svg"}, 2,
         "p.svg: --plot: is a link to something that is not a regular file"},
        // Standard input is /dev/null; standard output is a file, which a trace must not take the place of.
        {"TraceIsStandardInput", Linux, {{"s.script", script}},
         {"run", "{plugin}", "s.script", "--trace", "/dev/stdin"}, 2,
         "/dev/stdin: --trace: is a link to something that is not a regular file"},
        {"TraceIsStandardOutput", Linux, {{"s.script", script}},
         {"run", "{plugin}", "s.script", "--trace", "/proc/self/fd/1"}, 2,
         "/proc/self/fd/1: --trace: is a link into /proc, to a file open in a process"},
        {"TraceAndReportThroughLinksToOneFile", Linux,
         {{"d.drive", drive}, {"real", folder}, {"real/l.script", "older\n"}, {"a.script", "@link:real/l.script"},
          {"b.csv", "@link:a.script"}},
         {"drive", "{plugin}", "d.drive", "--report", "a.script", "--trace", "b.csv"}, 2,
         "a.script: both --trace and --report name this file"},
        {"TraceIsReadOnly", All, {{"s.script", script}, {"old.csv", "older trace\n"}},
         {"run", "{plugin}", "s.script", "--trace", "old.csv"}, 2, "old.csv: --trace: is read-only", {"old.csv"}},
        {"TraceAndPlotTheSameFile", All, {{"d.drive", drive}},
         {"drive", "{plugin}", "d.drive", "--trace", "same.out", "--plot", "same.out"}, 2,
         "same.out: both --trace and --plot name this file"},
        {"PlotIsAFolder", All, {{"d.drive", drive}, {"plots", folder}},
         {"drive", "{plugin}", "d.drive", "--plot", "plots"}, 2, "plots: --plot: is a folder"},
        {"TraceInAMissingFolder", All, {{"s.script", script}},
         {"run", "{plugin}", "s.script", "--trace", "none/t.csv"}, 2,
         "none/t.csv: --trace: its folder none does not exist"},
        {"TraceEmptyPath", All, {{"s.script", script}}, {"run", "{plugin}", "s.script", "--trace", ""}, 2,
         "--trace: the path is empty"},
        {"OutputsKeptWhenThePluginFails", All, {{"s.script", script}, {"t.csv", "older trace\n"}, {"cut{suffix}", truncatedPlugin}},
         {"run", "cut{suffix}", "s.script", "--any-plugin", "--trace", "t.csv"}, 2,
         "cut{suffix}: the library is cut short: ..."},
        // A trace being written when the run fails: the blocks not yet written are dropped with the file; a write
        // that fails is reported as the file's, once the drive is done.
        {"TraceDroppedWhenTheDriveFailsMidway", All,
         {{"d.drive", longDrive + "at time=60 MasconKeyLoc 1\n"}, {"t.csv", "older trace\n"}},
         {"drive", "{plugin}", "d.drive", "--trace", "t.csv"}, 2,
         "d.drive:6: {plugin} has no entry point MasconKeyLoc"},
        {"TraceOnADiskThatFillsMidway", Linux, {{"d.drive", longDrive}, {"t.csv", "older trace\n"}},
         {"drive", "{plugin}", "d.drive", "--trace", "t.csv"}, 2, "t.csv: cannot write", {}, 100000},
        // A trace of one block (3000 frames, some 180 kB), which is written when the drive is done.
        {"TraceOnAFullDiskInItsLastBlock", Linux,
         {{"d.drive", "step 0.01\nlimit time=30\nline length=100000\ntarget at=0 speed=80\nat time=0 KeyDown 0\n"},
          {"t.csv", "older trace\n"}},
         {"drive", "{plugin}", "d.drive", "--trace", "t.csv"}, 2, "t.csv: cannot write", {}, 100000},
        {"OlderOutputsKeptOnBadInput", All,
         {{"d.drive", "line length=500\nflux capacitor=1\n"}, {"t.csv", "older trace\n"}, {"p.svg", "older plot"}},
         {"drive", "{plugin}", "d.drive", "--trace", "t.csv", "--plot", "p.svg"}, 2, "d.drive:2: unknown line 'flux'"},

        // Locks: the drive read and the output checked before the plug-in runs.
        {"LockIntoTheDrive", All, {{"d.drive", drive}}, {"lock", "{plugin}", "d.drive", "-o", "d.drive"}, 2,
         "d.drive: -o names the drive (d.drive), which the run reads"},
        {"LockWithoutOutput", All, {{"d.drive", drive}}, {"lock", "{plugin}", "d.drive"}, 2,
         "atshost: -o is required"},
        {"LockIntoAMissingFolder", All, {{"d.drive", drive}}, {"lock", "{plugin}", "d.drive", "-o", "none/l.script"},
         2, "none/l.script: -o: its folder none does not exist"},
        {"LockKeptOnABadDrive", All, {{"d.drive", "line length=500\nflux capacitor=1\n"}, {"l.script", "older\n"}},
         {"lock", "{plugin}", "d.drive", "-o", "l.script"}, 2, "d.drive:2: unknown line 'flux'"},
        // A call of the drive that the plug-in cannot take, named at the drive's line: a timed call, a reset call
        // (after the trip at the beacon).
        {"LockKeptWhenATimedCallIsMissing", All,
         {{"d.drive", drive + "at time=1 MasconKeyLoc 1\n"}, {"l.script", "older\n"}},
         {"lock", "{plugin}", "d.drive", "-o", "l.script"}, 2, "d.drive:4: {plugin} has no entry point MasconKeyLoc"},
        {"LockKeptWhenAResetCallIsMissing", All,
         {{"d.drive", "line length=1500\ntarget at=0 speed=80\nbeacon at=400 type=9 signal=0 value=30\n"
                      "at time=0 KeyDown 0\nreset CabSelectSWChanged 1\n"},
          {"l.script", "older\n"}},
         {"lock", "{plugin}", "d.drive", "-o", "l.script"}, 2,
         "d.drive:5: {plugin} has no entry point CabSelectSWChanged"},
        {"LockForAnotherPlugin", All, {{"d.drive", "plugin Ats\n" + drive}},
         {"lock", "{plugin}", "d.drive", "-o", "l.script"}, 2,
         "d.drive:1: written for the plug-in Ats, not orsadastd (--any-plugin runs it anyway)"},

        // The demo: every plug-in found and loaded, and every output of every drive checked, before the first
        // drive runs; its outputs and its summaries wait for its end, and its folder is made only for a demo that
        // ends well. {/} is the platform's folder separator.
        {"DemoPluginIsNoLibrary", All, demoPlugins("", {{"orsadagov{suffix}", "junk\n"}}), demoHere, 2,
         ".{/}orsadagov{suffix}: not a plug-in library (neither a Linux shared object nor a Windows DLL)"},
        {"DemoPluginMissing", All, demoPlugins("p/"), {"demo", "--plugins", "p", "--out", "o"}, 2,
         "p{/}orsadastd{suffix}: not there; the demo drives Ats, orsadafirst, orsadagov and orsadastd "
         "(--plugins DIR names their folder)"},
        {"DemoPluginsFolderMissing", All, {}, {"demo", "--plugins", "none", "--out", "o"}, 2,
         "none: no such folder (--plugins DIR names the folder of the demo's plug-ins)"},
        {"DemoPluginsFolderIsAFile", All, {{"p", "text\n"}}, {"demo", "--plugins", "p", "--out", "o"}, 2,
         "p: is not a folder (--plugins DIR names the folder of the demo's plug-ins)"},
        {"DemoOutputIsAPluginThroughALink", Linux,
         demoPlugins("", {{"o", folder}, {"o/orsadastd-beacon-trip.csv", "@link:../orsadastd.so"}}), demoHere, 2,
         "o/orsadastd-beacon-trip.csv: --out names the plug-in (./orsadastd.so), which the run reads"},
        {"DemoLastOutputReadOnly", All,
         demoPlugins("", {{"o", folder}, {"o/ats-speed-codes.csv", "older trace\n"},
                          {"o/orsadastd-beacon-trip.html", "older report\n"}}),
         demoHere, 2, "o{/}orsadastd-beacon-trip.html: --out: is read-only", {"o/orsadastd-beacon-trip.html"}},
        {"DemoOutIsAFile", All, demoPlugins("", {{"o", "text\n"}}), demoHere, 2, "o: cannot create: ..."},
        // The last drive's plug-in loads but answers another interface version: the drives before it have run,
        // and left nothing.
        {"DemoLastPluginOtherVersion", Linux, demoPlugins("", {{"orsadastd{suffix}", otherVersionPlugin}}),
         demoHere, 2, "./orsadastd.so: answers interface version 65536 to GetPluginVersion, expected 131072"},

        // The cab: everything is checked, the plug-in loaded and the port bound before it serves; nothing is
        // written. {busy-port} is a port of 127.0.0.1 that the test holds.
        {"CabPluginMissing", All, {{"l.script", "older\n"}}, {"cab", "nothing{suffix}", "--lock", "l.script"}, 2,
         "nothing{suffix}: no such file; the plug-in library (.so or .dll) comes first: atshost cab PLUGIN [DRIVE]"},
        {"CabPluginOtherVersion", Linux, {{"v1.so", otherVersionPlugin}}, {"cab", "v1.so", "--lock", "new.script"}, 2,
         "v1.so: answers interface version 65536 to GetPluginVersion, expected 131072"},
        {"CabBadDrive", All, {{"d.drive", "line length=500\nflux capacitor=1\n"}}, {"cab", "{plugin}", "d.drive"}, 2,
         "d.drive:2: unknown line 'flux'"},
        {"CabDriveForAnotherPlugin", All, {{"d.drive", "plugin Ats\n" + drive}}, {"cab", "{plugin}", "d.drive"}, 2,
         "d.drive:1: written for the plug-in Ats, not orsadastd (--any-plugin runs it anyway)"},
        {"CabLockIntoTheDrive", All, {{"d.drive", drive}}, {"cab", "{plugin}", "d.drive", "--lock", "d.drive"}, 2,
         "d.drive: --lock names the drive (d.drive), which the run reads"},
        {"CabLockIntoAMissingFolder", All, {}, {"cab", "{plugin}", "--lock", "none/l.script"}, 2,
         "none/l.script: --lock: its folder none does not exist"},
        {"CabProfileLimitNotFiniteForABeacon", All,
         {{"d.drive", beaconDrive}, {"p.toml", limitProfile("\"sqrt(0 - value)\"")}},
         {"cab", "{plugin}", "d.drive", "--profile", "p.toml", "--lock", "l.script"}, 2,
         "p.toml:2: limit \"sqrt(0 - value)\" is NaN for the beacon type=9 signal=0 value=60 at d.drive:3, not a "
         "number of km/h"},
        {"CabPortInUse", All, {}, {"cab", "{plugin}", "--port", "{busy-port}", "--lock", "l.script"}, 2,
         "atshost: --port {busy-port}: cannot listen on 127.0.0.1:{busy-port} (is the port in use?)"},
        {"CabPortOutOfRange", All, {}, {"cab", "{plugin}", "--port", "65536"}, 2,
         "atshost: --port: Value 65536 not in range 0 to 65535"},
        {"CabPortNotANumber", All, {}, {"cab", "{plugin}", "--port", "http"}, 2,
         "atshost: --port: Value http not in range 0 to 65535"},

        // Traces that cannot be compared.
        {"DiffNotATrace", All, {{"a.csv", trace}, {"b.csv", "hello,world\n"}}, {"diff", "a.csv", "b.csv"}, 2,
         "b.csv: not a trace: the first line is no header of columns (time_ms,location_m,...)"},
        {"DiffEmptyFile", All, {{"a.csv", trace}, {"b.csv", ""}}, {"diff", "a.csv", "b.csv"}, 2,
         "b.csv: not a trace: the file is empty"},
        {"DiffRowCutShort", All, {{"a.csv", trace}, {"b.csv", "time_ms,location_m,brake,events\n0,0.000\n"}},
         {"diff", "a.csv", "b.csv"}, 2, "b.csv:2: 2 fields, but the header names 4 columns"},
        {"DiffOtherColumns", All, {{"a.csv", trace}, {"b.csv", "time_ms,location_m,power,events\n0,0.000,0,\n"}},
         {"diff", "a.csv", "b.csv"}, 2, "a.csv and b.csv have different columns: only a.csv has brake; only b.csv has power"},
        {"DiffMissingFile", All, {{"a.csv", trace}}, {"diff", "a.csv", "b.csv"}, 2, "b.csv: cannot open: ..."},
        {"DiffColumnNamedTwice", All, {{"a.csv", "time_ms,x,y\n0,1,2\n"}, {"b.csv", "time_ms,y,x,x\n0,2,1,5\n"}},
         {"diff", "a.csv", "b.csv"}, 2, "b.csv:1: the column 'x' is named twice"},
        {"DiffFolder", All, {{"a.csv", folder}, {"b.csv", trace}}, {"diff", "a.csv", "b.csv"}, 2,
         "a.csv: is a folder, not a file"},

        // Profiles given with --profile.
        {"ProfileNotToml", All, {{"s.script", script}, {"p.toml", "plugin = \n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:1: Error while parsing key-value pair: expected value, saw '\\n'"},
        {"ProfileOfAnotherPlugin", All, {{"d.drive", drive}, {"p.toml", "plugin = \"Ats\"\n"}},
         {"drive", "{plugin}", "d.drive", "--profile", "p.toml"}, 2,
         "p.toml: the profile of the plug-in Ats, not orsadastd (--any-plugin uses it anyway)"},
        {"ProfileUnknownKey", All, {{"s.script", script}, {"p.toml", "plugin = \"orsadastd\"\ncolour = 3\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:2: unknown key 'colour' (known: plugin, panel, sound, keys, beacons)"},
        {"ProfileSlotNamedTwice", All,
         {{"s.script", script},
          {"p.toml", "plugin = \"orsadastd\"\npanel = [\n { slot = 1, name = \"a\", kind = \"lamp\" },\n"
                     " { slots = [0, 1], name = \"b\", kind = \"lamp\" },\n]\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2, "p.toml:4: panel slot 1 is named twice (also line 3)"},
        {"ProfileSlotOutOfRange", All,
         {{"s.script", script}, {"p.toml", "plugin = \"orsadastd\"\npanel = [ { slot = 256, name = \"a\", kind = \"lamp\" } ]\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2, "p.toml:2: 'slot' must be from 0 to 255"},
        {"ProfileColumnName", All,
         {{"s.script", script}, {"p.toml", "plugin = \"orsadastd\"\npanel = [ { slot = 2, name = \"A b\", kind = \"lamp\" } ]\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2, "p.toml:2: name 'A b': only a-z, 0-9 and _"},
        {"ProfileSoundAsLamp", All,
         {{"s.script", script}, {"p.toml", "plugin = \"orsadastd\"\nsound = [ { slot = 0, name = \"bell\", kind = \"lamp\" } ]\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2, "p.toml:2: a sound slot is of kind sound or unused"},
        {"ProfileLimitExpression", All,
         {{"d.drive", drive},
          {"p.toml", "plugin = \"orsadastd\"\nbeacons = [ { type = 9, name = \"x\", checks = [ { limit = \"value + * 5\" } ] } ]\n"}},
         {"drive", "{plugin}", "d.drive", "--profile", "p.toml"}, 2,
         "p.toml:2: limit \"value + * 5\": unexpected '*' at column 9"},
        {"ProfileLimitNotFiniteForABeacon", All,
         {{"d.drive", beaconDrive}, {"p.toml", limitProfile("\"sqrt(0 - value)\"")}, {"p.svg", "older plot"}},
         {"drive", "{plugin}", "d.drive", "--profile", "p.toml", "--plot", "p.svg", "--report", "r.html"}, 2,
         "p.toml:2: limit \"sqrt(0 - value)\" is NaN for the beacon type=9 signal=0 value=60 at d.drive:3, not a "
         "number of km/h"},
        {"ProfileLimitNotFiniteForABeaconCall", All,
         {{"d.drive", drive + "at time=1 SetBeaconData type=9 signal=0 value=0\n"},
          {"p.toml", limitProfile("\"value / 0\"")}},
         {"drive", "{plugin}", "d.drive", "--profile", "p.toml", "--trace", "t.csv"}, 2,
         "p.toml:2: limit \"value / 0\" is NaN for the beacon type=9 signal=0 value=0 at d.drive:4, not a number of "
         "km/h"},
        {"ProfileLimitNotFiniteForAResetCall", All,
         {{"d.drive", drive + "reset SetBeaconData type=9 signal=0 value=60\n"},
          {"p.toml", limitProfile("\"value / 0\"")}},
         {"drive", "{plugin}", "d.drive", "--profile", "p.toml"}, 2,
         "p.toml:2: limit \"value / 0\" is inf for the beacon type=9 signal=0 value=60 at d.drive:4, not a number of "
         "km/h"},
        {"ProfileLimitNeverFinite", All, {{"s.script", script}, {"p.toml", limitProfile("\"1 / 0\"")}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:2: limit \"1 / 0\" is inf, not a number of km/h"},
        {"ProfileLimitNotFiniteForItsFields", All,
         {{"s.script", script},
          {"p.toml", "plugin = \"orsadastd\"\nbeacons = [ { type = 9, name = \"x\", checks = [\n"
                     "  { signal = 0, value = 0, limit = \"value / signal\" } ] } ]\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:3: limit \"value / signal\" is NaN, not a number of km/h"},
        {"ProfileLimitNan", All, {{"s.script", script}, {"p.toml", limitProfile("nan")}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:2: 'limit' NaN is not a finite number of km/h"},
        {"ProfileLampLimitInf", All,
         {{"s.script", script},
          {"p.toml", lampProfile("-inf")}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:2: 'limit' -inf is not a finite number of km/h"},
        {"ProfileLampLimitBeyondAFloat", All,
         {{"s.script", script},
          {"p.toml", lampProfile("1e39")}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:2: 'limit' 1e+39 is too large for a speed (km/h, as a float)"},
        // Names the trace, the plot and the report show: no character that structures the trace, UTF-8 without
        // control characters.
        {"ProfileKeyNameWithSemicolon", All,
         {{"s.script", script}, {"p.toml", "plugin = \"orsadastd\"\nkeys = [ { key = 4, name = \"reset; bell\" } ]\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:2: 'name' 'reset; bell' holds ';', which separates the items of the trace's events column"},
        {"ProfileBeaconNameWithQuote", All,
         {{"s.script", script},
          {"p.toml", "plugin = \"orsadastd\"\n\n[[beacons]]\ntype = 9\nname = \"the \\\"check\\\"\"\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:5: 'name' 'the \"check\"' holds '\"', which quotes a field of the trace (CSV)"},
        {"ProfileTextWithControlCharacter", All,
         {{"s.script", script},
          {"p.toml", "plugin = \"orsadastd\"\npanel = [\n"
                     "  { slot = 1, name = \"a\", kind = \"lamp\", text = \"a\\u0085b\" } ]\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:3: 'text' 'a\\xc2\\x85b' holds the control character \\u{0085}, which the plot and the report "
         "cannot show"},
        // A long message of the TOML reader is cut around its end, where it names what it saw.
        {"ProfileTomlCutAroundTheFault", All,
         {{"s.script", script}, {"p.toml", "plugin = \"orsadastd\"\nkeys = [ { key = 4, x = { a = 1 b = 2 } } ]\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml:2: ...parsing inline table: expected comma or closing '}', saw 'b' (72 bytes)"},
        {"ProfileMissing", All, {{"s.script", script}}, {"run", "{plugin}", "s.script", "--profile", "p.toml"}, 2,
         "p.toml: cannot open: ..."},
        {"TraceIsTheProfile", All, {{"s.script", script}, {"p.toml", "plugin = \"orsadastd\"\n"}},
         {"run", "{plugin}", "s.script", "--profile", "p.toml", "--trace", "p.toml"}, 2,
         "p.toml: --trace names the profile (p.toml), which the run reads"},
        {"PlotIsTheProfile", All, {{"d.drive", drive}, {"p.toml", "plugin = \"orsadastd\"\n"}},
         {"drive", "{plugin}", "d.drive", "--profile", "p.toml", "--plot", "p.toml"}, 2,
         "p.toml: --plot names the profile (p.toml), which the run reads"},

        // The plot's and the report's options.
        // Commands and options that do not exist, and arguments too many: the nearest name, and what to type.
        {"UnknownCommand", All, {{"d.drive", drive}}, {"driv", "{plugin}", "d.drive"}, 2,
         "atshost: unknown command 'driv': did you mean drive? (the commands are run, drive, lock, cab, diff, demo or test: "
         "atshost --help)"},
        {"UnknownCommandNearNone", All, {}, {"frobnicate"}, 2,
         "atshost: unknown command 'frobnicate' (the commands are run, drive, lock, cab, diff, demo or test: atshost --help)"},
        {"UnknownOption", All, {{"d.drive", drive}}, {"drive", "{plugin}", "d.drive", "--plott", "p.svg"}, 2,
         "atshost: unknown option '--plott': did you mean --plot? (atshost drive --help lists the options of drive)"},
        {"OptionWithOneDash", All, {{"d.drive", drive}}, {"drive", "{plugin}", "d.drive", "-plot", "x.svg"}, 2,
         "atshost: unknown option '-plot': did you mean --plot? (atshost drive --help lists the options of drive)"},
        {"UnknownOptionNearNone", All, {{"s.script", script}}, {"run", "{plugin}", "s.script", "--frobnicate=3"}, 2,
         "atshost: unknown option '--frobnicate' (atshost run --help lists the options of run)"},
        {"UnknownTopOption", All, {}, {"--verison"}, 2,
         "atshost: unknown option '--verison': did you mean --version? (atshost --help lists the options)"},
        {"ArgumentTooMany", All, {{"d.drive", drive}}, {"drive", "{plugin}", "d.drive", "p.svg"}, 2,
         "atshost: one argument too many: 'p.svg' (drive takes atshost drive PLUGIN DRIVE, and an option's value "
         "follows the option, as in --trace t.csv: atshost drive --help lists the options)"},
        {"TraceChangesWithoutTrace", All, {{"d.drive", drive}}, {"drive", "{plugin}", "d.drive", "--trace-changes"}, 2,
         "atshost: --trace-changes requires --trace"},
        {"UnknownAxis", All, {{"d.drive", drive}}, {"drive", "{plugin}", "d.drive", "--plot", "p.svg", "--axis", "distance"},
         2, "atshost: --axis: distance not in {time,location}"},
        {"WindowBackwards", All, {{"d.drive", drive}},
         {"drive", "{plugin}", "d.drive", "--plot", "p.svg", "--from", "50", "--to", "10"}, 2, "--from 50 is after --to 10"},
        {"WindowNotFinite", All, {{"d.drive", drive}},
         {"drive", "{plugin}", "d.drive", "--plot", "p.svg", "--from", "nan"}, 2,
         "atshost: --from nan is not a finite number"},
        {"WindowWithoutPlot", All, {{"d.drive", drive}},
         {"drive", "{plugin}", "d.drive", "--trace", "t.csv", "--to", "10"}, 2,
         "atshost: --to requires --plot or --report"},
        {"WindowAfterTheDrive", All, {{"d.drive", drive}, {"p.svg", "older plot"}},
         {"drive", "{plugin}", "d.drive", "--plot", "p.svg", "--trace", "t.csv", "--from", "5000", "--to", "6000"}, 2,
         "--from 5000 --to 6000: no frame of the drive lies in this part of it (its frames run from 0 s to ..."},
        {"WindowBehindTheLine", All, {{"d.drive", drive}},
         {"drive", "{plugin}", "d.drive", "--report", "r.html", "--axis", "location", "--to", "-5"}, 2,
         "--to -5: no frame of the drive lies in this part of it (its frames run from 0 m to ..."},
        {"ReportIsTheDrive", All, {{"d.drive", drive}}, {"drive", "{plugin}", "d.drive", "--report", "d.drive"}, 2,
         "d.drive: --report names the drive (d.drive), which the run reads"},
        {"ReportAndPlotTheSameFile", All, {{"d.drive", drive}},
         {"drive", "{plugin}", "d.drive", "--plot", "r.html", "--report", "r.html"}, 2,
         "r.html: both --plot and --report name this file"},

        // A run that checked nothing.
        {"ScriptWithoutExpect", All, {{"s.script", spec + "Elapse speed=0\n"}}, {"run", "{plugin}", "s.script"}, 1,
         "s.script: 1 frame, but the script has no expect line: nothing was checked"},
        {"ScriptWithoutFrameTraced", All, {{"s.script", spec}, {"t.csv", "older trace\n"}},
         {"run", "{plugin}", "s.script", "--trace", "t.csv"}, 1,
         "s.script: no frame ran, and the script has no expect line: nothing was checked"},
        {"ScriptCheckingTheVersionOnly", All, {{"s.script", "GetPluginVersion\nexpect version=131072\n"}},
         {"run", "{plugin}", "s.script", "--trace", "t.csv"}, 1,
         "s.script: no frame ran, and expect version= checks only what the host checked on loading: "
         "nothing was checked"},
        {"DiffWithoutFrames", All, {{"a.csv", "time_ms,x\n"}, {"b.csv", "time_ms,x\n"}}, {"diff", "a.csv", "b.csv"},
         1, "a.csv and b.csv: neither trace has a frame: nothing was compared"},
        {"DriveWithoutExpect", All, {{"d.drive", "line length=500\ntarget at=0 speed=40\n"}},
         {"drive", "{plugin}", "d.drive"}, 1, "d.drive: the drive has no expect line: nothing was checked"},

        // Messages that stay readable.
        scriptRow("LongWordIsCut", spec + std::string(100000, 'x') + "\n",
                  "s.script:3: unknown call '" + std::string(60, 'x') + "... (100000 bytes)'"),
        scriptRow("ControlBytesEscaped", spec + std::string("Frob\x01\x00\x1b[2Jx\xff", 12) + "\n",
                  "s.script:3: unknown call 'Frob\\x01\\x00\\x1b[2Jx\\xff'"),
        scriptRow("ByteOrderMarkSkipped", "\xef\xbb\xbfSetVehicleSpec brakeNotches=8\r\nFrob\r\n",
                  "s.script:2: unknown call 'Frob'"),

        // Drive grammar and the line.
        driveRow("DriveUnknownLine", "line length=500\nflux capacitor=1\n", "d.drive:2: unknown line 'flux'"),
        driveRow("DriveUnknownSetting", "train brakeNotches=8 colour=red\n",
                 "d.drive:1: train: unknown setting colour="),
        driveRow("DriveNotchList", "train brakeNotches=6\n",
                 "d.drive:1: train: deceleration lists 8 notches, brakeNotches is 6"),
        driveRow("DriveNegativeDwell", "station at=100 dwell=-3\n", "d.drive:1: dwell must be at least 0"),
        driveRow("DriveStepTooLong", "step 5\n", "d.drive:1: step must be from 0.0001 to 1 second"),
        {"StepOptionZero", All, {{"d.drive", drive}}, {"drive", "{plugin}", "d.drive", "--step", "0"}, 2,
         "--step: the frame step must be from 0.0001 to 1 second"},
        {"StepOptionFractionOfZero", All, {{"d.drive", drive}}, {"drive", "{plugin}", "d.drive", "--step", "1/0"}, 2,
         "atshost: --step: both parts of a/b must be greater than 0"},
        {"StepOptionNotANumber", All, {{"d.drive", drive}},
         {"lock", "{plugin}", "d.drive", "-o", "l.script", "--step", "1/x"}, 2,
         "atshost: --step: the frame step 'x' is not a number"},
        driveRow("DriveElapseCall", "line length=500\ntarget at=0 speed=40\nat time=3 Elapse speed=3\n",
                 "d.drive:3: Elapse is made by the host in every frame of a drive"),
        driveRow("DriveAtWithoutTrigger", "line length=500\ntarget at=0 speed=40\nat KeyDown 3\n",
                 "d.drive:3: at: expected time=SECONDS or location=METRES, then a call"),
        driveRow("DriveNoTarget", "line length=500\n", "d.drive: no target speed (a `target` line)"),
        driveRow("DriveUnknownSummary", "line length=500\ntarget at=0 speed=40\nexpect fun=1\n",
                 "d.drive:3: expect: unknown summary value 'fun' (one of distance, time, frames, topSpeed, trips, "
                 "atsBrakeTime, stations, missed, resets, beacons, end)"),
        driveRow("DriveNoServiceBrake", "train brakeNotches=2 deceleration=1,0\n",
                 "d.drive:1: train: the full service notch must decelerate (its deceleration is 0)"),
        driveRow("DriveClockOverflow",
                 "line length=500\ntarget at=0 speed=40\nstart time=2000000\nlimit time=200000\n",
                 "d.drive: start time and time limit together pass the 32-bit millisecond clock (at most 2147483 s)"),
        driveRow("BeaconBeyondTheEnd",
                 "line length=500\ntarget at=0 speed=40\nbeacon at=600 type=1 signal=0 value=0\n",
                 "d.drive:3: beacon: at=600 is not on the line, which runs after the start at 0 m up to 500 m"),
        driveRow("DriveCallBeyondTheEnd", "line length=500\ntarget at=0 speed=40\nat location=600 KeyDown 1\n",
                 "d.drive:3: at: location=600 is not on the line, which runs up to 500 m"),
        driveRow("DriveCallAfterTheTimeLimit",
                 "line length=500\ntarget at=0 speed=40\nat time=1e12 KeyDown 1\nlimit time=100\n",
                 "d.drive:3: at: time=1000000000000 is after the drive's time limit of 100 s"),
        {"StationNameWithComma", All, {{"d.drive", stationDrive("\"Orsada, Central\"")}},
         {"drive", "{plugin}", "d.drive", "--trace", "t.csv"}, 2,
         "d.drive:3: station: name 'Orsada, Central' holds ',', which separates the columns of the trace (CSV)"},
        {"StationNameWithBracket", All, {{"d.drive", stationDrive("Central]")}},
         {"drive", "{plugin}", "d.drive", "--trace", "t.csv"}, 2,
         "d.drive:3: station: name 'Central]' holds ']', which marks what the host saw in the trace's events column"},
        {"StationNameNotUtf8", All, {{"d.drive", stationDrive("Caf\xe9")}},
         {"drive", "{plugin}", "d.drive", "--plot", "p.svg"}, 2,
         "d.drive:3: station: name 'Caf\\xe9' holds the byte \\xe9, which is not UTF-8 as the plot and the report are"},
        {"PlotNameWithControlCharacter", All, {{"d.drive", drive + "plot panel=2 name=\"tripped\x1b[1m\"\n"}},
         {"drive", "{plugin}", "d.drive", "--plot", "p.svg"}, 2,
         "d.drive:4: plot: name 'tripped\\x1b[1m' holds the control character \\x1b, which the plot and the report "
         "cannot show"},
        driveRow("StationAtTheStart", "line length=500\ntarget at=0 speed=40\nstation at=0\n",
                 "d.drive:3: station: at=0 is not on the line, which runs after the start at 0 m up to 500 m"),
        driveRow("TwoTargetsAtOnePlace",
                 "line length=500\ntarget at=0 speed=40\ntarget at=200 speed=30\ntarget at=200 speed=20\n",
                 "d.drive:4: target: a second target at 200 m (the first is on line 3)"),
        driveRow("TwoStationsAtOnePlace",
                 "line length=500\ntarget at=0 speed=40\nstation at=300 name=A\nstation at=300 name=B\n",
                 "d.drive:4: station: a second station at 300 m (the first is on line 3)"),
        driveRow("QuoteNotClosed", "station at=300 name=\"Central Square\n",
                 "d.drive:1: the quote is not closed: 'name=\"Central Square'"),
    };
    return table;
}

using atstest::environment;

// The host under test.
struct Host {
    std::vector<std::string> command;  // the program, with `wine` before it under Wine
    fs::path plugins;                  // folder of the built plug-ins
    std::string suffix;                // .so or .dll
    Hosts kind = Linux;

    static Host fromEnvironment() {
        Host host;
        host.command = atstest::splitCommand(environment("ATSHOST_UNDER_TEST", ATSHOST));
        host.plugins = environment("ATSHOST_PLUGINS", fs::path(PLUGIN_orsadastd).parent_path().string());
        host.suffix = environment("ATSHOST_PLUGIN_SUFFIX", ".so");
        if (host.suffix == ".dll") host.kind = environment("ATSHOST_WIDTH", "32") == "64" ? Windows64 : Windows32;
        return host;
    }
};

using atstest::replaceAll;
using atstest::snapshot;

using atstest::readFile;

// A port of 127.0.0.1 held by the test while it lives: the cab must find it in use.
class BusyPort {
public:
    BusyPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(socket_, 1) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot hold a port of 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
    }
    ~BusyPort() { ::close(socket_); }
    BusyPort(const BusyPort&) = delete;
    BusyPort& operator=(const BusyPort&) = delete;
    int port() const noexcept { return port_; }

private:
    int socket_;
    int port_ = 0;
};

class BadInput : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        host_ = Host::fromEnvironment();
        if ((GetParam().hosts & host_.kind) == 0) GTEST_SKIP() << "not a case for this host";
        dir_ = fs::temp_directory_path() / ("atshost-bad-" + std::to_string(getpid()) + "-" + GetParam().name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "case");
    }
    void TearDown() override {
        std::error_code error;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(dir_, error);
    }

    // The bytes of a special file content.
    std::string content(const std::string& text) const {
        const fs::path plugin = host_.plugins / ("orsadastd" + host_.suffix);
        if (text == thePlugin) return readFile(plugin);
        if (text == truncatedPlugin) return readFile(plugin).substr(0, 5000);
        if (text == otherWidthPlugin) {
            const std::string other = host_.kind == Windows32 ? "win64" : "win32";
            return readFile(host_.plugins.parent_path().parent_path() / other / "plugins" / "orsadastd.dll");
        }
        if (text == windowsPlugin) return readFile(WINDOWS_PLUGIN);
        if (text == otherVersionPlugin) return readFile(FAKE_OTHER_VERSION);
        if (text == noBeaconPlugin) return readFile(FAKE_NO_BEACON);
        if (text.rfind(namedPlugin, 0) == 0) {
            return readFile(host_.plugins / (text.substr(namedPlugin.size()) + host_.suffix));
        }
        return text;
    }

    Host host_;
    fs::path dir_;
};

TEST_P(BadInput, EndsAsDocumentedAndChangesNoFile) {
    const Row& row = GetParam();
    const fs::path dir = dir_ / "case";
    const std::string pluginName = "orsadastd" + host_.suffix;
    const BusyPort busy;
    auto expand = [&](std::string text) {
        text = replaceAll(text, "{busy-port}", std::to_string(busy.port()));
        text = replaceAll(text, "{plugin}", pluginName);
        text = replaceAll(text, "{suffix}", host_.suffix);
        text = replaceAll(text, "{/}", host_.suffix == ".dll" ? "\\" : "/");
        return replaceAll(text, "{dir}", dir.string());
    };
    std::ofstream(dir / pluginName, std::ios::binary) << content(thePlugin);
    for (const File& file : row.files) {
        const fs::path path = dir / expand(file.name);
        if (file.text == folder) {
            fs::create_directories(path);
        } else if (file.text.rfind("@link:", 0) == 0) {
            fs::create_symlink(file.text.substr(6), path);
        } else {
            std::ofstream(path, std::ios::binary) << content(file.text);
        }
    }
    for (const std::string& name : row.readOnly) {
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::group_read);
    }
    const auto before = snapshot(dir);

    std::vector<std::string> command = host_.command;
    for (const std::string& arg : row.args) command.push_back(expand(arg));
    const atstest::Ran ran = atstest::runProgram({command, dir, row.fileSizeLimit}, dir_);
    const int code = ran.exit;
    std::string err = ran.err;
    const std::string& out = ran.out;

    EXPECT_EQ(code, row.exit) << err;
    if (row.exit == 2) {
        EXPECT_EQ(out, "") << "bad input printed output";
    }
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '\n');
    err.pop_back();
    EXPECT_EQ(err.find('\n'), std::string::npos) << "more than one line: " << err;
    const std::string expected = expand(row.message);
    if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(err.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3));
    } else {
        EXPECT_EQ(err, expected);
    }
    EXPECT_EQ(snapshot(dir), before) << "a file of the folder changed, or one was added";
}

// A row by its name in test output.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

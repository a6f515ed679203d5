// `atshost test` through the built program: a suite of locked scripts, a drive, a broken expect and a subfolder;
// its JUnit file read by a real XML parser and checked against the JUnit schema; the errors of one file against
// the errors of the run; a plug-in that crashes; what the suite never exercised; the reports of failing files; the
// progress line on a terminal.
//
// As the bad-input table, it runs against the Linux atshost or, under Wine, an atshost.exe: ATSHOST_UNDER_TEST (the
// command), ATSHOST_PLUGINS (the folder of the built plug-ins) and ATSHOST_PLUGIN_SUFFIX (.so or .dll) choose it.
// The scripts are locked with the Linux atshost either way, as a vehicle's author would bring them along.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;
using atstest::readFile;
using atstest::writeFile;

std::string environment(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}
const std::vector<std::string> hostCommand = atstest::splitCommand(environment("ATSHOST_UNDER_TEST", ATSHOST));
const bool underWine = hostCommand.front() == "wine";
const fs::path builtPlugins = environment("ATSHOST_PLUGINS", fs::path(PLUGIN_orsadastd).parent_path().string());
const std::string suffix = environment("ATSHOST_PLUGIN_SUFFIX", ".so");

// Reads CRLF as LF, as a Windows program's text output ends its lines.
std::string lines(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

std::string lastLine(const std::string& text) {
    const std::size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

class TestCommand : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work() / "plugins");
        for (const char* plugin : {"Ats", "orsadafirst", "orsadagov", "orsadastd"}) {
            fs::copy_file(builtPlugins / (std::string(plugin) + suffix), work() / "plugins" / (plugin + suffix));
        }
    }

    fs::path work() const { return dir_ / "work"; }

    // The host under test in the work folder.
    atstest::Ran atshost(std::vector<std::string> args, std::vector<std::string> command = hostCommand) const {
        command.insert(command.end(), args.begin(), args.end());
        atstest::Ran ran = atstest::runProgram({command, work()}, dir_);
        ran.out = lines(ran.out);
        return ran;
    }
    atstest::Ran linux(std::vector<std::string> args) const { return atshost(std::move(args), {ATSHOST}); }
    // Another program (python3, xmllint) in the work folder.
    atstest::Ran tool(std::vector<std::string> command) const { return atshost({}, std::move(command)); }

    // suite/: the four examples locked into scripts, one drive, a script whose expect fails, and sub/ with one
    // more script.
    void makeSuite() const {
        fs::create_directories(work() / "suite" / "sub");
        const std::pair<const char*, const char*> examples[] = {
            {"ats-speed-codes", PLUGIN_Ats},
            {"orsadafirst-deadman-cycle", PLUGIN_orsadafirst},
            {"orsadagov-overspeed-cutoff", PLUGIN_orsadagov},
            {"orsadastd-beacon-trip", PLUGIN_orsadastd}};
        for (const auto& [example, plugin] : examples) {
            const std::string drive = std::string(EXAMPLES_DIR) + "/" + example + ".drive";
            const auto locked = linux({"lock", plugin, drive, "-o", "suite/" + std::string(example) + ".script"});
            ASSERT_EQ(locked.exit, 0) << locked.err;
        }
        fs::copy_file(std::string(EXAMPLES_DIR) + "/orsadastd-beacon-trip.drive", work() / "suite/beacon-trip.drive");
        writeFile(work() / "suite/broken.script", brokenScript);
        fs::copy_file(std::string(SCRIPTS_DIR) + "/ats-handles.script", work() / "suite/sub/ats-handles.script");
    }

    static constexpr const char* brokenScript =
        "plugin orsadastd\nSetVehicleSpec brakeNotches=8\nInitialize 0\nElapse speed=0\nexpect power=3\n";

    atstest::TestFolder dir_{"atshost-test"};
};

// --- The suite -----------------------------------------------------------------------------------------------------

TEST_F(TestCommand, SuiteWithABrokenExpectFailsThatFileAloneAndWritesJunit) {
    makeSuite();
    const auto ran = atshost({"test", "suite", "--plugins", "plugins", "--junit", "j.xml"});
    EXPECT_EQ(ran.exit, 1) << ran.err;
    EXPECT_EQ(ran.out, "suite/broken.script:5: expected power=3, got power=0\n6 passed, 1 failed\n");
    EXPECT_EQ(ran.err, "");

    const auto read = tool({"python3", std::string(HERE) + "/read_junit.py", "j.xml"});
    ASSERT_EQ(read.exit, 0) << read.err;
    EXPECT_EQ(read.out,
              "cases 7 failures 1\n"
              "suite/ats-speed-codes.script Ats passed\n"
              "suite/beacon-trip.drive orsadastd passed\n"
              "suite/broken.script orsadastd failed suite/broken.script:5: expected power=3, got power=0\n"
              "suite/orsadafirst-deadman-cycle.script orsadafirst passed\n"
              "suite/orsadagov-overspeed-cutoff.script orsadagov passed\n"
              "suite/orsadastd-beacon-trip.script orsadastd passed\n"
              "suite/sub/ats-handles.script Ats passed\n");
    const auto valid = tool({"xmllint", "--noout", "--schema", std::string(HERE) + "/junit.xsd", "j.xml"});
    EXPECT_EQ(valid.exit, 0) << valid.err;

    fs::remove(work() / "suite/broken.script");
    const auto fixed = atshost({"test", "suite", "--plugins", "plugins"});
    EXPECT_EQ(fixed.exit, 0) << fixed.err;
    EXPECT_EQ(fixed.out, "6 passed, 0 failed\n");
}

// The outcome of a file never depends on the others or on how many run at once.
TEST_F(TestCommand, OneAtATimeGivesWhatAllAtOnceGive) {
    makeSuite();
    // Sixteen copies of each orsadastd script: with a plug-in copy shared between runs they would meet.
    for (int i = 0; i < 16; ++i) {
        fs::copy_file(work() / "suite/orsadastd-beacon-trip.script",
                      work() / "suite" / ("copy-" + std::to_string(100 + i) + ".script"));
    }
    const auto all = atshost({"test", "suite", "--plugins", "plugins", "--jobs", "16"});
    const auto one = atshost({"test", "suite", "--plugins", "plugins", "--jobs", "1"});
    EXPECT_EQ(all.exit, 1);
    EXPECT_EQ(lastLine(all.out), "22 passed, 1 failed");
    EXPECT_EQ(all.out, one.out);
}

// Files and folders in the order given, each folder in name order; a file named twice runs once.
TEST_F(TestCommand, RunsFilesAndFoldersAsGiven) {
    makeSuite();
    const auto ran = atshost({"test", "suite/sub", "suite/broken.script", "suite/sub/ats-handles.script",
                              "--plugins", "plugins", "--junit", "j.xml"});
    EXPECT_EQ(ran.exit, 1) << ran.err;
    EXPECT_EQ(lastLine(ran.out), "1 passed, 1 failed");
    const auto read = tool({"python3", std::string(HERE) + "/read_junit.py", "j.xml"});
    EXPECT_EQ(read.out, "cases 2 failures 1\nsuite/sub/ats-handles.script Ats passed\n"
                        "suite/broken.script orsadastd failed suite/broken.script:5: expected power=3, got power=0\n");
}

// A file without a plugin line, one whose plug-in is not in the folder, one that does not parse and one that checks
// nothing fail as files; the rest of the suite runs.
TEST_F(TestCommand, ErrorsOfAFileAreThatFilesFailure) {
    fs::create_directories(work() / "suite");
    writeFile(work() / "suite/a-good.script",
              "plugin orsadastd\nSetVehicleSpec brakeNotches=8\nInitialize 0\nElapse speed=0\nexpect power=0\n");
    writeFile(work() / "suite/b-no-plugin.script", "SetVehicleSpec brakeNotches=8\nInitialize 0\nElapse speed=0\n");
    writeFile(work() / "suite/c-absent.script",
              "# a comment\nplugin nosuch\nSetVehicleSpec brakeNotches=8\nInitialize 0\n");
    writeFile(work() / "suite/d-bad.drive", "plugin orsadastd\nline length=-5\n");
    writeFile(work() / "suite/e-unchecked.script", "plugin orsadastd\nSetVehicleSpec brakeNotches=8\nInitialize 0\n"
                                                   "Elapse speed=0\n");
    const auto ran = atshost({"test", "suite", "--plugins", "plugins"});
    EXPECT_EQ(ran.exit, 1) << ran.err;
    EXPECT_EQ(ran.out,
              "suite/b-no-plugin.script: no plugin line: atshost test runs each file against the plug-in its "
              "`plugin NAME` line names\n"
              "suite/c-absent.script:2: no plug-in nosuch" + suffix +
                  " in plugins (--plugins DIR names the plug-ins' folder)\n" +
                  linux({"drive", PLUGIN_orsadastd, "suite/d-bad.drive"}).err +
                  "suite/e-unchecked.script: 1 frame, but the script has no expect line: nothing was checked\n"
                  "1 passed, 4 failed\n");
}

// A plug-in that crashes ends its file's child; the others run on.
TEST_F(TestCommand, APluginThatCrashesFailsItsFileAlone) {
    if (underWine) GTEST_SKIP() << "the crashing plug-in is built for Linux only";
    fs::copy_file(FAKE_CRASH, work() / "plugins" / fs::path(FAKE_CRASH).filename());
    fs::create_directories(work() / "suite");
    writeFile(work() / "suite/crash.script",
              "plugin atshost_fake_crash\nSetVehicleSpec brakeNotches=8\nInitialize 0\nElapse speed=0\n"
              "expect power=0\n");
    writeFile(work() / "suite/good.script",
              "plugin orsadastd\nSetVehicleSpec brakeNotches=8\nInitialize 0\nElapse speed=0\nexpect power=0\n");
    const auto ran = atshost({"test", "suite", "--plugins", "plugins"});
    EXPECT_EQ(ran.exit, 1) << ran.err;
    EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')).rfind("suite/crash.script: the run ended on signal ", 0), 0u)
        << ran.out;
    EXPECT_EQ(lastLine(ran.out), "1 passed, 1 failed");
}

// Without --plugins, the plug-ins are those in the folder of atshost itself.
TEST_F(TestCommand, PluginsDefaultToTheFolderOfAtshost) {
    makeSuite();
    std::vector<std::string> command = hostCommand;
    const fs::path program = command.back();
    fs::copy_file(program, work() / "plugins" / program.filename());
    command.back() = (work() / "plugins" / program.filename()).string();
    if (underWine) command.back() = "plugins/" + program.filename().string();
    const auto ran = atshost({"test", "suite"}, command);
    EXPECT_EQ(ran.exit, 1) << ran.err;
    EXPECT_EQ(lastLine(ran.out), "6 passed, 1 failed");
}

// --- Bad input: exit 2, one line on stderr, nothing written ------------------------------------------------------

struct BadRun {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

void PrintTo(const BadRun& row, std::ostream* out) { *out << row.name; }

class TestCommandBadInput : public TestCommand, public testing::WithParamInterface<BadRun> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, TestCommandBadInput,
    testing::Values(
        BadRun{"EmptyFolder", {"empty"}, "empty: no .script or .drive file in it\n"},
        BadRun{"NoSuchPath", {"suite", "nosuch"}, "nosuch: no such file or folder\n"},
        BadRun{"NotASuiteFile", {"suite/notes.txt"},
               "suite/notes.txt: neither a .script nor a .drive (atshost test runs call scripts, drives and the "
               "folders that hold them)\n"},
        BadRun{"NoPath", {}, "atshost test: no path given (atshost test DIR runs the scripts and drives in DIR)\n"},
        BadRun{"PluginsNotAFolder", {"suite", "--plugins", "suite/notes.txt"},
               "suite/notes.txt: is not a folder (--plugins DIR names the folder of the plug-ins)\n"},
        BadRun{"JunitOntoAnInput", {"suite", "--junit", "suite/broken.script"}, "..."},
        BadRun{"UnknownOption", {"suite", "--jbos", "2"}, "..."},
        BadRun{"NoJobs", {"suite", "--jobs", "0"}, "..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(TestCommandBadInput, EndsWithOneLineAndWritesNothing) {
    makeSuite();
    fs::create_directories(work() / "empty");
    writeFile(work() / "suite/notes.txt", "not a test\n");
    std::vector<std::string> args{"test"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    if (std::find(args.begin(), args.end(), "--plugins") == args.end()) {
        args.insert(args.end(), {"--plugins", "plugins"});
    }
    args.insert(args.end(), {"--junit", "j.xml"});
    const auto ran = atshost(args);
    EXPECT_EQ(ran.exit, 2);
    EXPECT_EQ(ran.out, "");
    if (GetParam().message == "...") {
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    } else {
        EXPECT_EQ(ran.err, GetParam().message);
    }
    EXPECT_FALSE(fs::exists(work() / "j.xml"));
    EXPECT_EQ(readFile(work() / "suite/broken.script"), brokenScript);
}

// --- What the suite never exercised, the reports of failing files --------------------------------------------------

TEST_F(TestCommand, CoverageOfTheExamplesNamesWhatTheyNeverExercise) {
    fs::create_directories(work() / "examples");
    for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        fs::copy_file(entry.path(), work() / "examples" / entry.path().filename());
    }
    const auto ran = atshost({"test", "examples", "--plugins", "plugins", "--coverage", "--coverage-json", "c.json",
                              "--junit", "j.xml"});
    EXPECT_EQ(ran.exit, 0) << ran.err;
    EXPECT_EQ(ran.out, readFile(std::string(HERE) + "/examples_coverage.txt"));
    const auto json = tool({"python3", "-c",
                             "import json, sys\n"
                             "for p in json.load(open('c.json'))['plugins']:\n"
                             "    keys = ' '.join(str(k['key']) for k in p['never']['keys'])\n"
                             "    print(p['plugin'], p['files'], keys)\n"});
    EXPECT_EQ(json.out, "Ats 1 0 4 5\norsadafirst 1 6\norsadagov 1 4 5 6\norsadastd 1 1 5 6 8 9\n") << json.err;
    const auto junit = tool({"python3", std::string(HERE) + "/read_junit.py", "j.xml"});
    EXPECT_EQ(lastLine(junit.out), "coverage: Ats orsadafirst orsadagov orsadastd") << junit.err;
}

TEST_F(TestCommand, ReportsOfTheFailingFilesOnly) {
    makeSuite();
    writeFile(work() / "suite/wrong.drive",
              readFile(std::string(EXAMPLES_DIR) + "/orsadastd-beacon-trip.drive") + "expect trips=7\n");
    const auto ran = atshost({"test", "suite", "--plugins", "plugins", "--report-failures", "reports"});
    EXPECT_EQ(ran.exit, 1) << ran.err;
    EXPECT_EQ(lastLine(ran.out), "6 passed, 2 failed");
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(work() / "reports")) {
        written.push_back(entry.path().filename().string());
        const std::string report = readFile(entry.path());
        EXPECT_EQ(report.rfind("<!DOCTYPE html>", 0), 0u) << entry.path();
        EXPECT_NE(report.find("</html>"), std::string::npos) << entry.path();
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"suite_broken.script.html", "suite_wrong.drive.html"}));
}

// --- The progress line ---------------------------------------------------------------------------------------------

// On a terminal: files done of all, failures so far and the time, written over itself and cleared before the
// closing line; into a file or a pipe, none.
TEST_F(TestCommand, ProgressLineOnATerminalOnly) {
    if (underWine) GTEST_SKIP() << "Wine's console is not a terminal of this process";
    makeSuite();
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(work().c_str()) != 0) _exit(127);
        execl(ATSHOST, ATSHOST, "test", "suite", "--plugins", "plugins", "--jobs", "2", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(seen.find("\r7/7 files, 1 failed, "), std::string::npos) << seen;
    EXPECT_NE(seen.find("1/7 files, "), std::string::npos) << seen;
    EXPECT_EQ(lastLine(lines(seen)), "6 passed, 1 failed");

    const auto piped = atshost({"test", "suite", "--plugins", "plugins"});
    EXPECT_EQ(piped.err.find('\r'), std::string::npos);
    EXPECT_EQ(piped.out.find('\r'), std::string::npos);
}

}  // namespace

// The suite runner's parts: which files a suite holds and in what order, one file run as a child runs it (its
// failures and what it exercised), a child's result read back (a crash or no result is a failure), what a suite
// never exercised of a plug-in's profile, and the JUnit XML.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/input/text_input.hpp"
#include "host/output/junit_writer.hpp"
#include "host/run/suite_runner.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;
using atshost::SuiteFileResult;
using atstest::writeFile;

class SuiteFiles : public testing::Test {
protected:
    std::string at(const std::string& name) const { return (dir_ / name).lexically_normal().string(); }
    void make(const std::vector<std::string>& names) const {
        for (const std::string& name : names) {
            fs::create_directories((dir_ / name).parent_path());
            writeFile(dir_ / name, "");
        }
    }
    atstest::TestFolder dir_{"atshost-suite-files"};
};

// Each folder's entries in name order, subfolders where their names fall, only .script and .drive files.
TEST_F(SuiteFiles, FoldersInNameOrderRecursively) {
    make({"b.script", "a.drive", "a/z.script", "a/y/x.drive", "c.txt", "C.script", "d.scripts", "b/"});
    fs::create_directories(dir_ / "e.script");  // a folder that only looks like a file
    writeFile(dir_ / "e.script" / "f.drive", "");
    EXPECT_EQ(atshost::findSuiteFiles({dir_.path().string()}),
              (std::vector<std::string>{at("C.script"), at("a/y/x.drive"), at("a/z.script"), at("a.drive"),
                                        at("b.script"), at("e.script/f.drive")}));
}

// Paths in the order given; a file named twice, or inside a folder also named, runs once, where it came first.
TEST_F(SuiteFiles, PathsInTheOrderGivenEachFileOnce) {
    make({"a/x.script", "b.drive"});
    EXPECT_EQ(atshost::findSuiteFiles({at("b.drive"), at("a"), (dir_ / "a" / ".." / "b.drive").string(),
                                       at("a/x.script")}),
              (std::vector<std::string>{at("b.drive"), at("a/x.script")}));
}

TEST_F(SuiteFiles, RefusesWhatIsNoSuite) {
    make({"notes.txt"});
    const struct {
        std::string path;
        std::string message;
    } rows[] = {
        {at("nosuch"), at("nosuch") + ": no such file or folder"},
        {at("notes.txt"), at("notes.txt") + ": neither a .script nor a .drive (atshost test runs call scripts, "
                                            "drives and the folders that hold them)"},
    };
    for (const auto& row : rows) {
        try {
            atshost::findSuiteFiles({row.path});
            ADD_FAILURE() << row.path << ": not refused";
        } catch (const atshost::InputError& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
    }
}

TEST_F(SuiteFiles, RefusesAFolderItCannotRead) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    make({"locked/a.script"});
    fs::permissions(dir_ / "locked", fs::perms::none);
    EXPECT_THROW(atshost::findSuiteFiles({dir_.path().string()}), atshost::InputError);
}

// --- One file, as a child runs it ----------------------------------------------------------------------------------

class SuiteFile : public SuiteFiles {
protected:
    SuiteFileResult run(const std::string& name, const std::string& text) const {
        writeFile(dir_ / name, text);
        return atshost::runSuiteFile(at(name), fs::path(PLUGIN_orsadastd).parent_path().string(), "");
    }
};

// What a run exercised: the keys pressed, the beacon types passed, the panel slots that changed from frame to frame,
// the sound slots set to play, and the beacons passed shortly before a trip; a failed expect line is the failure.
TEST_F(SuiteFile, WatchesWhatTheRunExercises) {
    const SuiteFileResult r = run("a.script",
                                  "plugin orsadastd\nSetVehicleSpec brakeNotches=8 cars=7\nInitialize 0\n"
                                  "SetBrake 0\nKeyDown 8\nElapse speed=65 time=0\n"
                                  "Elapse time=10000 frames=10 step=100\n"
                                  "SetBeaconData type=3 signal=0 value=0\nSetBeaconData type=9 signal=0 value=60\n"
                                  "Elapse time=11100\nexpect brake=0\n");
    EXPECT_EQ(r.plugin, "orsadastd");
    EXPECT_EQ(r.coverage.keysPressed, (std::set<std::int32_t>{8}));
    EXPECT_EQ(r.coverage.beaconTypes, (std::set<std::int32_t>{3, 9}));
    EXPECT_EQ(r.coverage.tripBeacons, (std::set<std::int32_t>{3, 9}));
    EXPECT_TRUE(r.coverage.panelChanged.contains(2)) << "the trip lamp";
    EXPECT_FALSE(r.passed);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0], at("a.script") + ":11: expected brake=0, got brake=9");
}

// A beacon passed more than the two seconds before a trip is not its cause; nor is one passed while the brake
// was already on.
TEST_F(SuiteFile, ABeaconLongBeforeATripIsNotItsCause) {
    const SuiteFileResult r = run("a.script",
                                  "plugin orsadastd\nSetVehicleSpec brakeNotches=8 cars=7\nInitialize 0\n"
                                  "SetBrake 0\nElapse speed=70 time=0\nElapse time=10000 frames=10 step=100\n"
                                  "SetBeaconData type=2 signal=0 value=0\nElapse time=11100 frames=30 step=100\n"
                                  "SetBeaconData type=9 signal=0 value=60\nElapse time=14100\nElapse time=14200\n"
                                  "SetBeaconData type=8 signal=0 value=1000\nElapse time=14300\n"
                                  "expect brake=emergency\n");
    EXPECT_TRUE(r.passed) << r.failures.front();
    EXPECT_EQ(r.coverage.beaconTypes, (std::set<std::int32_t>{2, 8, 9}));
    EXPECT_EQ(r.coverage.tripBeacons, (std::set<std::int32_t>{9}));
}

// A script that checks nothing fails, as `run` fails it.
TEST_F(SuiteFile, AScriptThatChecksNothingFails) {
    const SuiteFileResult r =
        run("a.script", "plugin orsadastd\nSetVehicleSpec brakeNotches=8\nInitialize 0\nElapse speed=0\n");
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.failures, (std::vector<std::string>{
                              at("a.script") + ": 1 frame, but the script has no expect line: nothing was checked"}));
}

// Reports of all the files of a suite go into one folder: each file its own name there.
TEST(SuiteReportName, OneNamePerFile) {
    const std::pair<const char*, const char*> rows[] = {
        {"suite/sub/a.script", "suite_sub_a.script.html"},
        {"suite/sub_a.script", "suite_sub%5fa.script.html"},
        {"../up/b-1.drive", ".._up_b-1.drive.html"},
        {"s p\xc3\xa4%.drive", "s%20p%c3%a4%25.drive.html"},
    };
    for (const auto& [file, name] : rows) EXPECT_EQ(atshost::suiteReportName(file), name) << file;
}

// --- A child's result, read back -----------------------------------------------------------------------------------

TEST(SuiteResult, ReadsBackWhatTheChildPrinted) {
    SuiteFileResult sent;
    sent.path = "a.script";
    sent.plugin = "Ats";
    sent.failures = {"a.script:3: expected brake=1, got brake=0", "a.script: \"quoted\" and \xff"};
    sent.coverage = {{1, 2}, {3}, {4, 5}, {6}, {7}};
    // What a sanitizer or the run-time printed before the result is passed over.
    const SuiteFileResult back =
        atshost::readSuiteResult("a.script", 0, false, "warning: something\n" + atshost::suiteResultLine(sent));
    EXPECT_EQ(back.plugin, "Ats");
    EXPECT_FALSE(back.passed);
    EXPECT_EQ(back.failures[0], sent.failures[0]);
    EXPECT_EQ(back.failures[1], "a.script: \"quoted\" and \xef\xbf\xbd");  // invalid UTF-8 replaced
    EXPECT_EQ(back.coverage.panelChanged, sent.coverage.panelChanged);
    EXPECT_EQ(back.coverage.soundPlayed, sent.coverage.soundPlayed);
    EXPECT_EQ(back.coverage.keysPressed, sent.coverage.keysPressed);
    EXPECT_EQ(back.coverage.beaconTypes, sent.coverage.beaconTypes);
    EXPECT_EQ(back.coverage.tripBeacons, sent.coverage.tripBeacons);
}

// A child that ended without a result fails its file with one line saying how it ended, even when it claimed to
// pass: a crash after the result, a non-zero exit, a result cut short.
TEST(SuiteResult, ANoResultOrACrashIsAFailure) {
    SuiteFileResult passed;
    passed.plugin = "Ats";
    passed.passed = true;
    const std::string line = atshost::suiteResultLine(passed);
    const struct {
        int exit;
        bool signalled;
        std::string output;
        std::string failure;
    } rows[] = {
        {139, true, line, "a.script: the run ended on signal 11 before it gave a result: {\"coverage\":..."},
        {3, false, "terminate called\n", "a.script: the run ended with exit code 0x3 before it gave a result: "
                                         "terminate called"},
        {0, false, line.substr(0, 20), "a.script: the run ended with exit code 0x0 before it gave a result: "
                                       "{\"coverage\":{\"beacon"},
        {0, false, "", "a.script: the run ended with exit code 0x0 before it gave a result"},
    };
    for (const auto& row : rows) {
        const SuiteFileResult r = atshost::readSuiteResult("a.script", row.exit, row.signalled, row.output);
        EXPECT_FALSE(r.passed);
        ASSERT_EQ(r.failures.size(), 1u);
        const std::string start = row.failure.substr(0, row.failure.find("..."));
        EXPECT_EQ(r.failures[0].substr(0, start.size()), start);
    }
}

// --- What a suite never exercised ----------------------------------------------------------------------------------

TEST(SuiteGaps, TheProfilesNamesMinusWhatAnyFileExercised) {
    SuiteFileResult a;
    a.plugin = "Ats";
    a.coverage.keysPressed = {0, 5};
    a.coverage.beaconTypes = {0, 1, 2, 3, 4, 5, 6};
    a.coverage.panelChanged = {};
    a.coverage.soundPlayed = {1, 6, 7};
    SuiteFileResult b;  // the same plug-in, its name in other letter case; a failing file counts too
    b.plugin = "ats";
    b.coverage.beaconTypes = {7};
    b.coverage.tripBeacons = {1};
    for (std::int32_t s = 0; s < 32; ++s) b.coverage.panelChanged.insert(s);
    SuiteFileResult c;  // a plug-in atshost has no profile of
    c.plugin = "other";
    SuiteFileResult d;  // a file without a plugin line
    const auto gaps = atshost::suiteGaps({a, b, c, d});
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0].plugin, "Ats");
    EXPECT_EQ(gaps[0].files, 2u);
    EXPECT_TRUE(gaps[0].panel.empty());
    EXPECT_TRUE(gaps[0].sound.empty());
    EXPECT_TRUE(gaps[0].beacons.empty());
    ASSERT_EQ(gaps[0].keys.size(), 1u);
    EXPECT_EQ(gaps[0].keys[0].number, 4);
    EXPECT_EQ(gaps[0].keys[0].name, "restricted running");
    // Of Ats's beacon types only the speed code (1) sets a limit, and a trip after it was seen.
    EXPECT_TRUE(gaps[0].tripCauses.empty());
    EXPECT_EQ(gaps[1].plugin, "other");
    EXPECT_FALSE(gaps[1].profiled);
    EXPECT_EQ(atshost::suiteGapsText(gaps),
              "coverage of Ats (2 files):\n"
              "  panel slots never changed: none\n"
              "  sound slots never played: none\n"
              "  keys never pressed: 4 restricted running\n"
              "  beacon types never passed: none\n"
              "  trip causes never seen (a trip after a beacon of the type): none\n"
              "coverage of other (1 file):\n"
              "  atshost has no profile of it: nothing is named to cover\n");
}

// --- JUnit XML -----------------------------------------------------------------------------------------------------

TEST(JunitXml, EscapesWhatXmlReserves) {
    atshost::JunitSuite suite{"atshost test", 1.5, "2026-01-02T03:04:05", "host", {}, {{"p", "{\"a\":\"<&>\"}"}}};
    suite.cases.push_back({"a&b.script", "Ats", 0.25, {}});
    suite.cases.push_back({"<c>.drive", "orsadastd", 0.5, {"<c>.drive:3: expected 'x' \"y\"\x01", "second"}});
    EXPECT_EQ(atshost::junitXml(suite),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"atshost test\" tests=\"2\" failures=\"1\" errors=\"0\" time=\"1.500\">\n"
              "  <testsuite name=\"atshost test\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"1.500\" "
              "timestamp=\"2026-01-02T03:04:05\" hostname=\"host\">\n"
              "    <properties>\n"
              "      <property name=\"p\" value=\"{&quot;a&quot;:&quot;&lt;&amp;&gt;&quot;}\"/>\n"
              "    </properties>\n"
              "    <testcase name=\"a&amp;b.script\" classname=\"Ats\" time=\"0.250\"/>\n"
              "    <testcase name=\"&lt;c&gt;.drive\" classname=\"orsadastd\" time=\"0.500\">\n"
              "      <failure message=\"&lt;c&gt;.drive:3: expected &apos;x&apos; &quot;y&quot;?\" type=\"failure\">"
              "&lt;c&gt;.drive:3: expected &apos;x&apos; &quot;y&quot;?&#10;second&#10;</failure>\n"
              "    </testcase>\n"
              "    <system-out/>\n    <system-err/>\n  </testsuite>\n</testsuites>\n");
}

}  // namespace

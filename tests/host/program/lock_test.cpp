// Locked scripts and trace comparison through the built atshost: a lock of every bundled drive replays with every
// value held and the same trace as the drive; a lock run against another plug-in fails at the first frame in which
// the two differ, the frame that `atshost diff` finds in their traces; hold lines hold over frames and fail where a
// frame breaks them; and `atshost diff` reports equal and differing traces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;
using atstest::readFile;
using atstest::writeFile;

const fs::path pluginDir = fs::path(PLUGIN_orsadastd).parent_path();
fs::path pluginPath(const std::string& name) { return pluginDir / (name + ".so"); }

// The name in a drive's `plugin` header.
std::string headerPlugin(const fs::path& drive) {
    std::smatch match;
    const std::string text = readFile(drive);
    return std::regex_search(text, match, std::regex("(^|\n)plugin[ \t]+([A-Za-z0-9_]+)")) ? match[2].str() : "";
}

class Atshost : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "work");
    }

    atstest::Ran atshost(std::vector<std::string> args) const {
        args.insert(args.begin(), ATSHOST);
        return atstest::runProgram({args, dir_ / "work"}, dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / "work" / name).string(); }

    atstest::TestFolder dir_{"atshost-lock"};
};

// --- Round trips -------------------------------------------------------------------------------------------------

std::vector<fs::path> bundledDrives() {
    std::vector<fs::path> drives;
    for (const char* folder : {EXAMPLES_DIR, TEST_DRIVES_DIR}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".drive") drives.push_back(entry.path());
        }
    }
    std::sort(drives.begin(), drives.end());
    return drives;
}

class LockRoundTrip : public Atshost, public testing::WithParamInterface<fs::path> {};

INSTANTIATE_TEST_SUITE_P(Drives, LockRoundTrip, testing::ValuesIn(bundledDrives()), [](const auto& info) {
    return std::regex_replace(info.param.stem().string(), std::regex("[^A-Za-z0-9]"), "_");
});

// A drive's trace without the marks only a drive can make ([trip], [reset], [station NAME], [missed NAME]): what
// the calls and answers of the frames give, which a replay of its lock must give byte for byte.
std::string withoutDriveMarks(const std::string& trace) {
    static const std::regex mark(R"((; )?\[(trip|reset|station [^\]]*|missed [^\]]*)\])");
    return std::regex_replace(trace, mark, "");
}

// The lock replays with every value held, making the frames of the drive: the same trace, byte for byte, but for
// the drive's own marks.
TEST_P(LockRoundTrip, ReplaysWithEveryValueHeldAndTheDrivesTrace) {
    const fs::path drive = GetParam();
    const std::string plugin = pluginPath(headerPlugin(drive)).string();
    const auto locked = atshost({"lock", plugin, drive.string(), "-o", path("lock.script")});
    ASSERT_EQ(locked.exit, 0) << locked.err;
    const auto driven = atshost({"drive", plugin, drive.string(), "--trace", path("drive.csv")});
    ASSERT_LE(driven.exit, 1) << driven.err;
    const std::string ending = drive.string() + ": ";
    EXPECT_EQ(locked.out.substr(0, locked.out.find(ending)), driven.out.substr(0, driven.out.find(ending)))
        << "the lock's summary is the drive's";

    const auto replayed = atshost({"run", plugin, path("lock.script"), "--trace", path("replay.csv")});
    EXPECT_EQ(replayed.exit, 0) << replayed.err;
    EXPECT_NE(replayed.out.find("frames, every expectation held"), std::string::npos) << replayed.out;
    EXPECT_TRUE(readFile(path("replay.csv")) == withoutDriveMarks(readFile(path("drive.csv"))))
        << "the replay's trace differs";
}

// Ten minutes at 60 frames a second, most of it running (every frame its own line), stays a few megabytes.
TEST_F(Atshost, TenMinuteDriveLocksIntoAFewMegabytes) {
    writeFile(path("long.drive"), "plugin Ats\nlimit time=600\nline length=100000\ntarget at=0 speed=60\n"
                                  "station at=3000 dwell=30 name=A\nstation at=6000 dwell=30 name=B\n");
    const auto locked = atshost({"lock", pluginPath("Ats").string(), "long.drive", "-o", "long.script"});
    ASSERT_EQ(locked.exit, 0) << locked.err;
    EXPECT_NE(locked.out.find("36001 frames locked"), std::string::npos) << locked.out;
    EXPECT_LE(fs::file_size(path("long.script")), 3u << 20);
    const auto replayed = atshost({"run", pluginPath("Ats").string(), "long.script"});
    EXPECT_EQ(replayed.exit, 0) << replayed.err;
}

// --- A lock against another plug-in ------------------------------------------------------------------------------

struct OtherPlugin {
    const char* drive;   // in examples/
    const char* locked;  // the plug-in the lock is made with
    const char* run;     // the plug-in it is run against
};

void PrintTo(const OtherPlugin& pair, std::ostream* out) { *out << pair.locked << " as " << pair.run; }

class LockAgainstAnother : public Atshost, public testing::WithParamInterface<OtherPlugin> {};

INSTANTIATE_TEST_SUITE_P(Pairs, LockAgainstAnother,
                         testing::Values(OtherPlugin{"orsadagov-overspeed-cutoff", "orsadagov", "orsadastd"},
                                         OtherPlugin{"orsadagov-overspeed-cutoff", "orsadastd", "orsadagov"}),
                         [](const auto& info) { return std::string(info.param.locked) + "_as_" + info.param.run; });

// The run fails at the Elapse line of the first frame whose answers differ, and counts the frames that differ; both
// as `atshost diff` finds them in the traces of the two plug-ins on the script (the pairs write the same slots, and
// both traces are named with the locked plug-in's profile, so that they have the same columns).
TEST_P(LockAgainstAnother, FailsAtTheFirstFrameThatDiffers) {
    const OtherPlugin& pair = GetParam();
    const std::string drive = std::string(EXAMPLES_DIR) + "/" + pair.drive + ".drive";
    ASSERT_EQ(atshost({"lock", pluginPath(pair.locked).string(), drive, "-o", "lock.script", "--any-plugin"}).exit, 0);
    const std::string profile = std::string(PROFILES_DIR) + "/" + pair.locked + ".toml";
    ASSERT_EQ(atshost({"run", pluginPath(pair.locked).string(), "lock.script", "--trace", "a.csv"}).exit, 0);
    const auto other = atshost({"run", pluginPath(pair.run).string(), "lock.script", "--any-plugin", "--profile",
                                profile, "--trace", "b.csv"});
    EXPECT_EQ(other.exit, 1);
    const auto diff = atshost({"diff", "a.csv", "b.csv"});
    ASSERT_EQ(diff.exit, 1) << diff.out << diff.err;

    std::smatch failure;
    ASSERT_TRUE(std::regex_search(other.err, failure,
                                  std::regex("^lock\\.script:([0-9]+): (the frame|frame [0-9]+ of [0-9]+) \\(time "
                                             "([0-9]+) ms, .*differs from the hold lines: expected .*\n")))
        << other.err;
    std::smatch first;
    ASSERT_TRUE(std::regex_search(diff.out, first, std::regex("first at frame [0-9]+ \\(line [0-9]+\\), time_ms=([0-9]+):")))
        << diff.out;
    EXPECT_EQ(failure[3].str(), first[1].str()) << "the run and the traces disagree on the first differing frame";
    // The line named is the Elapse line that made that frame.
    const std::string script = readFile(path("lock.script"));
    std::size_t at = 0;
    for (int n = 1; n < std::stoi(failure[1].str()); ++n) at = script.find('\n', at) + 1;
    EXPECT_EQ(script.compare(at, 7, "Elapse "), 0) << script.substr(at, 80);

    std::smatch counts;
    ASSERT_TRUE(std::regex_search(diff.out, counts, std::regex("differ in ([0-9]+) of ([0-9]+) frames")));
    EXPECT_NE(other.err.find("lock.script: " + counts[1].str() + " of " + counts[2].str() +
                             " frames differ from the hold lines"),
              std::string::npos)
        << other.err;
}

// --- Hold lines --------------------------------------------------------------------------------------------------

// With the doors closed and the brake at emergency, Ats writes SoundOnce into sound slot 7 in its first frame and
// SoundContinue in every frame after.
const std::string atsStart = "plugin Ats\nSetVehicleSpec brakeNotches=8 cars=6\nInitialize 0\nDoorClose\nSetBrake 9\n";

struct HoldCase {
    const char* name;
    std::string script;  // after atsStart (lines 1 to 5)
    int exit;
    std::string err;
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class HoldLines : public Atshost, public testing::WithParamInterface<HoldCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldLines,
    testing::Values(
        HoldCase{"HeldUntilRenamed",
                 "Elapse speed=0 time=0 location=0\nhold sound[7]=SoundOnce brake=9\nElapse time=17\n"
                 "hold sound[7]=SoundContinue\nElapse time=33 frames=4 step=17\n",
                 0, ""},
        HoldCase{"BrokenInsideALine",
                 "Elapse speed=0 time=0 location=0\nhold sound[7]=SoundOnce\nElapse time=17 frames=4 step=17\n", 1,
                 "s.script:8: frame 1 of 4 (time 17 ms, location 0 m) differs from the hold lines: expected "
                 "sound[7]=SoundOnce, got sound[7]=SoundContinue\ns.script: 4 of 5 frames differ from the hold lines\n"},
        HoldCase{"RangeHeldSlotBySlot",
                 "Elapse speed=0 time=0 location=0\nhold sound[6..8]=SoundStop\nElapse time=17\n", 1,
                 "s.script:6: the frame (time 0 ms, location 0 m) differs from the hold lines: expected "
                 "sound[7]=SoundStop, got sound[7]=SoundOnce\ns.script: 2 of 2 frames differ from the hold lines\n"},
        HoldCase{"AfterCallsChecksTheLatestFrame",
                 "Elapse speed=0 time=0 location=0\nKeyDown 99\nhold sound[7]=SoundContinue\nElapse time=17\n", 1,
                 "s.script:6: the frame (time 0 ms, location 0 m) differs from the hold lines: expected "
                 "sound[7]=SoundContinue, got sound[7]=SoundOnce\n"
                 "s.script: 1 of 2 frames differs from the hold lines\n"},
        HoldCase{"BothLinesApplyToTheFrameBefore",
                 "Elapse speed=0 time=0 location=0\nhold sound[7]=SoundContinue\nhold brake=1\nElapse time=17\n", 1,
                 "s.script:6: the frame (time 0 ms, location 0 m) differs from the hold lines: expected "
                 "sound[7]=SoundContinue brake=1, got sound[7]=SoundOnce brake=9\n"
                 "s.script: 2 of 2 frames differ from the hold lines\n"},
        // A value that a second hold line after the same frame names again still applies to that frame.
        HoldCase{"RenamedAfterTheSameFrameStillApplies",
                 "Elapse speed=0 time=0 location=0\nhold brake=1\nhold brake=9\nElapse time=17\n", 1,
                 "s.script:6: the frame (time 0 ms, location 0 m) differs from the hold lines: expected "
                 "brake=1, got brake=9\ns.script: 1 of 2 frames differs from the hold lines\n"},
        HoldCase{"NamedTwiceInOneLine",
                 "Elapse speed=0 time=0 location=0\nhold sound[7]=SoundStop sound[6..8]=SoundStop brake=1 brake=9\n",
                 1,
                 "s.script:6: the frame (time 0 ms, location 0 m) differs from the hold lines: expected "
                 "brake=1 sound[7]=SoundStop, got brake=9 sound[7]=SoundOnce\n"
                 "s.script: 1 of 1 frame differs from the hold lines\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(HoldLines, HoldFromTheirFrameOn) {
    const HoldCase& c = GetParam();
    writeFile(path("s.script"), atsStart + c.script);
    const auto ran = atshost({"run", pluginPath("Ats").string(), "s.script"});
    EXPECT_EQ(ran.exit, c.exit) << ran.err;
    EXPECT_EQ(ran.err, c.err);
}

// --- Trace comparison --------------------------------------------------------------------------------------------

struct DiffCase {
    const char* name;
    std::string a;
    std::string b;
    int exit;
    std::string out;
};

const std::string header = "time_ms,location_m,brake,panel3,events\n";

void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.name; }

class TraceDiff : public Atshost, public testing::WithParamInterface<DiffCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceDiff,
    testing::Values(
        DiffCase{"Equal", header + "0,0.000,9,1,SetBrake 9\n17,0.000,9,1,\n", header + "0,0.000,9,1,SetBrake 9\n17,0.000,9,1,\n",
                 0, "a.csv and b.csv: the same 2 frames\n"},
        DiffCase{"ColumnsInAnotherOrder", header + "0,0.000,9,1,\n",
                 "time_ms,location_m,panel3,brake,events\n0,0.000,1,9,\n", 0, "a.csv and b.csv: the same 1 frame\n"},
        DiffCase{"ValuesByName",
                 header + "0,0.000,9,1,\n17,0.000,9,1,KeyDown 4\n33,0.000,8,1,\n",
                 header + "0,0.000,9,1,\n17,0.000,0,2,\n33,0.000,8,1,\n", 1,
                 "a.csv and b.csv differ in 1 of 3 frames\nfirst at frame 2 (line 3), time_ms=17:\n"
                 "  brake: a.csv 9, b.csv 0\n  panel3: a.csv 1, b.csv 2\n  events: a.csv 'KeyDown 4', b.csv ''\n"},
        DiffCase{"OneLonger", header + "0,0.000,9,1,\n", header + "0,0.000,9,1,\n17,0.000,9,1,\n", 1,
                 "a.csv and b.csv differ in 1 of 2 frames\na.csv has 1 frame, b.csv has 2\n"
                 "first at frame 2 (line 3), time_ms=17:\n  only in b.csv\n"},
        DiffCase{"CrlfLineEnds", header + "0,0.000,9,1,\n", "time_ms,location_m,brake,panel3,events\r\n0,0.000,9,1,\r\n",
                 0, "a.csv and b.csv: the same 1 frame\n"},
        // A byte-order mark before the header is skipped, as every input skips it.
        DiffCase{"ByteOrderMark", "\xef\xbb\xbf" + header + "0,0.000,9,1,\n", header + "0,0.000,9,1,\n", 0,
                 "a.csv and b.csv: the same 1 frame\n"},
        // A trace without a row against one with a row: the row is a frame only one file has.
        DiffCase{"OneWithoutFrames", header, header + "0,0.000,9,1,\n", 1,
                 "a.csv and b.csv differ in 1 of 1 frame\na.csv has 0 frames, b.csv has 1\n"
                 "first at frame 1 (line 2), time_ms=0:\n  only in b.csv\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(TraceDiff, FirstDifferingFrameByColumnName) {
    const DiffCase& c = GetParam();
    writeFile(path("a.csv"), c.a);
    writeFile(path("b.csv"), c.b);
    const auto ran = atshost({"diff", "a.csv", "b.csv"});
    EXPECT_EQ(ran.exit, c.exit) << ran.err;
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.err, "");
}

}  // namespace

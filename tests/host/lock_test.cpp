// Locked scripts through the built atshost: a lock of every bundled drive replays with every value held and the same
// trace as the drive, and hold lines hold over frames and fail where a frame breaks them.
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
        dir_ = fs::temp_directory_path() /
               ("atshost-lock-" + std::to_string(getpid()) + "-" +
                std::regex_replace(testing::UnitTest::GetInstance()->current_test_info()->name(), std::regex("/"), "-"));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "work");
    }
    void TearDown() override { fs::remove_all(dir_); }

    atstest::Ran atshost(std::vector<std::string> args) const {
        args.insert(args.begin(), ATSHOST);
        return atstest::runProgram({args, dir_ / "work"}, dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / "work" / name).string(); }

    fs::path dir_;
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

// The lock replays with every value held, making the frames of the drive: the same trace, byte for byte.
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
    EXPECT_TRUE(readFile(path("replay.csv")) == readFile(path("drive.csv"))) << "the replay's trace differs";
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
                 "sound[7]=SoundContinue, got sound[7]=SoundOnce\ns.script: 1 of 2 frames differ from the hold lines\n"},
        HoldCase{"BothLinesApplyToTheFrameBefore",
                 "Elapse speed=0 time=0 location=0\nhold sound[7]=SoundContinue\nhold brake=1\nElapse time=17\n", 1,
                 "s.script:6: the frame (time 0 ms, location 0 m) differs from the hold lines: expected "
                 "sound[7]=SoundContinue brake=1, got sound[7]=SoundOnce brake=9\n"
                 "s.script: 2 of 2 frames differ from the hold lines\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(HoldLines, HoldFromTheirFrameOn) {
    const HoldCase& c = GetParam();
    writeFile(path("s.script"), atsStart + c.script);
    const auto ran = atshost({"run", pluginPath("Ats").string(), "s.script"});
    EXPECT_EQ(ran.exit, c.exit) << ran.err;
    EXPECT_EQ(ran.err, c.err);
}

}  // namespace

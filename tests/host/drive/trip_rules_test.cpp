// When a drive counts a trip and when the driver gives up, at the boundaries docs/atshost.md gives them: an ATS
// brake is a frame whose returned brake is higher than the driver's handle; it is a new trip after more than 2 s
// without one, counted from the latest frame that braked; the driver gives up at the fourth stop under an ATS
// brake within 1 m of the first reset there. The watch on its own, then drives through the built atshost with a
// library whose brake the drive's calls switch (tests/host/run/echo_plugin.cpp).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/drive/ats_brake_watch.hpp"
#include "tests/support/program.hpp"

namespace {

using atshost::AtsBrakeWatch;

// Frames 0.25 s apart, braking in the frames listed: the frames in which a trip begins.
std::vector<double> trips(const std::vector<double>& braking, double until) {
    AtsBrakeWatch watch;
    std::vector<double> began;
    std::size_t next = 0;
    for (double t = 0.0; t <= until; t += 0.25) {
        const bool brakes = next < braking.size() && braking[next] == t;
        if (brakes) ++next;
        if (watch.frame(t, 10.0, brakes)) began.push_back(t);
        EXPECT_EQ(watch.braking(), brakes) << t;
    }
    return began;
}

std::vector<double> frames(double from, double to) {
    std::vector<double> list;
    for (double t = from; t < to; t += 0.25) list.push_back(t);
    return list;
}
std::vector<double> operator+(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AtsBrakeWatch, ANewTripAfterMoreThanTwoQuietSeconds) {
    EXPECT_EQ(trips({}, 10), std::vector<double>{});
    EXPECT_EQ(trips(frames(1, 2), 10), std::vector<double>{1.0});
    // The gap runs from the latest frame that braked (1.75 s): 2.25 s is a new trip, 2 s is not.
    EXPECT_EQ(trips(frames(1, 2) + frames(4, 5), 10), (std::vector<double>{1.0, 4.0}));
    EXPECT_EQ(trips(frames(1, 2) + frames(3.75, 5), 10), std::vector<double>{1.0});
    // A long brake: the gap counts from its end, not from its start.
    EXPECT_EQ(trips(frames(1, 4) + frames(5.75, 6), 10), std::vector<double>{1.0});
    EXPECT_EQ(trips(frames(1, 4) + frames(6, 6.5), 10), (std::vector<double>{1.0, 6.0}));
    // A brake in the very first frame is a trip like any other.
    EXPECT_EQ(trips(frames(0, 1), 10), std::vector<double>{0.0});
    EXPECT_EQ(trips(frames(0, 1) + frames(3, 3.25), 10), (std::vector<double>{0.0, 3.0}));
}

// The start of every ATS brake, a new trip or not, and the speed it began at, as the driver sees it.
TEST(AtsBrakeWatch, KnowsWhenAndHowFastEachBrakeBegan) {
    AtsBrakeWatch watch;
    EXPECT_EQ(watch.since(), -1.0);
    watch.frame(0.0, 30.0, false);
    watch.frame(0.5, -20.0, true);
    watch.frame(1.0, -15.0, true);
    EXPECT_EQ(watch.since(), 0.5);
    EXPECT_EQ(watch.speed(), 20.0);
    watch.frame(1.5, 10.0, false);
    EXPECT_FALSE(watch.frame(2.0, 8.0, true));
    EXPECT_EQ(watch.since(), 2.0);
    EXPECT_EQ(watch.speed(), 8.0);
}

// --- Drives -------------------------------------------------------------------------------------------------------

// The summary lines of a drive through the built atshost, by their names.
std::map<std::string, std::string> drive(const std::string& text) {
    atstest::TestFolder dir("atshost-trip-rules");
    atstest::TestFolder scratch("atshost-trip-rules-out");
    atstest::writeFile(dir / "d.drive", text);
    const auto ran = atstest::runProgram({{ATSHOST, "drive", ECHO_PLUGIN, "d.drive"}, dir.path()}, scratch);
    std::map<std::string, std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = ran.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = ran.out.substr(at, nl - at);
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
    }
    lines["exit"] = std::to_string(ran.exit);
    return lines;
}

struct DriveCase {
    const char* name;
    std::string calls;  // `at` and `reset` lines
    std::map<std::string, std::string> expected;
};

// A standing train, frames 0.25 s apart; the driver waits out an ATS brake, so that its handle stays at 0 and
// the library's brake alone makes the frames that brake.
const std::string standing =
    "step 0.25\nlimit time=12\nline length=1000\ntarget at=0 speed=0\ndriver ready=0.25 onAtsBrake=wait\n";

TEST(DriveTrips, CountedAsTheWatchCountsThem) {
    const DriveCase cases[] = {
        {"NoBrake", "", {{"trips", "0"}, {"ats brake time", "0.00 s"}}},
        {"OnePulse", "at time=1 KeyDown 1\nat time=2 KeyUp 1\n", {{"trips", "1"}, {"ats brake time", "1.00 s"}}},
        {"TwoPulsesMoreThanTwoSecondsApart",
         "at time=1 KeyDown 1\nat time=2 KeyUp 1\nat time=4 KeyDown 1\nat time=5 KeyUp 1\n",
         {{"trips", "2"}, {"ats brake time", "2.00 s"}}},
        {"TwoPulsesTwoSecondsApart",
         "at time=1 KeyDown 1\nat time=2 KeyUp 1\nat time=3.75 KeyDown 1\nat time=4.75 KeyUp 1\n",
         {{"trips", "1"}, {"ats brake time", "2.00 s"}}},
        {"AfterALongBrake", "at time=1 KeyDown 1\nat time=4 KeyUp 1\nat time=5.75 KeyDown 1\nat time=6 KeyUp 1\n",
         {{"trips", "1"}, {"ats brake time", "3.25 s"}}},
        // The driver's handle is at emergency in the first frame: the library's emergency brake there is none.
        {"AtTheHandleInTheFirstFrame", "at time=0 KeyDown 1\nat time=0.25 KeyUp 1\n",
         {{"trips", "0"}, {"ats brake time", "0.00 s"}}},
        {"BeyondTheHandleFromTheFirstFrame", "at time=0 KeyDown 2\nat time=1 KeyUp 2\n",
         {{"trips", "1"}, {"ats brake time", "1.00 s"}}},
    };
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = drive(standing + c.calls);
        for (const auto& [name, value] : c.expected) EXPECT_EQ(summary.at(name), value) << name;
        EXPECT_EQ(summary.at("ended"), "time limit at 0.0 m");
    }
}

// A train that sets off for 20 km/h; the library's brake comes back MM millimetres after each reset.
std::string creeping(int mm) {
    return "step 0.25\nlimit time=60\nline length=1000\ntarget at=0 speed=20\ndriver ready=0.25\n"
           "at time=0 SetBeaconData type=3 signal=0 value=" +
           std::to_string(mm) + "\nreset KeyDown 4\n";
}

TEST(DriveGivesUp, AfterThreeResetsAtOnePlace) {
    const DriveCase cases[] = {
        // The brake never lets go: three resets, then the driver gives up where the train stands.
        {"ABrakeNoResetReleases", standing + "driver onAtsBrake=stop\nat time=1 KeyDown 1\n",
         {{"resets", "3"},
          {"ended", "driver gave up at 0.0 m"},
          {"why", "three resets at 0.0 m did not release the ATS brake: brake 9 returned, the driver's handle at 8"}}},
        {"AResetThatWorks", standing + "driver onAtsBrake=stop\nat time=1 KeyDown 1\nreset KeyDown 4\n",
         {{"resets", "1"}, {"ended", "time limit at 0.0 m"}}},
        // Resets 0.2 m apart: the fourth stop is within 1 m of the first reset.
        {"BrakedAgainWithinAMetre", creeping(100),
         {{"resets", "3"}, {"ended", "driver gave up at 0.8 m"}}},
        // Resets 0.43 m apart: the fourth stop is 1.28 m from the first reset, and the count starts again there.
        {"BrakedAgainFurtherOn", creeping(200), {{"resets", "18"}, {"ended", "time limit at 8.1 m"}}},
    };
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = drive(c.calls);
        for (const auto& [name, value] : c.expected) {
            EXPECT_EQ(summary.count(name) ? summary.at(name) : "", value) << name;
        }
    }
}

}  // namespace

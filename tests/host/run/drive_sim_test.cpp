// The drive's frame loop: the frame clock from the drive's start time, and a drive run to the end of its line with
// its station stopped at and its summary counted.
#include <gtest/gtest.h>

#include "host/drive/drive.hpp"
#include "host/input/text_input.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/run/drive_sim.hpp"

namespace {

TEST(DriveSim, FrameClockCountsFromTheStartTime) {
    atshost::Drive drive;
    drive.startTime = 10.0;
    EXPECT_EQ(atshost::frameClock(drive, 0.0), 10000);
    EXPECT_EQ(atshost::frameClock(drive, 1.0 / 60.0), 10017);  // rounded, not cut
    EXPECT_EQ(atshost::frameClock(drive, 2.5), 12500);
}

TEST(DriveSim, RunsToTheEndOfTheLineStoppingAtItsStation) {
    const atshost::Drive drive = atshost::parseDrive(atshost::splitInput(
        "d.drive", "line length=600\ntarget at=0 speed=40\nstation at=300 dwell=5 name=Middle\n"));
    atshost::PluginSession plugin(PLUGIN_Ats);
    const atshost::DriveSummary summary = atshost::runDrive(drive, plugin, nullptr, nullptr);
    plugin.dispose();
    EXPECT_EQ(summary.end, atshost::DriveEnd::EndOfLine);
    EXPECT_EQ(summary.stations, 1);
    EXPECT_EQ(summary.missed, 0);
    EXPECT_EQ(summary.trips, 0);
    EXPECT_GE(summary.distance, 600.0 - 1.0);
    EXPECT_LE(summary.topSpeed, 40.5);
    EXPECT_GT(summary.frames, 0u);
}

}  // namespace

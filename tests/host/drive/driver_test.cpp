// The scripted driver: an ATS brake that three resets at one place do not release makes the driver give up; one
// that the train leaves behind between resets does not.
#include <gtest/gtest.h>

#include "host/drive/drive.hpp"
#include "host/drive/driver.hpp"
#include "host/input/text_input.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/run/drive_sim.hpp"

namespace {

// Frames of a train standing (or, when `moves`, set 5 m further on after each reset) with the ATS braking from
// 0.5 s on, for up to `seconds`; returns the summary's resets and whether the driver gave up.
std::pair<int, bool> standUnderAtsBrake(bool moves, double seconds) {
    const atshost::Drive drive = atshost::parseDrive(
        atshost::splitInput("d.drive", "line length=900\ntarget at=0 speed=40\nreset KeyDown 4\nreset KeyUp 4\n"));
    atshost::PluginSession plugin(PLUGIN_orsadastd);
    atshost::startDrive(drive, plugin);
    atshost::Driver driver(drive, plugin);
    atshost::DriveSummary summary;
    double x = 10.0;
    int resets = 0;
    for (double t = 0.0; t < seconds && !driver.gaveUp(); t += drive.step) {
        driver.frame(t, x, 0.0, t >= 0.5, 0.5, 30.0, summary);
        if (moves && summary.resets != resets) x += 5.0;
        resets = summary.resets;
    }
    const bool gaveUp = driver.gaveUp();
    plugin.dispose();
    return {summary.resets, gaveUp};
}

TEST(Driver, GivesUpAfterThreeResetsAtOnePlace) {
    const auto [resets, gaveUp] = standUnderAtsBrake(false, 600.0);
    EXPECT_EQ(resets, 3);
    EXPECT_TRUE(gaveUp);
}

TEST(Driver, KeepsResettingWhereverTheTrainStandsAnew) {
    const auto [resets, gaveUp] = standUnderAtsBrake(true, 120.0);
    EXPECT_GT(resets, 3);
    EXPECT_FALSE(gaveUp);
}

}  // namespace

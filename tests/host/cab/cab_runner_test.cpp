// The cab's runner on a long session: the page is sent the newest events, numbered from the run's first, after the
// record has let its oldest go.
#include <gtest/gtest.h>

#include <thread>

#include "host/cab/cab_runner.hpp"
#include "host/cab/cab_sim.hpp"
#include "host/drive/drive.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/profile/profile.hpp"

namespace {

TEST(CabRunner, SendsTheNewestEventsOfALongSession) {
    atshost::Drive drive;
    atshost::PluginSession plugin(PLUGIN_orsadastd);
    atshost::CabSim sim(drive, atshost::bundledProfile("orsadastd"), plugin);
    sim.start();
    atshost::CabRunner runner;
    std::thread simulation([&] { runner.run(sim, /*paused=*/true); });

    // 30 000 key presses, more than the record keeps, each applied before the frame that follows it.
    constexpr std::size_t presses = 30000;
    atshost::CabCommand press;
    press.control.kind = atshost::CabControl::Kind::KeyDown;
    press.control.value = 3;
    for (std::size_t i = 0; i < presses; ++i) ASSERT_FALSE(runner.queue(press, drive, nullptr));
    atshost::CabCommand frame;
    frame.kind = atshost::CabCommand::Kind::Frame;
    ASSERT_FALSE(runner.queue(frame, drive, nullptr));
    atshost::CabView view;
    for (int wait = 0; wait < 2000 && (view = runner.view(0, 0)).eventCount < presses; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner.stop("stopped by the test");
    simulation.join();

    view = runner.view(0, 0);
    // Every event of the run is counted: the first calls of the drive, then the presses.
    EXPECT_EQ(view.eventCount, sim.history().eventsBefore() + sim.history().events().size());
    EXPECT_GE(view.eventCount, presses);
    ASSERT_EQ(view.events.size(), atshost::CabRunner::viewEvents);
    EXPECT_EQ(view.events.back().text, sim.history().events().back().text);
    EXPECT_EQ(view.events.back().kind, atshost::DriveHistory::EventKind::Key);
    // A page that has every event but the last two is sent those two.
    EXPECT_EQ(runner.view(0, view.eventCount - 2).events.size(), 2u);
    EXPECT_TRUE(runner.view(0, view.eventCount).events.empty());
}

// A beacon passed by hand meets the profile's checks as a beacon of the line does: one whose limit is no number is
// refused before it is queued, with the profile's line; one with a limit, or of a type without checks, is queued.
TEST(CabRunner, RefusesAHandBeaconWhoseLimitIsNoNumber) {
    const atshost::Profile profile = atshost::parseProfile(
        "plugin = \"orsadastd\"\n"
        "beacons = [ { type = 9, name = \"x\", checks = [ { limit = \"sqrt(0 - value)\" } ] } ]\n",
        "p.toml");
    const atshost::Drive drive;
    struct Case {
        std::int32_t type;
        std::int32_t value;
        std::string refusal;  // empty: queued
    };
    const Case cases[] = {
        {9, 5, "p.toml:2: limit \"sqrt(0 - value)\" is NaN for the beacon type=9 signal=0 value=5 at the page, not a "
               "number of km/h"},
        {9, 0, ""},
        {9, -25, ""},
        {3, 5, ""},
    };
    for (const Case& c : cases) {
        atshost::CabRunner runner;
        atshost::CabCommand beacon;
        beacon.control.kind = atshost::CabControl::Kind::Beacon;
        beacon.control.beacon = {c.type, 0, 0, c.value};
        EXPECT_EQ(runner.queue(beacon, drive, &profile).value_or(""), c.refusal) << c.type << " " << c.value;
        EXPECT_FALSE(runner.queue(beacon, drive, nullptr)) << "without a profile";
    }
}

}  // namespace

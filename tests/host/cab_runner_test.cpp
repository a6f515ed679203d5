// The cab's runner on a long session: the page is sent the newest events, numbered from the run's first, after the
// record has let its oldest go.
#include <gtest/gtest.h>

#include <thread>

#include "host/cab_runner.hpp"
#include "host/cab_sim.hpp"
#include "host/drive.hpp"
#include "host/plugin_session.hpp"
#include "host/profile.hpp"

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
    for (std::size_t i = 0; i < presses; ++i) ASSERT_FALSE(runner.queue(press, drive));
    atshost::CabCommand frame;
    frame.kind = atshost::CabCommand::Kind::Frame;
    ASSERT_FALSE(runner.queue(frame, drive));
    atshost::CabView view;
    for (int wait = 0; wait < 2000 && (view = runner.view(0, 0)).eventCount < presses; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner.stop();
    simulation.join();

    view = runner.view(0, 0);
    // Every event of the run is counted: the first calls of the drive, then the presses.
    EXPECT_EQ(view.eventCount, sim.record().eventsBefore() + sim.record().events().size());
    EXPECT_GE(view.eventCount, presses);
    ASSERT_EQ(view.events.size(), atshost::CabRunner::viewEvents);
    EXPECT_EQ(view.events.back().text, sim.record().events().back().text);
    EXPECT_EQ(view.events.back().kind, atshost::DriveRecorder::EventKind::Key);
    // A page that has every event but the last two is sent those two.
    EXPECT_EQ(runner.view(0, view.eventCount - 2).events.size(), 2u);
    EXPECT_TRUE(runner.view(0, view.eventCount).events.empty());
}

}  // namespace

// The cab's runner, driven by a clock of the test's: frames at the step times the speed, paused frames one at a
// time, a bounded catch-up, the newest events of a long session; and a hand beacon checked as a beacon of the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "host/cab/cab_runner.hpp"
#include "host/cab/cab_sim.hpp"
#include "host/drive/drive.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/profile/profile.hpp"

namespace {

// A clock the test drives: each wait of the runner lasts its whole timeout, at least a microsecond (nothing in the
// test wakes it sooner), and after it the test's `at` sees the new time and may queue commands, stop the runner or move the clock.
class DrivenClock final : public atshost::CabClock {
public:
    double now() override { return t; }
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable&, double seconds,
              const std::function<bool()>& ready) override {
        if (ready()) return;
        lock.unlock();
        t += std::max(seconds, 1e-6);  // a wait of a few ulps would leave the time where it was
        if (at) at(t);
        // A test that never stops its runner fails rather than hangs.
        if (t > 1000.0 + 3600.0 && runner != nullptr) {
            ADD_FAILURE() << "the runner ran an hour of the test's clock";
            runner->stop("stopped by the hour's limit");
            runner = nullptr;
        }
        lock.lock();
    }

    double t = 1000.0;
    std::function<void(double)> at;
    atshost::CabRunner* runner = nullptr;
};

// The cab of orsadastd on an endless line, and a runner driven by the test's clock on the test's own thread.
struct DrivenCab {
    DrivenCab() : plugin(PLUGIN_orsadastd), sim(drive, atshost::bundledProfile("orsadastd"), plugin) {
        drive.step = 0.02;
        drive.length = 1e9;
        sim.start();
        clock.runner = &runner;
    }
    std::int64_t frames() const { return sim.latest().frame; }

    atshost::Drive drive;
    atshost::PluginSession plugin;
    atshost::CabSim sim;
    atshost::CabRunner runner;
    DrivenClock clock;
};

atshost::CabCommand command(atshost::CabCommand::Kind kind, int speed = 1) {
    atshost::CabCommand c;
    c.kind = kind;
    c.speed = speed;
    return c;
}

// Frames come at the drive's step times the speed, by the clock: 10 s at 1x, then 5 s at 4x.
TEST(CabRunner, RunsFramesAtTheStepTimesTheSpeed) {
    DrivenCab cab;
    std::int64_t atTen = -1;
    cab.clock.at = [&](double t) {
        if (t >= 1010.0 && atTen < 0) {
            atTen = cab.frames();
            cab.runner.queue(command(atshost::CabCommand::Kind::Speed, 4), cab.drive, nullptr);
        }
        if (t >= 1015.0) cab.runner.stop("stopped by the test");
    };
    cab.runner.run(cab.sim, false, cab.clock);
    EXPECT_NEAR(static_cast<double>(atTen), 500.0, 1.0);
    EXPECT_NEAR(static_cast<double>(cab.frames() - atTen), 1000.0, 4.0);
    EXPECT_EQ(cab.runner.view(0, 0).ended, "stopped by the test");
    EXPECT_TRUE(cab.runner.finished());
}

// Paused, time passes without frames; each Frame command runs one.
TEST(CabRunner, PausedRunsOnlyTheFramesAskedFor) {
    DrivenCab cab;
    int asked = 0;
    cab.clock.at = [&](double t) {
        if (t >= 1001.0 && asked < 3) {
            cab.runner.queue(command(atshost::CabCommand::Kind::Frame), cab.drive, nullptr);
            asked += 1;
        }
        if (t >= 1030.0) cab.runner.stop("stopped by the test");
    };
    cab.runner.run(cab.sim, /*paused=*/true, cab.clock);
    EXPECT_EQ(cab.frames(), 3);
    EXPECT_TRUE(cab.runner.view(0, 0).paused);
}

// A thread that fell behind (the clock jumped 100 s: a slow plug-in at 16x) runs at most 2000 frames a wake and
// leaves the rest, rather than running late for ever.
TEST(CabRunner, ACatchUpIsBoundedPerWake) {
    DrivenCab cab;
    std::int64_t before = -1;
    std::int64_t after = -1;
    int wakes = 0;
    cab.clock.at = [&](double) {
        wakes += 1;
        if (wakes == 2) {
            before = cab.frames();
            cab.clock.t += 100.0;
        } else if (wakes == 3) {
            after = cab.frames();
            cab.runner.stop("stopped by the test");
        }
    };
    cab.runner.run(cab.sim, false, cab.clock);
    EXPECT_EQ(after - before, 2000);
}

// A long session: the page is sent the newest events, numbered from the run's first, after the history has let its
// oldest go.
TEST(CabRunner, SendsTheNewestEventsOfALongSession) {
    DrivenCab cab;
    // 30 000 key presses, more than the history keeps, each applied before the frame that follows it.
    constexpr std::size_t presses = 30000;
    atshost::CabCommand press;
    press.control.kind = atshost::CabControl::Kind::KeyDown;
    press.control.value = 3;
    for (std::size_t i = 0; i < presses; ++i) ASSERT_FALSE(cab.runner.queue(press, cab.drive, nullptr));
    ASSERT_FALSE(cab.runner.queue(command(atshost::CabCommand::Kind::Frame), cab.drive, nullptr));
    cab.clock.at = [&](double) { cab.runner.stop("stopped by the test"); };
    cab.runner.run(cab.sim, /*paused=*/true, cab.clock);

    const atshost::CabView view = cab.runner.view(0, 0);
    const atshost::DriveHistory& history = cab.sim.history();
    // Every event of the run is counted: the first calls of the drive, then the presses.
    EXPECT_EQ(view.eventCount, history.eventsBefore() + history.events().size());
    EXPECT_GE(view.eventCount, presses);
    ASSERT_EQ(view.events.size(), atshost::CabRunner::viewEvents);
    EXPECT_EQ(view.events.back().text, history.events().back().text);
    EXPECT_EQ(view.events.back().kind, atshost::DriveHistory::EventKind::Key);
    // A page that has every event but the last two is sent those two.
    EXPECT_EQ(cab.runner.view(0, view.eventCount - 2).events.size(), 2u);
    EXPECT_TRUE(cab.runner.view(0, view.eventCount).events.empty());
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

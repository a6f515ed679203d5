#include "host/run/drive_sim.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/drive/ats_brake_watch.hpp"
#include "host/drive/driver.hpp"
#include "host/drive/drive_history.hpp"
#include "host/drive/train_model.hpp"

namespace atshost {
namespace {

// Seconds a train may stand while the driver asks for power before the drive ends.
constexpr double standStillLimit = 60.0;

// What held the train: the outputs that differ from what the driver asked for.
std::string standingReason(double seconds, double x, const ATS_HANDLES& handles, const DriverHandles& driver) {
    std::vector<std::string> held;
    if (handles.power != driver.power) {
        held.push_back(fmt::format("power {} returned while the driver asked for {}", handles.power, driver.power));
    }
    if (handles.brake > 0) {
        held.push_back(fmt::format("brake {} returned with the driver's handle at {}", handles.brake, driver.brake));
    }
    if (handles.reverser == 0) {
        held.push_back(fmt::format("reverser 0 returned with the driver's at {}", driver.reverser));
    }
    if (held.empty()) held.emplace_back("power and brake as the driver asked, too little traction to move");
    return fmt::format("the train stood {:.0f} s at {:.1f} m: {}", seconds, x, fmt::join(held, "; "));
}

}  // namespace

void startDrive(const Drive& drive, PluginSession& plugin) {
    Call spec;
    spec.entry = Entry::SetVehicleSpec;
    spec.spec.brakeNotches = drive.train.brakeNotches;
    spec.spec.cars = drive.train.cars;
    plugin.call(spec);
    plugin.call(Entry::Initialize, drive.startMode);
    if (drive.doorsClosedAtStart) plugin.call(Entry::DoorClose);
}

std::int32_t frameClock(const Drive& drive, double t) noexcept {
    return static_cast<std::int32_t>(std::floor((drive.startTime + t) * 1000.0 + 0.5));
}

void passBeacon(PluginSession& plugin, const ATS_BEACONDATA& beacon) {
    Call call;
    call.entry = Entry::SetBeaconData;
    call.beacon = beacon;
    plugin.call(call);
}

DriveSummary runDrive(const Drive& drive, PluginSession& plugin, TraceWriter* trace, DriveHistory* history) {
    DriveSummary summary;
    const TrainModel train(drive.train);
    Driver driver(drive, plugin);

    // The time- and location-triggered calls, each list in the order it comes due (file order on ties).
    std::vector<const TimedCall*> byTime;
    std::vector<const TimedCall*> byPlace;
    for (const auto& timed : drive.timedCalls) (timed.byLocation ? byPlace : byTime).push_back(&timed);
    auto earlier = [](const TimedCall* a, const TimedCall* b) { return a->at < b->at; };
    std::stable_sort(byTime.begin(), byTime.end(), earlier);
    std::stable_sort(byPlace.begin(), byPlace.end(), earlier);
    std::size_t nextTime = 0;
    std::size_t nextPlace = 0;
    std::size_t nextBeacon = 0;
    while (nextBeacon < drive.beacons.size() && drive.beacons[nextBeacon].at <= drive.startLocation) ++nextBeacon;

    startDrive(drive, plugin);

    const std::int32_t emergency = drive.train.brakeNotches + 1;
    double x = drive.startLocation;
    double v = 0.0;
    AtsBrakeWatch ats;
    double standingSince = 0.0;
    ATS_VEHICLESTATE state{};
    for (std::size_t n = 0;; ++n) {
        const double t = static_cast<double>(n) * drive.step;
        state.location = x;
        state.speed = static_cast<float>(v);
        state.time = frameClock(drive, t);

        while (nextBeacon < drive.beacons.size() && drive.beacons[nextBeacon].at <= x) {
            passBeacon(plugin, drive.beacons[nextBeacon++].data);
            driver.beaconPassed();
            summary.beacons += 1;
        }
        const auto timed = [&](const TimedCall* c) { callFromDrive(plugin, drive, c->line, c->call); };
        while (nextTime < byTime.size() && byTime[nextTime]->at <= t) timed(byTime[nextTime++]);
        while (nextPlace < byPlace.size() && byPlace[nextPlace]->at <= x) timed(byPlace[nextPlace++]);
        // The driver starts with the brake handle in the emergency position.
        if (n == 0 && plugin.driver().brake != emergency) plugin.call(Entry::SetBrake, emergency);
        const int resetsBefore = summary.resets;
        const int stationsBefore = summary.stations;
        const int missedBefore = summary.missed;
        driver.frame(t, x, v, ats.braking(), ats.since(), ats.speed(), summary);

        const ATS_HANDLES handles = plugin.elapse(state);
        summary.frames += 1;
        const bool braking = handles.brake > plugin.driver().brake;
        if (braking) summary.atsBrakeTime += drive.step;
        const bool tripped = ats.frame(t, v, braking);
        if (tripped) summary.trips += 1;
        const double speed = v < 0.0 ? -v : v;
        if (speed > summary.topSpeed) summary.topSpeed = speed;
        // What the host saw happen in this frame, noted on it after its calls.
        using Mark = HostMark::Kind;
        if (summary.stations != stationsBefore) plugin.mark({Mark::Station, drive.stations[driver.nextStation()].name});
        if (summary.missed != missedBefore) plugin.mark({Mark::Missed, drive.stations[driver.nextStation() - 1].name});
        if (summary.resets != resetsBefore) plugin.mark({Mark::Reset, {}});
        if (tripped) plugin.mark({Mark::Trip, {}});
        if (trace != nullptr) trace->frame(plugin);
        if (history != nullptr) history->frame(plugin.frame(), t, x, v, ats.braking());

        summary.time = t;
        if (x >= drive.length) {
            summary.end = DriveEnd::EndOfLine;
            break;
        }
        if (t >= drive.timeLimit) {
            summary.end = DriveEnd::TimeLimit;
            break;
        }
        if (driver.gaveUp()) {
            summary.end = DriveEnd::DriverGaveUp;
            summary.reason = fmt::format("three resets at {:.1f} m did not release the ATS brake: brake {} returned, "
                                         "the driver's handle at {}",
                                         x, handles.brake, plugin.driver().brake);
            break;
        }
        // A train that stands while the driver asks for power: the drive ends with what the plug-in returned
        // instead of running out the clock.
        if (v != 0.0 || plugin.driver().power <= 0) standingSince = t;
        if (t - standingSince >= standStillLimit) {
            summary.end = DriveEnd::StoodStill;
            summary.reason = standingReason(t - standingSince, x, handles, plugin.driver());
            break;
        }
        const double before = x;
        v = train.step(v, x, drive.step, handles);
        summary.distance += x > before ? x - before : before - x;
    }
    summary.endLocation = x;
    if (history != nullptr) history->finish();
    return summary;
}

}  // namespace atshost

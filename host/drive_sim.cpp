#include "host/drive_sim.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "host/driver.hpp"
#include "host/plot_writer.hpp"
#include "host/train_model.hpp"

namespace atshost {
namespace {

// Seconds without ATS braking after which the next ATS brake counts as a new trip.
constexpr double tripGap = 2.0;

}  // namespace

DriveSummary runDrive(const Drive& drive, PluginSession& plugin, TraceWriter* trace, PlotRecorder* plot) {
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

    Call spec;
    spec.entry = Entry::SetVehicleSpec;
    spec.spec.brakeNotches = drive.train.brakeNotches;
    spec.spec.cars = drive.train.cars;
    plugin.call(spec);
    plugin.call(Entry::Initialize, drive.startMode);
    if (drive.doorsClosedAtStart) plugin.call(Entry::DoorClose);

    const std::int32_t emergency = drive.train.brakeNotches + 1;
    double x = drive.startLocation;
    double v = 0.0;
    bool atsBrake = false;
    double atsBrakeSince = -1.0;
    double lastAtsBrakeAt = -tripGap;  // time of the latest frame the ATS braked in
    double atsBrakeSpeed = 0.0;
    ATS_VEHICLESTATE state{};
    for (std::size_t n = 0;; ++n) {
        const double t = static_cast<double>(n) * drive.step;
        state.location = x;
        state.speed = static_cast<float>(v);
        state.time = static_cast<std::int32_t>(std::floor((drive.startTime + t) * 1000.0 + 0.5));

        while (nextBeacon < drive.beacons.size() && drive.beacons[nextBeacon].at <= x) {
            Call beacon;
            beacon.entry = Entry::SetBeaconData;
            beacon.beacon = drive.beacons[nextBeacon++].data;
            plugin.call(beacon);
            driver.beaconPassed();
            summary.beacons += 1;
        }
        while (nextTime < byTime.size() && byTime[nextTime]->at <= t) plugin.call(byTime[nextTime++]->call);
        while (nextPlace < byPlace.size() && byPlace[nextPlace]->at <= x) plugin.call(byPlace[nextPlace++]->call);
        // The driver starts with the brake handle in the emergency position.
        if (n == 0 && plugin.driver().brake != emergency) plugin.call(Entry::SetBrake, emergency);
        driver.frame(t, x, v, atsBrake, atsBrakeSince, atsBrakeSpeed, summary);

        const ATS_HANDLES handles = plugin.elapse(state);
        summary.frames += 1;
        const bool braking = handles.brake > plugin.driver().brake;
        if (braking) {
            summary.atsBrakeTime += drive.step;
            if (!atsBrake) {
                // Brake pulses on a limit and the driver's handle catching up with the ATS brake and letting go
                // again are one intervention: a trip is counted when the ATS brakes after a quiet tripGap.
                if (t - lastAtsBrakeAt > tripGap) {
                    summary.trips += 1;
                    if (plot != nullptr) plot->trip(x, v);
                }
                atsBrakeSince = t;
                atsBrakeSpeed = v < 0.0 ? -v : v;
            }
            lastAtsBrakeAt = t;
        }
        atsBrake = braking;
        const double speed = v < 0.0 ? -v : v;
        if (speed > summary.topSpeed) summary.topSpeed = speed;
        if (trace != nullptr) trace->frame(plugin);
        if (plot != nullptr) plot->frame(x, v, handles, atsBrake, plugin.panel());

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
            break;
        }
        const double before = x;
        v = train.step(v, x, drive.step, handles);
        summary.distance += x > before ? x - before : before - x;
    }
    summary.endLocation = x;
    return summary;
}

}  // namespace atshost

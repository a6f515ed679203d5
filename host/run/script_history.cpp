#include "host/run/script_history.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace atshost {

Drive scriptDrive(const CallScript& script) {
    Drive drive;
    drive.path = script.path;
    bool first = true;
    double lowest = 0.0, highest = 0.0, start = 0.0, end = 0.0;
    drive.train.powerNotches = 1;
    for (const ScriptStep& step : script.steps) {
        if (step.isExpect) continue;
        const Call& call = step.call;
        if (call.entry == Entry::SetVehicleSpec) {
            drive.train.brakeNotches = call.spec.brakeNotches;
            drive.train.cars = call.spec.cars;
        }
        if (call.entry == Entry::SetPower) drive.train.powerNotches = std::max(drive.train.powerNotches, call.value);
        if (call.entry != Entry::Elapse || call.frames < 1) continue;
        const ATS_VEHICLESTATE a = frameState(call, 0);
        const ATS_VEHICLESTATE z = frameState(call, call.frames - 1);
        if (first) {
            lowest = highest = a.location;
            start = a.time / 1000.0;
            if (call.stepMs > 0) drive.step = call.stepMs / 1000.0;
            first = false;
        }
        lowest = std::min({lowest, a.location, z.location});
        highest = std::max({highest, a.location, z.location});
        end = std::max(end, z.time / 1000.0);
    }
    drive.startTime = start;
    drive.startLocation = lowest;
    drive.length = std::max(highest, lowest + 1.0);
    drive.timeLimit = std::max(end - start, 1.0);
    return drive;
}

ScriptHistory::ScriptHistory(const CallScript& script, const Profile* profile, std::size_t points)
    : drive_(scriptDrive(script)), history_(drive_, profile, HistoryWindow{}, points), start_(drive_.startTime) {}

void ScriptHistory::frame(const PluginSession& plugin) {
    const ATS_VEHICLESTATE& s = plugin.state();
    const double t = s.time / 1000.0 - start_;
    const double v = s.speed;
    const bool braking = plugin.handles().brake > plugin.driver().brake;
    const bool tripped = ats_.frame(t, v, braking);
    if (frames_ > 0) summary_.distance += std::fabs(s.location - lastX_);
    summary_.frames = ++frames_;
    summary_.time = t;
    summary_.topSpeed = std::max(summary_.topSpeed, std::fabs(v));
    if (braking) summary_.atsBrakeTime += t - lastT_;
    if (tripped) summary_.trips += 1;
    summary_.endLocation = lastX_ = s.location;
    lastT_ = t;
    // A script's replay marks nothing of its own; the trip is the host's mark, as a drive makes it.
    const HostMark trip{HostMark::Kind::Trip, {}};
    SessionFrame frame = plugin.frame();
    if (tripped) frame.marks = std::span<const HostMark>(&trip, 1);
    history_.frame(frame, t, s.location, v, ats_.braking());
}

}  // namespace atshost

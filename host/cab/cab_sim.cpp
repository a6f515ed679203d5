#include "host/cab/cab_sim.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "host/drive/beacon_name.hpp"
#include "host/run/drive_sim.hpp"
#include "host/input/text_input.hpp"

namespace atshost {
namespace {

// The last clock a frame may carry: the 32-bit millisecond clock, in seconds.
constexpr double lastClock = 2147483.0;

// Points the cab's history keeps: it is read for its events, not drawn.
constexpr std::size_t cabHistoryPoints = 1024;

}  // namespace

CabSim::CabSim(const Drive& drive, const Profile* profile, PluginSession& plugin)
    : drive_(drive),
      profile_(profile),
      plugin_(plugin),
      train_(drive.train),
      history_(drive, profile, HistoryWindow{}, cabHistoryPoints, DriveHistory::EventBound::KeepLatest),
      passed_(drive.beacons.size(), false),
      x_(drive.startLocation) {
    while (nextBeacon_ < drive.beacons.size() && drive.beacons[nextBeacon_].at <= drive.startLocation) ++nextBeacon_;
    while (nextStation_ < drive.stations.size() && drive.stations[nextStation_].at < drive.startLocation) {
        ++nextStation_;
    }
}

void CabSim::start() {
    startDrive(drive_, plugin_);
    doorsOpen_ = !drive_.doorsClosedAtStart;
    // The driver starts with the brake handle in the emergency position, as in a drive.
    plugin_.call(Entry::SetBrake, drive_.train.brakeNotches + 1);
}

std::optional<std::string> controlRefusal(const Drive& drive, const Profile* profile, const CabControl& control) {
    using K = CabControl::Kind;
    const auto within = [&](std::string_view what, std::int32_t low, std::int32_t high) -> std::optional<std::string> {
        if (control.value >= low && control.value <= high) return std::nullopt;
        return fmt::format("{} {} is not on this train's handle ({} to {})", what, control.value, low, high);
    };
    switch (control.kind) {
        case K::Power: return within("power", 0, drive.train.powerNotches);
        case K::Brake: return within("brake", 0, drive.train.brakeNotches + 1);
        case K::Reverser: return within("reverser", -1, 1);
        case K::PassBeacon:
            if (control.value < 0 || static_cast<std::size_t>(control.value) >= drive.beacons.size()) {
                return fmt::format("the line has no beacon {}", control.value);
            }
            return std::nullopt;
        case K::KeyDown:
        case K::KeyUp:
        case K::DoorOpen:
        case K::DoorClose: return std::nullopt;
        case K::Beacon:
            try {
                if (profile != nullptr) profile->checkBeaconLimit(control.beacon, drive.train.cars, "the page");
            } catch (const InputError& e) {
                return std::string(e.what());
            }
            return std::nullopt;
    }
    return std::nullopt;
}

void CabSim::apply(const CabControl& control) {
    using K = CabControl::Kind;
    if (ended_ || controlRefusal(drive_, profile_, control)) return;
    switch (control.kind) {
        case K::Power: plugin_.call(Entry::SetPower, control.value); break;
        case K::Brake: plugin_.call(Entry::SetBrake, control.value); break;
        case K::Reverser: plugin_.call(Entry::SetReverser, control.value); break;
        case K::KeyDown: plugin_.call(Entry::KeyDown, control.value); break;
        case K::KeyUp: plugin_.call(Entry::KeyUp, control.value); break;
        case K::DoorOpen:
        case K::DoorClose: {
            const bool open = control.kind == K::DoorOpen;
            if (open == doorsOpen_) break;
            doorsOpen_ = open;
            plugin_.call(open ? Entry::DoorOpen : Entry::DoorClose);
            break;
        }
        case K::PassBeacon: {
            const auto index = static_cast<std::size_t>(control.value);
            if (index >= nextBeacon_ && !passed_[index]) passLineBeacon(index);
            break;
        }
        case K::Beacon: passBeacon(plugin_, control.beacon); break;
    }
}

void CabSim::passLineBeacon(std::size_t index) {
    passed_[index] = true;
    passBeacon(plugin_, drive_.beacons[index].data);
}

void CabSim::markStation() {
    if (nextStation_ >= drive_.stations.size()) return;
    const LineStation& s = drive_.stations[nextStation_];
    if (x_ > s.at + s.window) {
        ++nextStation_;
        plugin_.mark({HostMark::Kind::Missed, s.name});
    } else if (v_ == 0.0 && std::fabs(x_ - s.at) <= s.window) {
        ++nextStation_;
        plugin_.mark({HostMark::Kind::Station, s.name});
    }
}

void CabSim::frame() {
    if (ended_) return;
    const double t = static_cast<double>(frames_) * drive_.step;
    ATS_VEHICLESTATE state{};
    state.location = x_;
    state.speed = static_cast<float>(v_);
    state.time = frameClock(drive_, t);
    while (nextBeacon_ < drive_.beacons.size() && drive_.beacons[nextBeacon_].at <= x_) {
        if (!passed_[nextBeacon_]) passLineBeacon(nextBeacon_);
        ++nextBeacon_;
    }
    const ATS_HANDLES handles = plugin_.elapse(state);
    frames_ += 1;
    const bool tripped = ats_.frame(t, v_, handles.brake > plugin_.driver().brake);
    markStation();
    if (tripped) plugin_.mark({HostMark::Kind::Trip, {}});
    history_.frame(plugin_.frame(), t, x_, v_, ats_.braking());

    if (x_ >= drive_.length) {
        ended_ = fmt::format("the end of the line at {:g} m", drive_.length);
        return;
    }
    if (drive_.startTime + t + drive_.step > lastClock) {
        ended_ = "the end of the 32-bit millisecond clock";
        return;
    }
    v_ = train_.step(v_, x_, drive_.step, handles);
}

CabFrame CabSim::latest() const {
    CabFrame f;
    f.frame = frames_;
    f.t = frames_ > 0 ? static_cast<double>(frames_ - 1) * drive_.step : 0.0;
    const ATS_VEHICLESTATE& state = plugin_.state();
    f.x = state.location;
    f.v = static_cast<double>(state.speed);
    f.clock = state.time;
    f.driver = plugin_.driver();
    f.returned = plugin_.handles();
    f.atsBrake = ats_.braking();
    f.doorsOpen = doorsOpen_;
    std::copy(plugin_.panel(), plugin_.panel() + slotCount, f.panel.begin());
    std::copy(plugin_.sound(), plugin_.sound() + slotCount, f.sound.begin());
    if (profile_ != nullptr && profile_->hasPanelLimit() && frames_ > 0) f.limit = profile_->panelLimit(f.panel.data());
    return f;
}

std::vector<CabAhead> CabSim::ahead(double metres, std::size_t count) const {
    std::vector<CabAhead> list;
    for (std::size_t i = nextBeacon_; i < drive_.beacons.size() && list.size() < count; ++i) {
        const LineBeacon& b = drive_.beacons[i];
        if (b.at > x_ + metres) break;
        if (passed_[i]) continue;
        list.push_back({false, i, b.at, nameBeacon(profile_, b.data, drive_.train.cars).text, b.data});
    }
    for (std::size_t i = nextStation_; i < drive_.stations.size(); ++i) {
        const LineStation& s = drive_.stations[i];
        if (s.at > x_ + metres) break;
        list.push_back({true, i, s.at, s.name.empty() ? "station" : s.name, {}});
    }
    std::stable_sort(list.begin(), list.end(), [](const CabAhead& a, const CabAhead& b) { return a.at < b.at; });
    if (list.size() > count) list.resize(count);
    return list;
}

}  // namespace atshost

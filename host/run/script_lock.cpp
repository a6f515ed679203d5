#include "host/run/script_lock.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace atshost {
namespace {

// OutputFile keeps a failed write to report it when the run's files are committed.
bool writeOut(void* out, std::string_view text) noexcept {
    static_cast<OutputFile*>(out)->write(text);
    return true;
}

}  // namespace

ScriptLock::ScriptLock(OutputFile& out, std::span<const Place> places) : writer_(buffer_, writeOut, &out) {
    writer_.setPlaces(places);
}

void ScriptLock::frame(const PluginSession& session) {
    writer_.frame(session.state(), session.handles(), untouchedSlots(), {session.panel(), session.sound()});
}

DrivePlaces::DrivePlaces(const Drive& drive) {
    for (const LineStation& s : drive.stations) names.push_back(s.name.empty() ? "station" : "station " + s.name);
    for (const LineBeacon& b : drive.beacons) {
        names.push_back(fmt::format("beacon type={} signal={} value={}", b.data.type, b.data.signal, b.data.value));
    }
    std::size_t i = 0;
    for (const LineStation& s : drive.stations) places.push_back({s.at, names[i++]});
    for (const LineBeacon& b : drive.beacons) places.push_back({b.at, names[i++]});
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.at < b.at; });
}

}  // namespace atshost

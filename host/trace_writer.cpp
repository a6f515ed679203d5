#include "host/trace_writer.hpp"

#include "host/expectation.hpp"
#include "host/plugin_session.hpp"

namespace atshost {

void TraceWriter::header(const TraceRow& first) {
    for (std::size_t s = 0; s < slotCount; ++s) {
        if (first.panel[s] != untouchedSlot) panelSlots_.push_back(static_cast<std::uint16_t>(s));
        if (first.sound[s] != untouchedSlot) soundSlots_.push_back(static_cast<std::uint16_t>(s));
    }
    auto it = std::back_inserter(buffer_);
    fmt::format_to(it, "time_ms,location_m,speed_kmh,driver_brake,driver_power,driver_reverser,"
                       "brake,power,reverser,constant_speed");
    for (auto s : panelSlots_) fmt::format_to(it, ",panel{}", s);
    for (auto s : soundSlots_) fmt::format_to(it, ",sound{}", s);
    fmt::format_to(it, ",events\n");
    started_ = true;
}

void TraceWriter::row(const TraceRow& row) {
    if (!started_) header(row);
    auto it = std::back_inserter(buffer_);
    fmt::format_to(it, "{},{:.3f},{:.3f},{},{},{},{},{},{},{}", row.time, row.location, row.speed, row.driverBrake,
                   row.driverPower, row.driverReverser, row.handles.brake, row.handles.power, row.handles.reverser,
                   row.handles.constantSpeed);
    for (auto s : panelSlots_) fmt::format_to(it, ",{}", row.panel[s]);
    for (auto s : soundSlots_) fmt::format_to(it, ",{}", row.sound[s]);
    buffer_.push_back(',');
    buffer_.append(row.events.data(), row.events.data() + row.events.size());
    buffer_.push_back('\n');
    if (buffer_.size() >= 1 << 16) {
        out_.write(std::string_view(buffer_.data(), buffer_.size()));
        buffer_.clear();
    }
}

void TraceWriter::finish() {
    out_.write(std::string_view(buffer_.data(), buffer_.size()));
    buffer_.clear();
}

void TraceWriter::frame(TraceRow& row, const ATS_VEHICLESTATE& state, const PluginSession& plugin,
                        std::string& events) {
    row.time = state.time;
    row.location = state.location;
    row.speed = state.speed;
    row.handles = plugin.handles();
    row.panel = plugin.panel();
    row.sound = plugin.sound();
    row.events = events;
    this->row(row);
    events.clear();
}

}  // namespace atshost

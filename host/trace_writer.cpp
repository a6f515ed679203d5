#include "host/trace_writer.hpp"

#include "host/expectation.hpp"
#include "host/plugin_session.hpp"

namespace atshost {

void TraceWriter::header(const PluginSession& first) {
    for (std::size_t s = 0; s < slotCount; ++s) {
        if (first.panel()[s] != untouchedSlot) panelSlots_.push_back(static_cast<std::uint16_t>(s));
        if (first.sound()[s] != untouchedSlot) soundSlots_.push_back(static_cast<std::uint16_t>(s));
    }
    auto it = std::back_inserter(buffer_);
    fmt::format_to(it, "time_ms,location_m,speed_kmh,driver_brake,driver_power,driver_reverser,"
                       "brake,power,reverser,constant_speed");
    for (auto s : panelSlots_) fmt::format_to(it, ",{}", panelColumn(profile_, s));
    for (auto s : soundSlots_) fmt::format_to(it, ",{}", soundColumn(profile_, s));
    fmt::format_to(it, ",events\n");
    started_ = true;
}

void TraceWriter::frame(const PluginSession& session) {
    if (!started_) header(session);
    const ATS_VEHICLESTATE& state = session.state();
    const DriverHandles& driver = session.driver();
    const ATS_HANDLES& handles = session.handles();
    auto it = std::back_inserter(buffer_);
    fmt::format_to(it, "{},{:.3f},{:.3f},{},{},{},{},{},{},{}", state.time, state.location, state.speed, driver.brake,
                   driver.power, driver.reverser, handles.brake, handles.power, handles.reverser,
                   handles.constantSpeed);
    for (auto s : panelSlots_) fmt::format_to(it, ",{}", session.panel()[s]);
    for (auto s : soundSlots_) fmt::format_to(it, ",{}", session.sound()[s]);
    buffer_.push_back(',');
    const std::string_view calls = session.frameCalls();
    buffer_.append(calls.data(), calls.data() + calls.size());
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

}  // namespace atshost

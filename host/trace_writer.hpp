// The trace: a CSV file with one row per frame, streamed through a fixed buffer. The panel and sound columns are
// the slots that the plug-in wrote in the first frame (every plug-in writes a fixed set in every frame). The text
// is the same on every platform: integers, floats in fixed notation with fmt, LF line ends, no paths or timings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "host/output_file.hpp"
#include "interface/ats_records.hpp"

namespace atshost {

struct TraceRow {
    std::int32_t time = 0;
    double location = 0.0;
    float speed = 0.0f;
    std::int32_t driverBrake = 0;
    std::int32_t driverPower = 0;
    std::int32_t driverReverser = 0;
    ATS_HANDLES handles{};
    const std::int32_t* panel = nullptr;
    const std::int32_t* sound = nullptr;
    std::string_view events;  // the calls made since the previous frame, "; " between them
};

class PluginSession;

class TraceWriter {
public:
    explicit TraceWriter(OutputFile& out) : out_(out) {}
    void row(const TraceRow& row);
    // The row of the frame the plug-in has just run: `row` holds the driver's handles, the rest comes from the
    // vehicle state passed to Elapse and from what the plug-in answered. `events` is written and then cleared.
    void frame(TraceRow& row, const ATS_VEHICLESTATE& state, const PluginSession& plugin, std::string& events);
    // Writes what is buffered (the caller commits the file).
    void finish();

private:
    void header(const TraceRow& first);

    OutputFile& out_;
    fmt::memory_buffer buffer_;
    std::vector<std::uint16_t> panelSlots_;
    std::vector<std::uint16_t> soundSlots_;
    bool started_ = false;
};

}  // namespace atshost

// The trace: a CSV file with one row per frame, streamed through a fixed buffer into a file that appears only
// when committed. The panel and sound columns are the slots that the plug-in wrote in the first frame (every
// plug-in writes a fixed set in every frame). The text is the same on every platform: integers, floats in fixed
// notation with fmt, LF line ends, no paths or timings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/output_file.hpp"

namespace atshost {

class PluginSession;

class TraceWriter {
public:
    // Opens the trace's temporary file. Throws InputError naming `path` when it cannot be created.
    explicit TraceWriter(std::string path) : out_(std::move(path)) {}

    // The row of the frame the session has just run: its vehicle state, the driver's handles, what the plug-in
    // answered and the calls made before the frame.
    void frame(const PluginSession& session);
    // Writes what is buffered and puts the file in place. Throws InputError when that fails.
    void commit();

private:
    void header(const PluginSession& first);

    OutputFile out_;
    fmt::memory_buffer buffer_;
    std::vector<std::uint16_t> panelSlots_;
    std::vector<std::uint16_t> soundSlots_;
    bool started_ = false;
};

}  // namespace atshost

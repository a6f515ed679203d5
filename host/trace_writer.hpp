// The trace: a CSV file with one row per frame, streamed through a fixed buffer into an output file of the run. The panel and sound columns are the slots that the plug-in wrote in the first frame (every
// plug-in writes a fixed set in every frame). The text is the same on every platform: integers, floats in fixed
// notation with fmt, LF line ends, no paths or timings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/output_file.hpp"
#include "host/profile.hpp"

namespace atshost {

class PluginSession;

class TraceWriter {
public:
    // `profile` names the columns (null: plain slot numbers).
    TraceWriter(OutputFile& out, const Profile* profile) : out_(out), profile_(profile) {}

    // The row of the frame the session has just run: its vehicle state, the driver's handles, what the plug-in
    // answered and the calls made before the frame.
    void frame(const PluginSession& session);
    // Writes what is buffered (the run commits the file with its other outputs).
    void finish();

private:
    void header(const PluginSession& first);

    OutputFile& out_;
    const Profile* profile_;
    fmt::memory_buffer buffer_;
    std::vector<std::uint16_t> panelSlots_;
    std::vector<std::uint16_t> soundSlots_;
    bool started_ = false;
};

}  // namespace atshost

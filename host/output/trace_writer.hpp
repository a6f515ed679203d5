// The trace: a CSV file with one row per frame, streamed through a fixed buffer into an output file of the run. The
// panel and sound columns are the slots that the plug-in wrote in the first frame (every plug-in writes a fixed set
// in every frame), named by the plug-in's profile. The text is the same on every platform: integers, floats in
// fixed notation with three decimals, LF line ends, no paths or timings.
//
// Rows are formatted straight into a large buffer (integers by pairs of digits, the two fixed-point numbers through an
// exact shortcut, below), and each block of a megabyte goes to a writer thread (BlockWriter, three buffers of two
// megabytes handed round), which writes it to the file while the drive goes on formatting rows into the next buffer:
// the system call's copy into the file is off the drive's path. finish() returns once every block is in the file
// (the run then commits it); a run that ends on an error drops the blocks not yet written, with the file. With
// `changesOnly` only the rows that carry a change are written (see changed()), and unchanged rows cost a
// comparison, not a formatting: the handles one by one, the slot arrays in groups of four slots, masked to the
// columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/output/block_writer.hpp"
#include "host/output/output_file.hpp"
#include "host/profile/profile.hpp"

namespace atshost {

class PluginSession;

class TraceWriter {
public:
    // `profile` names the columns (null: plain slot numbers).
    TraceWriter(OutputFile& out, const Profile* profile, bool changesOnly = false);

    // The row of the frame the session has just run: its vehicle state, the driver's handles, what the plug-in
    // answered, the calls made before the frame and the host's marks on it ("[trip]").
    void frame(const PluginSession& session);
    // Writes the last frame if it was left out, and what is buffered, and returns once all of it is in the file (the
    // run commits the file with its other outputs).
    void finish();

    std::size_t rowsWritten() const noexcept { return rows_; }

private:
    // A run of consecutive slots that are columns.
    struct Run {
        std::uint16_t first;
        std::uint16_t count;
    };
    // The text of a run of integer columns, ",v,v,v", kept from row to row with the values it shows: its first
    // `length` characters, in a buffer with room to be copied in chunks of copyChunk characters.
    static constexpr std::size_t copyChunk = 16;
    struct Rendered {
        std::vector<std::int32_t> values;
        std::vector<char> text;
        std::size_t length = 0;
        void set(const std::int32_t* from, std::size_t count);
    };
    // The header: the slot columns are those written in the first frame (null arrays, for no frame: none).
    void header(const std::int32_t* panel, const std::int32_t* sound);
    // A frame's row differs from the previous frame's in a handle (the driver's or a returned one), a slot column
    // or by having events (checked in frame()); the clock, the location and the speed do not count.
    bool changed(const PluginSession& session) const noexcept;
    void remember(const PluginSession& session) noexcept;
    // A frame whose row is written (for changesOnly, the first one and every one that changes something). Out of
    // line, so that frame() is only the comparison for the frames that change nothing.
    [[gnu::noinline]] void write(const PluginSession& session);
    // Starts a 64-byte line: the full trace's time per row moved by up to a tenth with where the function happened
    // to lie, from build to build of code that did not touch it.
    [[gnu::aligned(64)]] void row(const PluginSession& session);
    // The events column of the session's latest frame into events_: its calls, then the marks, "; " between.
    void formatEvents(const PluginSession& session);
    void flush();

    const Profile* profile_;
    bool changesOnly_;
    BlockWriter blocks_;
    char* buffer_;  // the buffer being filled, of blocks_
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::vector<Run> panelRuns_;
    std::vector<Run> soundRuns_;
    std::size_t columns_ = 0;
    std::vector<Rendered> rendered_;  // the handle columns, then the runs of panel and sound columns
    std::string events_;
    bool started_ = false;
    // The previous frame, for changesOnly: the seven handle values, and each slot array in groups of four slots (a
    // vector of four lanes), from the first group to the last one that holds a column: the values of the frame, and
    // a mask whose lanes are all ones where the slot is a column and zero elsewhere.
    using Lanes = std::uint32_t __attribute__((vector_size(16)));
    std::int32_t previousHandles_[7] = {};
    std::size_t panelGroups_ = 0;  // those of the panel array, the sound array's after them
    std::size_t soundGroups_ = 0;
    std::vector<Lanes> previousGroups_;
    std::vector<Lanes> columnMasks_;
    const PluginSession* last_ = nullptr;  // the session of the latest frame, which still holds that frame
    bool lastWritten_ = true;
    std::size_t rows_ = 0;
};

// The number with three decimals, as fmt's "{:.3f}" writes it; returns the end. At most 32 characters for a finite
// number below 1e9 in magnitude (the shortcut's range), otherwise fmt's own text.
char* appendFixed3(char* out, double value);

}  // namespace atshost

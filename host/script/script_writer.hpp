// The locked-script writer: turns the calls a host makes and what the plug-in answers, frame by frame, into a call
// script that `atshost run` replays with every answer checked. `atshost lock` and the recorder plug-in atsrecord
// share it, so it allocates nothing and throws nothing: the text goes through a buffer given to it, handed to a sink
// whenever it is full and at the end.
//
// What it writes (docs/atshost.md, "Locked scripts"):
//   - every call as a line, with every field of its record that the plug-in sees, floats exactly;
//   - each frame's Elapse line with the fields that differ from the line before; a run of frames that
//     `Elapse ... frames=N step=M` reproduces bit for bit (a stand with a steady clock) is one line;
//   - a `hold` line after the first frame (every handle and every slot the plug-in wrote), after each frame in which
//     one of them changed (the changed ones) and after the last frame (all of them again);
//   - a comment before each block of calls, and before a hold line a second or more after the last comment: the
//     time, location and speed of the frame, and how far it is from the nearest place of the line within 50 m.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/plugin/calls.hpp"
#include "host/script/expectation.hpp"

namespace atshost {

// A place on the line that comments name: "station Central", "beacon 9:0/60".
struct Place {
    double at = 0.0;  // m
    std::string_view name;
};

// The panel and sound arrays of one frame, slotCount slots each.
struct Slots {
    const std::int32_t* panel = nullptr;
    const std::int32_t* sound = nullptr;
};

// Both arrays as atshost fills them before every frame: every slot untouched.
Slots untouchedSlots() noexcept;

class ScriptWriter {
public:
    // Takes the text when the buffer is full and at the end; false when it could not be written.
    using Sink = bool (*)(void* context, std::string_view text) noexcept;

    // `buffer` must hold at least minBuffer bytes and outlive the writer.
    static constexpr std::size_t minBuffer = 4096;
    ScriptWriter(std::span<char> buffer, Sink sink, void* context) noexcept;

    // The head of the script: the plugin line (none for an empty `plugin`, a comment in its place when the name would
    // not read back as one word), then `comment` as comment lines (split at '\n'), then what the hold lines mean.
    void begin(std::string_view plugin, std::string_view comment) noexcept;
    // The places that comments name, sorted by location; they must outlive the writer.
    void setPlaces(std::span<const Place> places) noexcept { places_ = places; }
    // A call made before the next frame. Elapse goes through frame(); Load and Dispose are no script lines.
    void call(const Call& call) noexcept;
    // One frame: the state the plug-in saw, the handles it returned, and the host's arrays before and after the
    // call. A slot counts as written from the first frame that changed it.
    void frame(const ATS_VEHICLESTATE& state, const ATS_HANDLES& handles, Slots before, Slots after) noexcept;
    // Writes the pending frames and calls and the last hold line, and hands the rest to the sink. False when any
    // write failed (then the sink is not called again).
    bool finish() noexcept;

    // Hands the text written so far to the sink now; after any call of the writer it ends at a line end. The
    // recorder hands over after every frame, so that its writer thread can take the lines at any time.
    void handOver() noexcept { flush(); }
    // The most frames one Elapse line holds (the reader's most by default). The recorder keeps a stand of frames
    // that one line reproduces to a fraction of a second's worth, so that a host killed in it loses no more.
    void setRunLimit(std::int32_t frames) noexcept { runLimit_ = frames < 1 ? 1 : frames > maxFramesPerLine ? maxFramesPerLine : frames; }

    bool failed() const noexcept { return failed_; }
    std::int64_t frames() const noexcept { return frames_; }

private:
    // Handles and slots, one index each, in the order of a hold line.
    static constexpr std::size_t handleCount = 4;
    static constexpr std::size_t valueCount = handleCount + 2 * slotCount;
    static constexpr std::size_t maxPendingCalls = 64;

    void put(std::string_view text) noexcept;
    void put(std::int64_t value) noexcept;
    void put(float value) noexcept;
    void put(double value) noexcept;
    void putFixed(double value, int decimals) noexcept;
    // One named word of a call line, ` name=value`; `index` > 0 numbers the name (host1=, host2=, ...).
    template <class T>
    void putSetting(std::string_view name, T value, int index = 0) noexcept {
        put(" ");
        put(name);
        if (index > 0) put(std::int64_t{index});
        put("=");
        put(value);
    }
    void flush() noexcept;

    void writeCall(const Call& call) noexcept;
    void writePendingCalls(const ATS_VEHICLESTATE& at) noexcept;
    void writeRun() noexcept;
    void writeComment(const ATS_VEHICLESTATE& at) noexcept;
    void writeHold(const std::bitset<valueCount>& items) noexcept;
    bool continuesRun(const ATS_VEHICLESTATE& state) const noexcept;

    std::span<char> buffer_;
    std::size_t used_ = 0;
    Sink sink_;
    void* context_;
    bool failed_ = false;
    std::span<const Place> places_;

    std::array<Call, maxPendingCalls> pending_{};  // the calls before the coming frame
    std::size_t pendingCount_ = 0;

    std::int32_t runLimit_ = maxFramesPerLine;
    Call run_{};  // the frames not written yet, as one Elapse line
    bool runOpen_ = false;
    bool elapseWritten_ = false;
    ATS_VEHICLESTATE lastLine_{};  // what the reader takes for the fields an Elapse line leaves out
    ATS_VEHICLESTATE last_{};      // the latest frame

    std::array<std::int32_t, valueCount> held_{};  // what the hold lines say
    std::bitset<valueCount> known_;                 // the handles, and the slots written so far
    std::int64_t frames_ = 0;
    std::int32_t commentTime_ = 0;  // clock of the latest comment
    bool commented_ = false;
};

}  // namespace atshost

// The recording on its way to disk: the frames put their text into a ring in memory, and a writer thread of the
// recorder takes the whole lines from it and writes them to the file, at least every `period` of wall clock and
// sooner when the ring fills. The frames make no system call and never wait: they only copy into the ring and
// publish how far it holds whole lines (an atomic store). When the ring holds a quarter of its size the frame that
// sees it wakes the writer (a host far faster than real time); when it is full the writer has fallen behind, and the
// text is refused: the recorder then stops recording, and the file holds every line up to there.
//
// The file is made by the writer once there is text to write, under a name of its own, and given the recording's
// name (`stem-NNNN.script`, the next number free) only once it holds the first lines: a recording is never an empty
// file. Every write is of whole lines at a given place; a write that fails is undone to the lines before it, so the
// file always ends at a line end (a full disk leaves the lines written so far).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/output/writer_thread.hpp"
#include "recorder/recorder_files.hpp"

namespace atsrecord {

class RecordingStream {
public:
    static constexpr std::size_t ringSize = std::size_t{1} << 20;
    static constexpr std::size_t wakeAt = ringSize / 4;
    static constexpr int periodMs = 200;
    // Lines go to the file in pieces of up to this many bytes, each ending at a line end.
    static constexpr std::size_t pieceSize = std::size_t{1} << 16;

    // Where messages go (atsrecord.log); called from either thread.
    using Log = void (*)(void* context, const std::string& line) noexcept;

    RecordingStream() = default;
    RecordingStream(const RecordingStream&) = delete;
    RecordingStream& operator=(const RecordingStream&) = delete;

    // A new recording in `folder` (a path), named in messages as `shown` + separator + file name. Starts the writer
    // thread; without one, the lines are written when the recording ends.
    void begin(const std::string& folder, const std::string& shown, const std::string& stem, Log log,
               void* logContext) noexcept;

    // On the frames' thread: text into the ring; false, and nothing taken, when it has no room.
    bool append(std::string_view text) noexcept;
    // On the frames' thread: the lines appended so far may be written (up to the last line end).
    void publish() noexcept;
    // Whether a write failed (then logged, and nothing more is written).
    bool failed() const noexcept { return failed_.load(std::memory_order_relaxed); }

    // Stops the writer thread (at the exit of a Windows process it is gone already and is not waited for).
    void stopWriter() noexcept;
    // With the writer stopped: writes every line published, on the caller's thread.
    void drain() noexcept;
    // The end: stops the writer, writes what is published, closes the file. A recording of nothing leaves no file.
    void end() noexcept;
    // Forgets what was appended and not published, and ends without writing it.
    void discard() noexcept;

    bool active() const noexcept { return active_; }

private:
    void run() noexcept;                  // the writer thread
    bool writePiece(std::string_view piece) noexcept;
    void fail(const std::string& what) noexcept;

    std::array<char, ringSize> ring_{};
    std::uint64_t appended_ = 0;                // frames' thread only
    std::uint64_t lineEnd_ = 0;                 // frames' thread: the end of the last whole line appended
    std::atomic<std::uint64_t> published_{0};   // frames' thread writes, the writer reads
    std::atomic<std::uint64_t> consumed_{0};    // the writer writes, the frames' thread reads
    std::atomic<bool> wakeSent_{false};
    std::atomic<bool> failed_{false};

    atshost::WriterThread thread_;
    bool stopping_ = false;  // with the thread's lock
    bool wakeAsked_ = false;  // with the thread's lock

    // The writer's (or, once it is stopped, the caller's).
    std::array<char, pieceSize * 2> piece_{};
    std::string folder_;
    std::string shown_;
    std::string stem_;
    std::string temporary_;
    std::string name_;  // the recording's name in messages, once it has one
    NewFile file_;
    std::uint64_t size_ = 0;  // of the file, whole lines
    bool named_ = false;
    bool active_ = false;
    Log log_ = nullptr;
    void* logContext_ = nullptr;
};

}  // namespace atsrecord

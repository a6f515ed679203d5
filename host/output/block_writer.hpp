// Blocks of bytes written behind the code that makes them, on a thread of their own: the maker fills a buffer and
// hands it over, and goes on filling the next while the writer thread passes the blocks handed over to the sink,
// one at a time and in order, and gives each buffer back once it is written. A fixed set of buffers goes round (no
// block is allocated or copied), and the maker waits only when every buffer is handed over and none is written yet.
// The sink sees exactly the bytes handed over, in the order they were handed over.
//
// The thread and its lock are the platform's (writer_thread.hpp). When no thread can be started, every block is
// written as it is handed over.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "host/output/writer_thread.hpp"

namespace atshost {

class BlockWriter {
public:
    // Passes one block on to where it goes; called on the writer thread. A failed write is for the sink to keep and
    // report later (an OutputFile reports it when the run's files are committed).
    using Sink = void (*)(void* context, std::string_view block) noexcept;

    // `buffers` buffers (at least 2) of `capacity` bytes each.
    BlockWriter(Sink sink, void* context, std::size_t capacity, std::size_t buffers);
    // Ends the thread without writing the blocks that are not written yet: a run that ends on an error keeps none
    // of its outputs. A block being written is written to its end first.
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // The buffer to fill, and its size.
    char* buffer() const noexcept { return buffers_[handed_ % buffers_.size()].data.get(); }
    std::size_t capacity() const noexcept { return buffers_[handed_ % buffers_.size()].capacity; }
    // Hands over the first `size` bytes of the buffer (none: nothing is handed over) and returns the buffer to fill
    // next, which may be a smaller one: waits only while every buffer is handed over and not yet written.
    char* handOver(std::size_t size);
    // The buffer to fill, replaced by an empty one of `size` bytes: for what is longer than the buffers.
    char* grow(std::size_t size);
    // Returns once every block handed over is written, and ends the thread. Blocks handed over after it are written
    // at once, on the caller's thread.
    void finish();

private:
    struct Buffer {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t size = 0;  // the bytes handed over
    };
    enum class State { Running, Finishing, Dropping };

    void run() noexcept;  // the writer thread
    void stop(State how) noexcept;

    Sink sink_;
    void* context_;
    std::vector<Buffer> buffers_;
    // Blocks handed over and blocks written since the start: buffer n % size is handed over for n in
    // [written_, handed_) and the one to fill is handed_ % size. The maker changes handed_ and the writer written_,
    // each with the lock held.
    std::size_t handed_ = 0;
    std::size_t written_ = 0;
    State state_ = State::Running;
    WriterThread thread_;
};

}  // namespace atshost

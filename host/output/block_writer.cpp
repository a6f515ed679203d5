#include "host/output/block_writer.hpp"

namespace atshost {

BlockWriter::BlockWriter(Sink sink, void* context, std::size_t capacity, std::size_t buffers)
    : sink_(sink), context_(context), buffers_(buffers < 2 ? 2 : buffers) {
    for (Buffer& b : buffers_) {
        b.data.reset(new char[capacity]);
        b.capacity = capacity;
    }
    // Last: the thread reads every member.
    thread_.start([](void* self) noexcept { static_cast<BlockWriter*>(self)->run(); }, this);
}

BlockWriter::~BlockWriter() { stop(State::Dropping); }

char* BlockWriter::handOver(std::size_t size) {
    Buffer& filled = buffers_[handed_ % buffers_.size()];
    if (size == 0) return filled.data.get();
    if (!thread_.running()) {
        sink_(context_, std::string_view(filled.data.get(), size));
        return filled.data.get();
    }
    thread_.lock();
    filled.size = size;
    handed_ += 1;
    thread_.wake();
    while (handed_ - written_ == buffers_.size()) thread_.wait();
    thread_.unlock();
    return buffer();
}

char* BlockWriter::grow(std::size_t size) {
    // The buffer to fill is the maker's alone: the writer reads only those handed over.
    Buffer& b = buffers_[handed_ % buffers_.size()];
    b.data.reset(new char[size]);
    b.capacity = size;
    return b.data.get();
}

void BlockWriter::finish() { stop(State::Finishing); }

void BlockWriter::stop(State how) noexcept {
    if (!thread_.running()) return;
    thread_.lock();
    state_ = how;
    thread_.wake();
    thread_.unlock();
    thread_.join();
}

void BlockWriter::run() noexcept {
    thread_.lock();
    for (;;) {
        while (written_ == handed_ && state_ == State::Running) thread_.wait();
        if (state_ == State::Dropping || written_ == handed_) break;
        const Buffer& b = buffers_[written_ % buffers_.size()];
        const std::string_view block(b.data.get(), b.size);
        thread_.unlock();
        sink_(context_, block);
        thread_.lock();
        written_ += 1;
        thread_.wake();
    }
    thread_.unlock();
}

}  // namespace atshost

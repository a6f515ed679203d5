// The writer thread of a BlockWriter on Linux: std::thread, one mutex and one condition variable.
#include "host/output/block_writer.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace atshost {

struct BlockWriter::Thread {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
};

void BlockWriter::ThreadDeleter::operator()(Thread* thread) const noexcept { delete thread; }

void BlockWriter::start() noexcept {
    try {
        thread_.reset(new Thread);
        thread_->thread = std::thread([this] { run(); });
    } catch (const std::exception&) {
        // No thread (or no memory for one): the blocks are written as they are handed over.
        thread_.reset();
    }
}

void BlockWriter::join() noexcept {
    thread_->thread.join();
    thread_.reset();
}

void BlockWriter::lock() noexcept { thread_->mutex.lock(); }

void BlockWriter::unlock() noexcept { thread_->mutex.unlock(); }

void BlockWriter::wait() noexcept {
    std::unique_lock<std::mutex> held(thread_->mutex, std::adopt_lock);
    thread_->changed.wait(held);
    held.release();
}

void BlockWriter::wake() noexcept { thread_->changed.notify_all(); }

}  // namespace atshost

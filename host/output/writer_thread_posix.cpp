// The writer thread on Linux: std::thread, one mutex and one condition variable.
#include "host/output/writer_thread.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace atshost {

struct WriterThread::Thread {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
};

void WriterThread::Deleter::operator()(Thread* thread) const noexcept { delete thread; }

bool WriterThread::start(Body body, void* context) noexcept {
    try {
        thread_.reset(new Thread);
        thread_->thread = std::thread([body, context] { body(context); });
        return true;
    } catch (const std::exception&) {
        // No thread (or no memory for one).
        thread_.reset();
        return false;
    }
}

bool WriterThread::ended() const noexcept { return false; }  // exit() runs the exit code beside every thread

void WriterThread::join() noexcept {
    thread_->thread.join();
    thread_.reset();
}

void WriterThread::lock() noexcept { thread_->mutex.lock(); }

void WriterThread::unlock() noexcept { thread_->mutex.unlock(); }

void WriterThread::wait() noexcept {
    std::unique_lock<std::mutex> held(thread_->mutex, std::adopt_lock);
    thread_->changed.wait(held);
    held.release();
}

void WriterThread::waitFor(int milliseconds) noexcept {
    std::unique_lock<std::mutex> held(thread_->mutex, std::adopt_lock);
    thread_->changed.wait_for(held, std::chrono::milliseconds(milliseconds));
    held.release();
}

void WriterThread::wake() noexcept { thread_->changed.notify_all(); }

}  // namespace atshost

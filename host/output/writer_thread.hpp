// A thread that writes behind the code that makes the bytes, with one lock and one condition variable: the
// platform's, std::thread, std::mutex and std::condition_variable on Linux (writer_thread_posix.cpp), and on Windows
// a thread of CreateThread with an SRWLOCK and a CONDITION_VARIABLE (writer_thread_win32.cpp), since only a thread of
// its own making can hold the recorder's DLL loaded while it runs and let go of it as it ends (below).
// The trace's BlockWriter and the recorder share it.
//
// In a library (the recorder), the thread on Windows holds the library loaded while it runs and lets go of it as
// it ends: a host that unloads the library without stopping the thread first does not pull the code from under it.
#pragma once

#include <memory>

namespace atshost {

class WriterThread {
public:
    using Body = void (*)(void* context) noexcept;

    WriterThread() = default;
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    // Starts `body` on a thread of its own; false (and no thread) when none can be started.
    bool start(Body body, void* context) noexcept;
    bool running() const noexcept { return thread_ != nullptr; }
    // Whether the thread is gone without being joined: at the exit of a Windows process, which ends every thread but
    // one before a library's exit code runs (then the lock may be lost with it and must not be taken).
    bool ended() const noexcept;
    // Waits for the body to return, and forgets the thread.
    void join() noexcept;

    void lock() noexcept;
    void unlock() noexcept;
    // With the lock held: until woken (or spuriously), or at most `milliseconds`.
    void wait() noexcept;
    void waitFor(int milliseconds) noexcept;
    void wake() noexcept;

private:
    struct Thread;
    struct Deleter {
        void operator()(Thread* thread) const noexcept;
    };
    std::unique_ptr<Thread, Deleter> thread_;
};

}  // namespace atshost

// The writer thread of a BlockWriter on Windows: a thread of CreateThread, an SRWLOCK and a CONDITION_VARIABLE, all
// of kernel32 (the cross builds' thread model has no std::thread).
#include "host/output/block_writer.hpp"

#include <new>

#include <windows.h>

namespace atshost {

struct BlockWriter::Thread {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    HANDLE handle = nullptr;

    static DWORD WINAPI main(LPVOID writer) {
        static_cast<BlockWriter*>(writer)->run();
        return 0;
    }
};

void BlockWriter::ThreadDeleter::operator()(Thread* thread) const noexcept { delete thread; }

void BlockWriter::start() noexcept {
    thread_.reset(new (std::nothrow) Thread);
    if (!thread_) return;
    thread_->handle = CreateThread(nullptr, 0, &Thread::main, this, 0, nullptr);
    // No thread: the blocks are written as they are handed over.
    if (thread_->handle == nullptr) thread_.reset();
}

void BlockWriter::join() noexcept {
    WaitForSingleObject(thread_->handle, INFINITE);
    CloseHandle(thread_->handle);
    thread_.reset();
}

void BlockWriter::lock() noexcept { AcquireSRWLockExclusive(&thread_->lock); }

void BlockWriter::unlock() noexcept { ReleaseSRWLockExclusive(&thread_->lock); }

void BlockWriter::wait() noexcept { SleepConditionVariableSRW(&thread_->changed, &thread_->lock, INFINITE, 0); }

void BlockWriter::wake() noexcept { WakeAllConditionVariable(&thread_->changed); }

}  // namespace atshost

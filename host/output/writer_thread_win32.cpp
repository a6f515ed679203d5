// The writer thread on Windows: a thread of CreateThread, an SRWLOCK and a CONDITION_VARIABLE, all of kernel32, so
// that the thread can end with FreeLibraryAndExitThread and hold the recorder's DLL loaded until it has.
#include "host/output/writer_thread.hpp"

#include <new>

#include <windows.h>

namespace atshost {

struct WriterThread::Thread {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    HANDLE handle = nullptr;
    Body body = nullptr;
    void* context = nullptr;
    // The library that holds this code when it is not the program itself, held loaded while the thread runs.
    HMODULE library = nullptr;

    static DWORD WINAPI main(LPVOID raw) {
        auto* self = static_cast<Thread*>(raw);
        const HMODULE library = self->library;
        self->body(self->context);
        // The library is let go of by the system's call, which never returns into it.
        if (library != nullptr) FreeLibraryAndExitThread(library, 0);
        return 0;
    }
};

void WriterThread::Deleter::operator()(Thread* thread) const noexcept { delete thread; }

bool WriterThread::start(Body body, void* context) noexcept {
    thread_.reset(new (std::nothrow) Thread);
    if (!thread_) return false;
    thread_->body = body;
    thread_->context = context;
    HMODULE own = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Thread::main), &own) &&
        own != GetModuleHandleW(nullptr)) {
        thread_->library = own;
    } else if (own != nullptr) {
        FreeLibrary(own);  // the program itself: nothing to hold
    }
    thread_->handle = CreateThread(nullptr, 0, &Thread::main, thread_.get(), 0, nullptr);
    if (thread_->handle == nullptr) {
        if (thread_->library != nullptr) FreeLibrary(thread_->library);
        thread_.reset();
        return false;
    }
    return true;
}

bool WriterThread::ended() const noexcept { return WaitForSingleObject(thread_->handle, 0) == WAIT_OBJECT_0; }

void WriterThread::join() noexcept {
    WaitForSingleObject(thread_->handle, INFINITE);
    CloseHandle(thread_->handle);
    thread_.reset();
}

void WriterThread::lock() noexcept { AcquireSRWLockExclusive(&thread_->lock); }

void WriterThread::unlock() noexcept { ReleaseSRWLockExclusive(&thread_->lock); }

void WriterThread::wait() noexcept { SleepConditionVariableSRW(&thread_->changed, &thread_->lock, INFINITE, 0); }

void WriterThread::waitFor(int milliseconds) noexcept {
    SleepConditionVariableSRW(&thread_->changed, &thread_->lock, static_cast<DWORD>(milliseconds), 0);
}

void WriterThread::wake() noexcept { WakeAllConditionVariable(&thread_->changed); }

}  // namespace atshost

// The console's stop requests of `atshost cab` on Windows: Ctrl-C, Ctrl-Break and closing the console window set a
// flag through SetConsoleCtrlHandler. The handler runs on a thread the system starts for it; it only sets the flag.
#include <atomic>

#include <windows.h>

#include "host/commands/cab_stop.hpp"

namespace atshost {
namespace {

std::atomic<bool> stopSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        stopSignal.store(true);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

struct CabStopRequests::Saved {};

CabStopRequests::CabStopRequests() : saved_(nullptr) {
    stopSignal.store(false);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

CabStopRequests::~CabStopRequests() { SetConsoleCtrlHandler(onConsoleControl, FALSE); }

bool CabStopRequests::stopRequested() noexcept { return stopSignal.load(); }

}  // namespace atshost

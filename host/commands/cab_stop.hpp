// How `atshost cab` learns that the user wants it to end from the console: Ctrl-C and SIGTERM on Linux, Ctrl-C,
// Ctrl-Break and closing the console window on Windows (command_cab_posix.cpp, command_cab_win32.cpp).
#pragma once

namespace atshost {

// While one lives, the console's stop requests set a flag that stopRequested() reads; the former handling comes back
// when it ends. On Linux a page gone away mid-answer (SIGPIPE) does not end the program either.
class CabStopRequests {
public:
    CabStopRequests();
    ~CabStopRequests();
    CabStopRequests(const CabStopRequests&) = delete;
    CabStopRequests& operator=(const CabStopRequests&) = delete;

    static bool stopRequested() noexcept;

private:
    struct Saved;
    Saved* saved_;
};

}  // namespace atshost

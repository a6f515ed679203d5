// Starting atshost itself as a child process and collecting what it prints: `atshost test` runs each file of a suite
// in a child of its own, so that every file gets a freshly loaded copy of its plug-in (a plug-in's state is one
// static record, and a library loaded twice by one process is the same copy) and a plug-in that crashes ends only
// the child.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace atshost {

// The full path of the running program, UTF-8.
std::string ownProgramPath();
// The number of cores the program may run on (at least 1).
unsigned coreCount() noexcept;
// The machine's name, or empty.
std::string hostName();
// Whether `file` is a terminal (a console on Windows).
bool isTerminal(std::FILE* file) noexcept;

struct ChildEnd {
    int exit = -1;           // the exit code (on Windows an exception's code), or 128 + the signal that ended it
    bool signalled = false;  // ended by a signal (POSIX)
    std::string output;  // stdout and stderr together, in the order written
};

// Runs `program` with `args` (UTF-8; on Windows passed as wide characters through CreateProcessW), stdin from the
// null device, and waits for it. Safe to call from several threads at once: a child inherits only its own pipe.
// Throws InputError when the child cannot be started.
ChildEnd runChild(const std::string& program, const std::vector<std::string>& args);

}  // namespace atshost

// atshost's command line: the commands, their arguments and options, read into plain data before anything runs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/commands/commands.hpp"

namespace atshost {

struct CommandLine {
    enum class Command : std::uint8_t { None, Version, Run, Drive, Lock, Cab, Diff, Demo, Test };
    Command command = Command::None;
    RunOptions run;
    DriveOptions drive;
    LockOptions lock;
    CabOptions cab;
    DiffOptions diff;
    DemoOptions demo;
    TestOptions test;
};

// Reads the arguments (without the program name). Returns the exit code when the command line itself ends the
// program (help printed on `out`: 0; a bad command line, one line on `err`: 2), or -1 to go on with `line`.
int parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace atshost

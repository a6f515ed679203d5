// atshost's command line: the table's commands, their arguments and options, read into plain data before anything
// runs.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/commands/commands.hpp"

namespace atshost {

// The command the arguments chose, bound to the values they gave.
struct CommandLine {
    std::function<int(const CommandIo&)> run;
};

// Reads the arguments (without the program name). Returns the exit code when the command line itself ends the
// program (help printed on `out`: 0; a bad command line, one line on `err`: 2), or -1 to go on with `line.run`.
int parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace atshost

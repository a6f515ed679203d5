// atshost, the stand-in host: replays call scripts, drives a train along a line, locks a drive into a call script,
// serves a cab to drive by hand, compares traces, runs the bundled demo.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/commands/command_line.hpp"

int main(int argc, char** argv) {
    atshost::CommandLine line;
    const int ended = atshost::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), line, stdout, stderr);
    if (ended >= 0) return ended;
    try {
        return line.run({stdout, stderr, argv[0]});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 2;
}

// atshost, the stand-in host: replays call scripts, drives a train along a line, locks a drive into a call script,
// serves a cab to drive by hand, compares traces, runs the bundled demo.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/commands/command_line.hpp"
#include "host/input/unicode_path.hpp"

int main(int argc, char** argv) {
    atshost::useUtf8Console();
    std::vector<std::string> arguments;
    try {
        arguments = atshost::programArguments(argc, argv);  // UTF-8, on Windows from the wide command line
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    atshost::CommandLine line;
    const int ended = atshost::parseCommandLine(arguments, line, stdout, stderr);
    if (ended >= 0) return ended;
    try {
        return line.run({stdout, stderr, argv[0]});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 2;
}

// atshost, the stand-in host: replays call scripts, drives a train along a line, locks a drive into a call script,
// serves a cab to drive by hand, compares traces, runs the bundled demo.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/commands/command_line.hpp"
#include "host/commands/commands.hpp"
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
        switch (line.command) {
            case atshost::CommandLine::Command::Version:
                std::printf("%s\n", atshost::versionText().c_str());
                return 0;
            case atshost::CommandLine::Command::Run: return atshost::runCommand(line.run);
            case atshost::CommandLine::Command::Drive: return atshost::driveCommand(line.drive);
            case atshost::CommandLine::Command::Lock: return atshost::lockCommand(line.lock);
            case atshost::CommandLine::Command::Cab: return atshost::cabCommand(line.cab);
            case atshost::CommandLine::Command::Diff: return atshost::diffCommand(line.diff);
            case atshost::CommandLine::Command::Demo: return atshost::demoCommand(line.demo, argv[0]);
            case atshost::CommandLine::Command::Test: return atshost::testCommand(line.test);
            case atshost::CommandLine::Command::None: break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 2;
}

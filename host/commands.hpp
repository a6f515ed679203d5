// The three commands of atshost. Each returns the exit code: 0 done, 1 an expectation failed, 2 bad input (one
// line "file:line: what" on stderr, no output file written).
#pragma once

#include <cstdio>
#include <string>

namespace atshost {

struct RunOptions {
    std::string plugin;
    std::string script;
    std::string trace;
};

struct DriveOptions {
    std::string plugin;
    std::string drive;
    std::string trace;
    std::string plot;
    double step = 0.0;  // 0: the drive's own
    bool timing = false;
};

struct DemoOptions {
    std::string plugins;
    std::string out = "out";
};

int runCommand(const RunOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);
int driveCommand(const DriveOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);
int demoCommand(const DemoOptions& options, const char* argv0, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace atshost

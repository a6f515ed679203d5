// The commands of atshost. Each returns the exit code: 0 passed, 1 did not pass (an expectation failed, or the
// run checked nothing), 2 bad input (one line "file:line: what" on stderr, no output file written).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace atshost {

struct RunOptions {
    std::string plugin;
    std::string script;
    std::optional<std::string> trace;
    std::optional<std::string> profile;  // names the trace's columns; default: the built-in one of the plug-in
    bool anyPlugin = false;  // run a script whose `plugin` header names another plug-in
    std::optional<std::string> plot, report;  // drawn from the script's frames and calls, as for a drive
};

struct DriveOptions {
    std::string plugin;
    std::string drive;
    std::optional<std::string> trace;
    bool traceChanges = false;  // only the frames that change something
    std::optional<std::string> plot;
    std::optional<std::string> report;  // the interactive HTML report
    std::string axis = "time";  // of the plot and the report: time or location
    std::optional<double> from;  // the part of the drive the plot and the report show, in the axis' unit
    std::optional<double> to;
    std::optional<std::string> profile;
    std::optional<double> step;  // overrides the drive's own
    bool timing = false;
    bool anyPlugin = false;
};

struct LockOptions {
    std::string plugin;
    std::string drive;
    std::string output;          // the locked script (-o)
    std::optional<double> step;  // overrides the drive's own
    bool anyPlugin = false;
};

struct CabOptions {
    std::string plugin;
    std::optional<std::string> drive;  // the line, the train, beacons and stations; default: an endless straight line
    int port = 0;                      // 0: a free port
    std::optional<std::string> lock;   // the locked script written when the cab ends
    std::optional<std::string> profile;
    bool anyPlugin = false;
};

struct DiffOptions {
    std::string a;
    std::string b;
};

struct TestOptions {
    std::vector<std::string> paths;  // scripts, drives and folders of them
    std::string plugins;             // default: the folder of atshost
    unsigned jobs = 0;               // 0: every core
    std::optional<std::string> junit;
    bool coverage = false;
    std::optional<std::string> coverageJson;
    std::optional<std::string> reportFailures;
    std::optional<std::string> child;  // the one file a child process runs
};

struct DemoOptions {
    std::string plugins;
    std::string out = "out";
};

int runCommand(const RunOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);
int driveCommand(const DriveOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);
int lockCommand(const LockOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);
// Serves the cab until its page stops it, Ctrl-C or the end of the line; 0 then. In the Windows builds: one line,
// exit 2.
int cabCommand(const CabOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);
// 0 the traces are equal, 1 they differ, 2 bad input.
int diffCommand(const DiffOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);
int demoCommand(const DemoOptions& options, const char* argv0, std::FILE* out = stdout, std::FILE* err = stderr);

// 0 every file passed, 1 some failed, 2 bad input (no file found, an unreadable folder).
int testCommand(const TestOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);

// The line `atshost --version` prints.
std::string versionText();

}  // namespace atshost

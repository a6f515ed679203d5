// The commands of atshost. Each returns the exit code: 0 passed, 1 did not pass (an expectation failed, or the
// run checked nothing), 2 bad input (one line "file:line: what" on stderr, no output file written).
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace CLI {
class App;
}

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

// Where a command writes, and the program's own path (the demo finds its plug-ins beside it).
struct CommandIo {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    const char* argv0 = "atshost";
};

// One command of atshost, a row of the table: its name, its line of help, and `declare`, which adds its arguments
// and options to the command's CLI11 app and returns the command bound to the values they will read. Each command
// lives in its own file (command_NAME.cpp): its options function and its function; commandRow binds the two.
struct CommandRow {
    const char* name;
    const char* help;
    std::function<std::function<int(const CommandIo&)>(CLI::App& command)> declare;
};

template <class Options>
CommandRow commandRow(const char* name, const char* help, void (*options)(CLI::App&, Options&),
                      int (*function)(const Options&, const CommandIo&)) {
    return {name, help, [options, function](CLI::App& command) {
                const auto values = std::make_shared<Options>();
                options(command, *values);
                return std::function<int(const CommandIo&)>(
                    [values, function](const CommandIo& io) { return function(*values, io); });
            }};
}

// The commands, in the order `atshost --help` lists them (command_table.cpp).
std::span<const CommandRow> commandTable();

// Each command's arguments and options, declared on its app (in the command's own file).
void runOptions(CLI::App& command, RunOptions& options);
void driveOptions(CLI::App& command, DriveOptions& options);
void lockOptions(CLI::App& command, LockOptions& options);
void cabOptions(CLI::App& command, CabOptions& options);
void diffOptions(CLI::App& command, DiffOptions& options);
void demoOptions(CLI::App& command, DemoOptions& options);
void testOptions(CLI::App& command, TestOptions& options);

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

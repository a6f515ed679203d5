#include "host/commands/command_line.hpp"
#include "host/input/text_input.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

namespace atshost {
namespace {

// A value option that may be given once; an empty value is kept, so that `--trace ''` is refused rather than
// read as no trace.
template <class T>
CLI::Option* optional(CLI::App* app, const char* name, std::optional<T>& value, const char* help) {
    return app->add_option_function<T>(name, [&value](const T& v) { value = v; }, help);
}

// What the commands that load a plug-in share: the plug-in as their first argument, a profile to name its slots,
// and the flag that lets a file written for another plug-in be used with it.
void pluginArgument(CLI::App* command, std::string& plugin) {
    command->add_option("plugin", plugin, "Plug-in library (.so or .dll)")->required();
}
void profileOption(CLI::App* command, std::optional<std::string>& profile, const char* names) {
    optional(command, "--profile", profile,
             fmt::format("Plug-in profile (TOML) naming {} (default: the built-in one)", names).c_str());
}
void anyPluginFlag(CLI::App* command, bool& anyPlugin, const char* use) {
    command->add_flag("--any-plugin", anyPlugin, fmt::format("{} whose plugin header names another plug-in", use));
}

// --step takes the forms of a drive's `step` line: a decimal (0.016) or a/b (1/60), each part of a/b a number
// greater than 0. Its range is checked where it replaces the drive's step.
CLI::Option* stepOption(CLI::App* command, std::optional<double>& step) {
    const auto convert = [&step](const std::string& text) {
        try {
            step = parseDecimalOrRatio(text, "the frame step");
        } catch (const ParseFailure& failure) {
            throw CLI::ValidationError("--step", failure.what());
        }
    };
    return command->add_option_function<std::string>("--step", convert,
                                                     "Frame step in seconds, a decimal or a/b (overrides the drive's)");
}

}  // namespace

int parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::FILE* out, std::FILE* err) {
    CLI::App app{"atshost: the stand-in host that loads a train-protection plug-in and calls it as a simulator does",
                 "atshost"};
    app.require_subcommand(0, 1);
    // Options begin with - or -- on every platform, so /tmp/x and C:\x are paths on Windows too.
    app.allow_windows_style_options(false);
    bool version = false;
    app.add_flag("--version", version, "Print the version of atshost and of the plug-in interface");

    RunOptions& run = line.run;
    auto* runCommand = app.add_subcommand("run", "Replay a call script against a plug-in and check its expect lines");
    pluginArgument(runCommand, run.plugin);
    runCommand->add_option("script", run.script, "Call script")->required();
    optional(runCommand, "--trace", run.trace, "Write a CSV trace, one row per frame");
    optional(runCommand, "--plot", run.plot, "Write an SVG plot of the script's frames, as a drive's");
    optional(runCommand, "--report", run.report, "Write an HTML report of the script's frames, as a drive's");
    profileOption(runCommand, run.profile, "the slots");
    anyPluginFlag(runCommand, run.anyPlugin, "Run a script");

    DriveOptions& drive = line.drive;
    auto* driveCommand = app.add_subcommand("drive", "Drive a train along a line with a plug-in on board");
    pluginArgument(driveCommand, drive.plugin);
    driveCommand->add_option("drive", drive.drive, "Drive file")->required();
    auto* traceOption = optional(driveCommand, "--trace", drive.trace, "Write a CSV trace, one row per frame");
    driveCommand
        ->add_flag("--trace-changes", drive.traceChanges,
                   "Trace only the frames in which a handle, a slot, a sound or an event changed, and the first and last")
        ->needs(traceOption);
    optional(driveCommand, "--plot", drive.plot, "Write an SVG plot: speed, notches, lamps, sounds and events");
    optional(driveCommand, "--report", drive.report,
             "Write an interactive HTML report (one file, works from disk): zoom, cursor, trips and stations");
    driveCommand->add_option("--axis", drive.axis, "The axis of the plot and the report: time (default) or location")
        ->check(CLI::IsMember({"time", "location"}));
    optional(driveCommand, "--from", drive.from, "Plot from this time (s) or location (m) on");
    optional(driveCommand, "--to", drive.to, "Plot up to this time (s) or location (m)");
    profileOption(driveCommand, drive.profile, "slots, keys and beacons");
    stepOption(driveCommand, drive.step);
    driveCommand->add_flag("--timing", drive.timing, "Print the wall-clock time and frames per second to stderr");
    anyPluginFlag(driveCommand, drive.anyPlugin, "Run a drive");

    LockOptions& lock = line.lock;
    auto* lockCommand = app.add_subcommand("lock", "Drive a train and write every call and answer as a call script");
    pluginArgument(lockCommand, lock.plugin);
    lockCommand->add_option("drive", lock.drive, "Drive file")->required();
    lockCommand->add_option("-o", lock.output, "The call script to write")->required();
    stepOption(lockCommand, lock.step);
    anyPluginFlag(lockCommand, lock.anyPlugin, "Run a drive");

    CabOptions& cab = line.cab;
    auto* cabCommand = app.add_subcommand("cab", "Drive a plug-in by hand from a page in the browser (Linux build)");
    pluginArgument(cabCommand, cab.plugin);
    optional(cabCommand, "drive", cab.drive, "Drive file: the line, the train, beacons and stations");
    cabCommand->add_option("--port", cab.port, "Port on 127.0.0.1 (default 0: a free one)")
        ->check(CLI::Range(0, 65535));
    optional(cabCommand, "--lock", cab.lock, "Write the session as a locked call script when the cab ends");
    profileOption(cabCommand, cab.profile, "slots, keys and beacons");
    anyPluginFlag(cabCommand, cab.anyPlugin, "Use a drive");

    DiffOptions& diff = line.diff;
    auto* diffCommand = app.add_subcommand("diff", "Compare two traces: the first frame that differs, column by column");
    diffCommand->add_option("a", diff.a, "A trace (CSV)")->required();
    diffCommand->add_option("b", diff.b, "The trace to compare it with")->required();

    DemoOptions& demo = line.demo;
    auto* demoCommand = app.add_subcommand("demo", "Run the bundled drives, one per plug-in, into an output folder");
    demoCommand->add_option("--plugins", demo.plugins, "Folder of the plug-ins (default: the folder of atshost)");
    demoCommand->add_option("--out", demo.out, "Output folder (default: out)");

    TestOptions& test = line.test;
    auto* testCommand =
        app.add_subcommand("test", "Run scripts and drives, each against the plug-in it names, on every core");
    testCommand->add_option("path", test.paths, "Call scripts, drives and folders of them (searched recursively)");
    testCommand->add_option("--plugins", test.plugins, "Folder of the plug-ins (default: the folder of atshost)");
    testCommand->add_option("--jobs", test.jobs, "Files run at once (default: every core)")->check(CLI::Range(1, 4096));
    optional(testCommand, "--junit", test.junit, "Write JUnit XML: one test case per file");
    testCommand->add_flag("--coverage", test.coverage, "Print what the suite never exercised of each plug-in");
    optional(testCommand, "--coverage-json", test.coverageJson, "Write the same as JSON (implies --coverage)");
    optional(testCommand, "--report-failures", test.reportFailures, "Write each failing file's HTML report here");
    optional(testCommand, "--child", test.child, "")->group("");

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        fmt::print(out, "{}", app.help());
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        fmt::print(out, "{}", app.help("", CLI::AppFormatMode::All));
        return 0;
    } catch (const CLI::ParseError& e) {
        fmt::print(err, "atshost: {}\n", clip(e.what()));
        return 2;
    }
    if (version) line.command = CommandLine::Command::Version;
    else if (*runCommand) line.command = CommandLine::Command::Run;
    else if (*driveCommand) line.command = CommandLine::Command::Drive;
    else if (*lockCommand) line.command = CommandLine::Command::Lock;
    else if (*cabCommand) line.command = CommandLine::Command::Cab;
    else if (*diffCommand) line.command = CommandLine::Command::Diff;
    else if (*demoCommand) line.command = CommandLine::Command::Demo;
    else if (*testCommand) line.command = CommandLine::Command::Test;
    if (line.command == CommandLine::Command::Drive) {
        // --from and --to choose the part of the drive the plot and the report show.
        for (const auto& [name, value] : {std::pair{"--from", drive.from}, std::pair{"--to", drive.to}}) {
            if (value && !std::isfinite(*value)) {
                fmt::print(err, "atshost: {} {} is not a finite number\n", name, *value);
                return 2;
            }
            if (value && !drive.plot && !drive.report) {
                fmt::print(err, "atshost: {} requires --plot or --report\n", name);
                return 2;
            }
        }
    }
    if (line.command == CommandLine::Command::None) {
        fmt::print(err, "atshost: a command is required: run, drive, lock, cab, diff, demo or test (atshost --help)\n");
        return 2;
    }
    return -1;
}

}  // namespace atshost

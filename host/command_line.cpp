#include "host/command_line.hpp"
#include "host/text_input.hpp"

#include <algorithm>
#include <optional>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

namespace atshost {
namespace {

// A value option that may be given once; an empty value is kept, so that `--trace ''` is refused rather than
// read as no trace.
template <class T>
CLI::Option* optional(CLI::App* app, const char* name, std::optional<T>& value, const char* help) {
    // The callback keeps a reference to value and runs during the parse, so the optional must live
    // until then. It is called only when the option occurs, which is how an absent option stays
    // nullopt.
    return app->add_option_function<T>(name, [&value](const T& v) { value = v; }, help);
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
    runCommand->add_option("plugin", run.plugin, "Plug-in library (.so or .dll)")->required();
    runCommand->add_option("script", run.script, "Call script")->required();
    optional(runCommand, "--trace", run.trace, "Write a CSV trace, one row per frame");
    optional(runCommand, "--profile", run.profile,
             "Plug-in profile (TOML) naming the slots (default: the built-in one)");
    runCommand->add_flag("--any-plugin", run.anyPlugin, "Run a script whose plugin header names another plug-in");

    DriveOptions& drive = line.drive;
    auto* driveCommand = app.add_subcommand("drive", "Drive a train along a line with a plug-in on board");
    driveCommand->add_option("plugin", drive.plugin, "Plug-in library (.so or .dll)")->required();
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
    optional(driveCommand, "--profile", drive.profile,
             "Plug-in profile (TOML) naming slots, keys and beacons (default: the built-in one)");
    optional(driveCommand, "--step", drive.step, "Frame step in seconds (overrides the drive's step)");
    driveCommand->add_flag("--timing", drive.timing, "Print the wall-clock time and frames per second to stderr");
    driveCommand->add_flag("--any-plugin", drive.anyPlugin, "Run a drive whose plugin header names another plug-in");

    LockOptions& lock = line.lock;
    auto* lockCommand = app.add_subcommand("lock", "Drive a train and write every call and answer as a call script");
    lockCommand->add_option("plugin", lock.plugin, "Plug-in library (.so or .dll)")->required();
    lockCommand->add_option("drive", lock.drive, "Drive file")->required();
    lockCommand->add_option("-o", lock.output, "The call script to write")->required();
    optional(lockCommand, "--step", lock.step, "Frame step in seconds (overrides the drive's step)");
    lockCommand->add_flag("--any-plugin", lock.anyPlugin, "Run a drive whose plugin header names another plug-in");

    CabOptions& cab = line.cab;
    auto* cabCommand = app.add_subcommand("cab", "Drive a plug-in by hand from a page in the browser (Linux build)");
    cabCommand->add_option("plugin", cab.plugin, "Plug-in library (.so or .dll)")->required();
    optional(cabCommand, "drive", cab.drive, "Drive file: the line, the train, beacons and stations");
    cabCommand->add_option("--port", cab.port, "Port on 127.0.0.1 (default 0: a free one)")
        ->check(CLI::Range(0, 65535));
    optional(cabCommand, "--lock", cab.lock, "Write the session as a locked call script when the cab ends");
    optional(cabCommand, "--profile", cab.profile,
             "Plug-in profile (TOML) naming slots, keys and beacons (default: the built-in one)");
    cabCommand->add_flag("--any-plugin", cab.anyPlugin, "Use a drive whose plugin header names another plug-in");

    DiffOptions& diff = line.diff;
    auto* diffCommand = app.add_subcommand("diff", "Compare two traces: the first frame that differs, column by column");
    diffCommand->add_option("a", diff.a, "A trace (CSV)")->required();
    diffCommand->add_option("b", diff.b, "The trace to compare it with")->required();

    DemoOptions& demo = line.demo;
    auto* demoCommand = app.add_subcommand("demo", "Run the bundled drives, one per plug-in, into an output folder");
    demoCommand->add_option("--plugins", demo.plugins, "Folder of the plug-ins (default: the folder of atshost)");
    demoCommand->add_option("--out", demo.out, "Output folder (default: out)");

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
    if (line.command == CommandLine::Command::None) {
        fmt::print(err, "atshost: a command is required: run, drive, lock, cab, diff or demo (atshost --help)\n");
        return 2;
    }
    return -1;
}

}  // namespace atshost

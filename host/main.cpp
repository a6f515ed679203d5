// atshost, the stand-in host: replays call scripts, drives a train along a line, runs the bundled demo.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "host/commands.hpp"

namespace {

// A value option that may be given once; an empty value is kept, so that `--trace ''` is refused rather than
// read as no trace.
template <class T>
CLI::Option* optional(CLI::App* app, const char* name, std::optional<T>& value, const char* help) {
    return app->add_option_function<T>(name, [&value](const T& v) { value = v; }, help);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"atshost: the stand-in host that loads a train-protection plug-in and calls it as a simulator does"};
    app.require_subcommand(0, 1);
    // Options begin with - or -- on every platform, so /tmp/x and C:\x are paths on Windows too.
    app.allow_windows_style_options(false);
    bool version = false;
    app.add_flag("--version", version, "Print the version of atshost and of the plug-in interface");

    atshost::RunOptions run;
    auto* runCommand = app.add_subcommand("run", "Replay a call script against a plug-in and check its expect lines");
    runCommand->add_option("plugin", run.plugin, "Plug-in library (.so or .dll)")->required();
    runCommand->add_option("script", run.script, "Call script")->required();
    optional(runCommand, "--trace", run.trace, "Write a CSV trace, one row per frame");
    runCommand->add_flag("--any-plugin", run.anyPlugin, "Run a script whose plugin header names another plug-in");

    atshost::DriveOptions drive;
    auto* driveCommand = app.add_subcommand("drive", "Drive a train along a line with a plug-in on board");
    driveCommand->add_option("plugin", drive.plugin, "Plug-in library (.so or .dll)")->required();
    driveCommand->add_option("drive", drive.drive, "Drive file")->required();
    optional(driveCommand, "--trace", drive.trace, "Write a CSV trace, one row per frame");
    optional(driveCommand, "--plot", drive.plot, "Write an SVG plot: speed, notches and events along the line");
    optional(driveCommand, "--step", drive.step, "Frame step in seconds (overrides the drive's step)");
    driveCommand->add_flag("--timing", drive.timing, "Print the wall-clock time and frames per second to stderr");
    driveCommand->add_flag("--any-plugin", drive.anyPlugin, "Run a drive whose plugin header names another plug-in");

    atshost::DemoOptions demo;
    auto* demoCommand = app.add_subcommand("demo", "Run the bundled drives, one per plug-in, into an output folder");
    demoCommand->add_option("--plugins", demo.plugins, "Folder of the plug-ins (default: the folder of atshost)");
    demoCommand->add_option("--out", demo.out, "Output folder (default: out)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "atshost: %s\n", e.what());
        return 2;
    }

    try {
        if (version) {
            std::printf("%s\n", atshost::versionText().c_str());
            return 0;
        }
        if (*runCommand) return atshost::runCommand(run);
        if (*driveCommand) return atshost::driveCommand(drive);
        if (*demoCommand) return atshost::demoCommand(demo, argv[0]);
        std::fprintf(stderr, "atshost: a command is required: run, drive or demo (atshost --help)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 2;
}

// atshost drive PLUGIN DRIVE [--trace FILE [--trace-changes]] [--plot FILE] [--report FILE] [--axis time|location]
// [--from X] [--to X] [--profile FILE] [--step SECONDS] [--timing] [--any-plugin], and atshost demo [--plugins DIR]
// [--out DIR].
#include <cmath>
#include <chrono>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "host/input/bundled_files.hpp"
#include "host/input/unicode_path.hpp"
#include "host/commands/command_inputs.hpp"
#include "host/commands/command_options.hpp"
#include "host/commands/commands.hpp"
#include "host/drive/drive.hpp"
#include "host/drive/drive_history.hpp"
#include "host/run/drive_sim.hpp"
#include "host/output/output_file.hpp"
#include "host/output/plot_writer.hpp"
#include "host/plugin/plugin_library.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/output/report_writer.hpp"
#include "host/output/trace_writer.hpp"

namespace atshost {
namespace {

namespace fs = std::filesystem;

struct DriveOutcome {
    DriveSummary summary;
    std::vector<std::string> failures;
};

// Where a drive's outputs go; each may be absent.
struct DriveOutputs {
    std::optional<std::string> trace;
    std::optional<std::string> plot;
    bool traceChanges = false;
    HistoryWindow window;
    std::optional<std::string> report;
};

// Points the history keeps: the plot's polylines stay small; a report, which zooms, keeps more detail.
constexpr std::size_t plotPoints = 16384;
constexpr std::size_t reportPoints = 60000;

// The output files of one drive in the run's files; each may be absent.
struct DriveFiles {
    OutputFile* trace = nullptr;
    OutputFile* plot = nullptr;
    OutputFile* report = nullptr;
};

// Asks the run's files for the drive's outputs, each checked against the run's inputs and its outputs so far.
// `option` names the option that gave them in messages; empty: each its own (--trace, --plot, --report).
DriveFiles openOutputs(RunFiles& files, const DriveOutputs& outputs, const std::string& option = {}) {
    const auto named = [&](const char* own) { return option.empty() ? std::string(own) : option; };
    DriveFiles opened;
    if (outputs.trace) opened.trace = &files.output(*outputs.trace, named("--trace"));
    if (outputs.plot) opened.plot = &files.output(*outputs.plot, named("--plot"));
    if (outputs.report) opened.report = &files.output(*outputs.report, named("--report"));
    return opened;
}

// Loads the plug-in, runs the drive, writes its outputs into their files (which the caller commits) and checks the
// summary against the drive's expect lines.
DriveOutcome runOnce(const Drive& drive, const std::string& pluginPath, const std::optional<Profile>& profile,
                     const DriveOutputs& outputs, const DriveFiles& files, bool timing, std::FILE* err) {
    std::optional<TraceWriter> trace;
    if (files.trace != nullptr) trace.emplace(*files.trace, profile ? &*profile : nullptr, outputs.traceChanges);
    std::optional<DriveHistory> history;
    if (files.plot != nullptr || files.report != nullptr) {
        history.emplace(drive, profile ? &*profile : nullptr, outputs.window,
                       files.report != nullptr ? reportPoints : plotPoints);
    }
    const std::string title =
        fmt::format("{} on {}", utf8Of(pathOf(pluginPath).stem()), utf8Of(pathOf(drive.path).filename()));

    PluginSession plugin(pluginPath);
    const auto started = std::chrono::steady_clock::now();
    DriveOutcome outcome;
    outcome.summary = runDrive(drive, plugin, trace ? &*trace : nullptr, history ? &*history : nullptr);
    plugin.dispose();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (timing) {
        fmt::print(err, "{} frame{} in {:.3f} s: {:.0f} frames/s\n", outcome.summary.frames,
                   outcome.summary.frames == 1 ? "" : "s", took.count(),
                   static_cast<double>(outcome.summary.frames) / took.count());
    }
    if (trace) trace->finish();
    if (files.plot != nullptr) files.plot->write(plotSvg(*history, outcome.summary, title));
    if (files.report != nullptr) files.report->write(reportHtml(*history, outcome.summary, title));
    outcome.failures = checkSummary(drive.path, drive.expects, outcome.summary);
    return outcome;
}

// Checks the outputs against the inputs, loads the plug-in, runs the drive, and puts the trace and the plot in
// place only once the drive is complete.
DriveOutcome driveOnce(const Drive& drive, const std::string& drivePath, const std::string& pluginPath,
                       const std::optional<Profile>& profile, const DriveOutputs& outputs, bool timing,
                       std::FILE* err) {
    RunFiles files;
    files.input(drivePath, "the drive");
    files.input(pluginPath, "the plug-in");
    if (profile && !profile->builtIn) files.input(profile->path, "the profile");
    const DriveFiles opened = openOutputs(files, outputs);
    DriveOutcome outcome = runOnce(drive, pluginPath, profile, outputs, opened, timing, err);
    files.commit();
    return outcome;
}

// The folder the demo writes into, made with the folders above it that are missing. Unless kept, those folders are
// removed again when it is dropped (each only if empty): a demo that ends on an error leaves no folder behind.
class MadeFolder {
public:
    explicit MadeFolder(const fs::path& folder) {
        std::error_code error;
        for (fs::path p = folder; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
            made_.push_back(p);
            if (p == p.parent_path()) break;
        }
        fs::create_directories(folder, error);
        if (error) {
            removeMade();
            throw InputError(fmt::format("{}: cannot create: {}", utf8Of(folder), error.message()));
        }
    }
    ~MadeFolder() {
        if (!kept_) removeMade();
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

    void keep() noexcept { kept_ = true; }

private:
    void removeMade() noexcept {
        std::error_code error;
        for (const fs::path& p : made_) fs::remove(p, error);  // innermost first
    }

    std::vector<fs::path> made_;
    bool kept_ = false;
};

#ifdef _WIN32
constexpr const char* pluginSuffix = ".dll";
#else
constexpr const char* pluginSuffix = ".so";
#endif

}  // namespace

void driveOptions(CLI::App& command, DriveOptions& drive) {
    pluginArgument(command, drive.plugin);
    command.add_option("drive", drive.drive, "Drive file")->required();
    auto* traceOption = optionalValue(command, "--trace", drive.trace, "Write a CSV trace, one row per frame");
    command
        .add_flag("--trace-changes", drive.traceChanges,
                  "Trace only the frames in which a handle, a slot, a sound or an event changed, and the first and last")
        ->needs(traceOption);
    optionalValue(command, "--plot", drive.plot, "Write an SVG plot: speed, notches, lamps, sounds and events");
    optionalValue(command, "--report", drive.report,
                  "Write an interactive HTML report (one file, works from disk): zoom, cursor, trips and stations");
    command.add_option("--axis", drive.axis, "The axis of the plot and the report: time (default) or location")
        ->check(CLI::IsMember({"time", "location"}));
    optionalValue(command, "--from", drive.from, "Plot from this time (s) or location (m) on");
    optionalValue(command, "--to", drive.to, "Plot up to this time (s) or location (m)");
    profileOption(command, drive.profile, "slots, keys and beacons");
    stepOption(command, drive.step);
    command.add_flag("--timing", drive.timing, "Print the wall-clock time and frames per second to stderr");
    anyPluginFlag(command, drive.anyPlugin, "Run a drive");
    // --from and --to choose the part of the drive the plot and the report show.
    command.callback([&drive] {
        for (const auto& [name, value] : {std::pair{"--from", drive.from}, std::pair{"--to", drive.to}}) {
            if (value && !std::isfinite(*value)) {
                throw CLI::ValidationError(fmt::format("{} {} is not a finite number", name, *value));
            }
            if (value && !drive.plot && !drive.report) {
                throw CLI::ValidationError(fmt::format("{} requires --plot or --report", name));
            }
        }
    });
}

void demoOptions(CLI::App& command, DemoOptions& demo) {
    command.add_option("--plugins", demo.plugins, "Folder of the plug-ins (default: the folder of atshost)");
    command.add_option("--out", demo.out, "Output folder (default: out)");
}

int driveCommand(const DriveOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        checkPluginArgument(options.plugin, "drive", options.drive, "DRIVE");
        Drive drive = readDriveFor(options.drive, options.plugin, options.anyPlugin, options.step);
        const std::optional<Profile> profile = chooseProfile(options.profile, options.plugin, options.anyPlugin);
        printWarnings(err, profile);
        if (profile) checkBeaconLimits(drive, *profile);
        HistoryWindow window;
        window.byTime = options.axis != "location";
        if (options.from) window.from = *options.from;
        if (options.to) window.to = *options.to;
        if (window.from > window.to) {
            throw InputError(fmt::format("--from {:g} is after --to {:g}", window.from, window.to));
        }
        const DriveOutputs outputs{options.trace, options.plot, options.traceChanges, window, options.report};
        const DriveOutcome outcome =
            driveOnce(drive, options.drive, options.plugin, profile, outputs, options.timing, err);
        fmt::print(out, "{}", formatSummary(outcome.summary));
        for (const auto& failure : outcome.failures) fmt::print(err, "{}\n", failure);
        if (!outcome.failures.empty()) return 1;
        if (drive.expects.empty()) {
            // A drive without an expect line checked nothing: it passes only as the making of a trace or plot.
            if (options.trace || options.plot || options.report) return 0;
            fmt::print(err, "{}: the drive has no expect line: nothing was checked\n", drive.path);
            return 1;
        }
        fmt::print(out, "{}: every expectation held\n", drive.path);
        return 0;
    });
}

int demoCommand(const DemoOptions& options, const char* argv0, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        const fs::path pluginDir = options.plugins.empty() ? programFolder(argv0) : pathOf(options.plugins);
        const fs::path outDir = pathOf(options.out);
        // Every bundled drive is read, and every plug-in of the demo found and loaded as a library with its entry
        // points, before the first drive runs. The rest of a plug-in's checks (Load, its interface version) come
        // when its drive starts; the demo's outputs and what it prints wait for its end, so that a demo that ends
        // on bad input leaves nothing behind either way.
        std::vector<Drive> drives;
        for (const BundledFile& bundled : bundledDrives()) {
            drives.push_back(parseDrive(splitInput(bundled.name, bundled.text)));
        }
        std::error_code error;
        if (!fs::is_directory(pluginDir, error)) {
            throw InputError(fmt::format("{}: {} (--plugins DIR names the folder of the demo's plug-ins)",
                                         shownPath(utf8Of(pluginDir)),
                                         fs::exists(pluginDir, error) ? "is not a folder" : "no such folder"));
        }
        std::string needed;  // "Ats, orsadafirst, orsadagov and orsadastd"
        for (std::size_t i = 0; i < drives.size(); ++i) {
            needed += (i == 0 ? "" : i + 1 == drives.size() ? " and " : ", ") + drives[i].plugin;
        }
        std::vector<std::string> plugins;
        for (const Drive& drive : drives) {
            const std::string plugin = shownPath(utf8Of(pluginDir / pathOf(drive.plugin + pluginSuffix)));
            if (!fs::exists(pathOf(plugin), error)) {
                throw InputError(fmt::format("{}: not there; the demo drives {} (--plugins DIR names their folder)",
                                             plugin, needed));
            }
            const PluginLibrary library(plugin);
            plugins.push_back(plugin);
        }
        // One set of files for the whole demo, so that its outputs are put in place together once every drive has
        // run. The output folder is made once the inputs are good, before the files, which are created in it; it is
        // declared before them so that a demo cut short drops their temporary files first, then the folder.
        std::optional<MadeFolder> folder;
        RunFiles files;
        for (const std::string& plugin : plugins) files.input(plugin, "the plug-in");
        folder.emplace(outDir);
        std::vector<DriveOutputs> outputs;
        std::vector<DriveFiles> opened;
        for (const Drive& drive : drives) {
            const fs::path stem = pathOf(drive.path).stem();
            const auto output = [&](const char* suffix) {
                return shownPath(utf8Of(outDir / fs::path(stem).concat(suffix)));
            };
            outputs.push_back({output(".csv"), output(".svg"), false, HistoryWindow{}, output(".html")});
            opened.push_back(openOutputs(files, outputs.back(), "--out"));
        }
        // What the demo prints waits for its end too: a drive that fails on bad input leaves no summary behind.
        std::string summaries;
        std::string failures;
        int failed = 0;
        for (std::size_t i = 0; i < drives.size(); ++i) {
            const Drive& drive = drives[i];
            const std::optional<Profile> profile = chooseProfile(std::nullopt, plugins[i], false);
            const DriveOutcome outcome = runOnce(drive, plugins[i], profile, outputs[i], opened[i], false, err);
            const DriveSummary& s = outcome.summary;
            summaries += fmt::format(
                "{} — {}\n"
                "  {:.0f} m in {:.1f} s, top speed {:.1f} km/h; {} trip{} ({:.1f} s under ATS brake); "
                "{} station stop{}; {} reset{}; ended: {}\n",
                drive.plugin, shownPath(drive.path), s.distance, s.time, s.topSpeed, s.trips, s.trips == 1 ? "" : "s",
                s.atsBrakeTime, s.stations, s.stations == 1 ? "" : "s", s.resets, s.resets == 1 ? "" : "s",
                endName(s.end).text);
            summaries += fmt::format("  trace  {}\n  plot   {}\n  report {}\n\n", *outputs[i].trace,
                                     *outputs[i].plot, *outputs[i].report);
            for (const auto& failure : outcome.failures) failures += failure + "\n";
            if (!outcome.failures.empty()) failed += 1;
        }
        files.commit();
        folder->keep();
        fmt::print(out, "{}", summaries);
        fmt::print(err, "{}", failures);
        return failed == 0 ? 0 : 1;
    });
}

}  // namespace atshost

// atshost drive PLUGIN DRIVE [--trace FILE] [--plot FILE] and atshost demo.
#include <chrono>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "host/bundled_files.hpp"
#include "host/command_errors.hpp"
#include "host/commands.hpp"
#include "host/drive.hpp"
#include "host/drive_record.hpp"
#include "host/drive_sim.hpp"
#include "host/output_file.hpp"
#include "host/plot_writer.hpp"
#include "host/plugin_session.hpp"
#include "host/report_writer.hpp"
#include "host/trace_writer.hpp"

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
    RecordWindow window;
    std::optional<std::string> report;
};

// Points the record keeps: the plot's polylines stay small; a report, which zooms, keeps more detail.
constexpr std::size_t plotPoints = 16384;
constexpr std::size_t reportPoints = 60000;

// Checks the outputs against the inputs, loads the plug-in, runs the drive, and puts the trace and the plot in
// place only once the drive is complete.
DriveOutcome driveOnce(const Drive& drive, const std::string& drivePath, const std::string& pluginPath,
                       const std::optional<Profile>& profile, const DriveOutputs& outputs, bool timing,
                       std::FILE* err) {
    RunFiles files;
    if (!drivePath.empty()) files.input(drivePath, "the drive");
    files.input(pluginPath, "the plug-in");
    if (profile && !profile->builtIn) files.input(profile->path, "the profile");
    std::optional<TraceWriter> trace;
    if (outputs.trace) {
        trace.emplace(files.output(*outputs.trace, "--trace"), profile ? &*profile : nullptr,
                      outputs.traceChanges);
    }
    OutputFile* plotFile = outputs.plot ? &files.output(*outputs.plot, "--plot") : nullptr;
    OutputFile* reportFile = outputs.report ? &files.output(*outputs.report, "--report") : nullptr;
    std::optional<DriveRecorder> record;
    if (plotFile != nullptr || reportFile != nullptr) {
        record.emplace(drive, profile ? &*profile : nullptr, outputs.window,
                       reportFile != nullptr ? reportPoints : plotPoints);
    }
    const std::string title =
        fmt::format("{} on {}", fs::path(pluginPath).stem().string(), fs::path(drive.path).filename().string());

    PluginSession plugin(pluginPath);
    const auto started = std::chrono::steady_clock::now();
    DriveOutcome outcome;
    outcome.summary = runDrive(drive, plugin, trace ? &*trace : nullptr, record ? &*record : nullptr);
    plugin.dispose();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (timing) {
        fmt::print(err, "{} frames in {:.3f} s: {:.0f} frames/s\n", outcome.summary.frames, took.count(),
                   static_cast<double>(outcome.summary.frames) / took.count());
    }
    if (trace) trace->finish();
    if (plotFile != nullptr) plotFile->write(plotSvg(*record, outcome.summary, title));
    if (reportFile != nullptr) reportFile->write(reportHtml(*record, outcome.summary, title));
    files.commit();
    outcome.failures = checkSummary(drive.path, drive.expects, outcome.summary);
    return outcome;
}

fs::path executableDir(const char* argv0) {
#ifdef _WIN32
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return fs::path(std::string(buffer, n)).parent_path();
#else
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self.parent_path();
#endif
    return fs::absolute(fs::path(argv0)).parent_path();
}

#ifdef _WIN32
constexpr const char* pluginSuffix = ".dll";
#else
constexpr const char* pluginSuffix = ".so";
#endif

}  // namespace

int driveCommand(const DriveOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        Drive drive = readDriveFor(options.drive, options.plugin, options.anyPlugin, options.step);
        const std::optional<Profile> profile = chooseProfile(options.profile, options.plugin, options.anyPlugin);
        if (profile) checkBeaconLimits(drive, *profile);
        RecordWindow window;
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
        const fs::path pluginDir = options.plugins.empty() ? executableDir(argv0) : fs::path(options.plugins);
        const fs::path outDir(options.out);
        // Every bundled drive is read before anything runs.
        std::vector<Drive> drives;
        for (const BundledFile& bundled : bundledDrives()) {
            drives.push_back(parseDrive(splitInput(bundled.name, bundled.text)));
        }
        std::error_code error;
        fs::create_directories(outDir, error);
        if (error) throw InputError(fmt::format("{}: cannot create: {}", outDir.string(), error.message()));
        int failed = 0;
        int ran = 0;
        for (const Drive& drive : drives) {
            const fs::path plugin = pluginDir / (drive.plugin + pluginSuffix);
            const std::string stem = fs::path(drive.path).stem().string();
            fmt::print(out, "{} — {}\n", drive.plugin, drive.path);
            if (!fs::exists(plugin)) {
                fmt::print(out, "  skipped: {} is not there (--plugins DIR names the folder of the plug-ins)\n\n",
                           plugin.string());
                continue;
            }
            const std::string trace = (outDir / (stem + ".csv")).string();
            const std::string plot = (outDir / (stem + ".svg")).string();
            const std::string report = (outDir / (stem + ".html")).string();
            const std::optional<Profile> profile = chooseProfile(std::nullopt, plugin.string(), false);
            const DriveOutcome outcome =
                driveOnce(drive, "", plugin.string(), profile, {trace, plot, false, RecordWindow{}, report}, false, err);
            const DriveSummary& s = outcome.summary;
            ran += 1;
            fmt::print(out,
                       "  {:.0f} m in {:.1f} s, top speed {:.1f} km/h; {} trip{} ({:.1f} s under ATS brake); "
                       "{} station stop{}; {} reset{}; ended: {}\n",
                       s.distance, s.time, s.topSpeed, s.trips, s.trips == 1 ? "" : "s", s.atsBrakeTime, s.stations,
                       s.stations == 1 ? "" : "s", s.resets, s.resets == 1 ? "" : "s",
                       endName(s.end).text);
            fmt::print(out, "  trace  {}\n  plot   {}\n  report {}\n\n", trace, plot, report);
            for (const auto& failure : outcome.failures) fmt::print(err, "{}\n", failure);
            if (!outcome.failures.empty()) failed += 1;
        }
        if (ran == 0) throw InputError(fmt::format("{}: no plug-in of the demo is there", pluginDir.string()));
        return failed == 0 ? 0 : 1;
    });
}

}  // namespace atshost

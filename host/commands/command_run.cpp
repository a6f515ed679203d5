// atshost run PLUGIN SCRIPT [--trace FILE] [--plot FILE] [--report FILE] [--any-plugin]
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "host/script/call_script.hpp"
#include "host/commands/command_inputs.hpp"
#include "host/commands/command_options.hpp"
#include "host/commands/commands.hpp"
#include "host/input/unicode_path.hpp"
#include "host/output/output_file.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/run/script_runner.hpp"
#include "host/output/trace_writer.hpp"
#include "host/drive/ats_brake_watch.hpp"
#include "host/drive/drive_history.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/output/plot_writer.hpp"
#include "host/output/report_writer.hpp"

namespace atshost {
namespace {

// The drive a script's frames make, for its plot and report: the train its SetVehicleSpec gives (the power notches
// the highest it sets), the clock and the line its Elapse lines span.
Drive scriptDrive(const CallScript& script) {
    Drive drive;
    drive.path = script.path;
    bool first = true;
    double lowest = 0.0, highest = 0.0, start = 0.0, end = 0.0;
    drive.train.powerNotches = 1;
    for (const ScriptStep& step : script.steps) {
        if (step.isExpect) continue;
        const Call& call = step.call;
        if (call.entry == Entry::SetVehicleSpec) {
            drive.train.brakeNotches = call.spec.brakeNotches;
            drive.train.cars = call.spec.cars;
        }
        if (call.entry == Entry::SetPower) drive.train.powerNotches = std::max(drive.train.powerNotches, call.value);
        if (call.entry != Entry::Elapse || call.frames < 1) continue;
        const ATS_VEHICLESTATE a = frameState(call, 0);
        const ATS_VEHICLESTATE z = frameState(call, call.frames - 1);
        if (first) {
            lowest = highest = a.location;
            start = a.time / 1000.0;
            if (call.stepMs > 0) drive.step = call.stepMs / 1000.0;
            first = false;
        }
        lowest = std::min({lowest, a.location, z.location});
        highest = std::max({highest, a.location, z.location});
        end = std::max(end, z.time / 1000.0);
    }
    drive.startTime = start;
    drive.startLocation = lowest;
    drive.length = std::max(highest, lowest + 1.0);
    drive.timeLimit = std::max(end - start, 1.0);
    return drive;
}

// Keeps the frames of a run as a drive keeps them: the ATS brake and its trips as the drive counts them.
class ScriptHistory {
public:
    ScriptHistory(const Drive& drive, const Profile* profile, bool report)
        : history_(drive, profile, HistoryWindow{}, report ? 60000 : 16384), start_(drive.startTime) {}

    void frame(const PluginSession& plugin) {
        const ATS_VEHICLESTATE& s = plugin.state();
        const double t = s.time / 1000.0 - start_;
        const double v = s.speed;
        const bool braking = plugin.handles().brake > plugin.driver().brake;
        const bool tripped = ats_.frame(t, v, braking);
        if (frames_ > 0) summary_.distance += std::fabs(s.location - lastX_);
        summary_.frames = ++frames_;
        summary_.time = t;
        summary_.topSpeed = std::max(summary_.topSpeed, std::fabs(v));
        if (braking) summary_.atsBrakeTime += t - lastT_;
        if (tripped) summary_.trips += 1;
        summary_.endLocation = lastX_ = s.location;
        lastT_ = t;
        // A script's replay marks nothing of its own; the trip is the host's mark, as a drive makes it.
        const HostMark trip{HostMark::Kind::Trip, {}};
        SessionFrame frame = plugin.frame();
        if (tripped) frame.marks = std::span<const HostMark>(&trip, 1);
        history_.frame(frame, t, s.location, v, ats_.braking());
    }
    DriveHistory& history() { return history_; }
    const DriveSummary& summary() const { return summary_; }

private:
    DriveHistory history_;
    double start_;
    AtsBrakeWatch ats_;
    DriveSummary summary_;
    std::size_t frames_ = 0;
    double lastT_ = 0.0, lastX_ = 0.0;
};

}  // namespace

void runOptions(CLI::App& command, RunOptions& run) {
    pluginArgument(command, run.plugin);
    command.add_option("script", run.script, "Call script")->required();
    optionalValue(command, "--trace", run.trace, "Write a CSV trace, one row per frame");
    optionalValue(command, "--plot", run.plot, "Write an SVG plot of the script's frames, as a drive's");
    optionalValue(command, "--report", run.report, "Write an HTML report of the script's frames, as a drive's");
    profileOption(command, run.profile, "the slots");
    anyPluginFlag(command, run.anyPlugin, "Run a script");
}

int runCommand(const RunOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        // Everything is read and checked before the plug-in is loaded.
        checkPluginArgument(options.plugin, "run", options.script, "SCRIPT");
        const CallScript script = readScriptFor(options.script, options.plugin);
        if (!script.uses.any()) throw InputError(fmt::format("{}: no call in the file", script.path));
        checkPluginHeader(script.path, script.pluginLine, script.plugin, options.plugin, options.anyPlugin);
        RunFiles files;
        files.input(options.script, "the script");
        files.input(options.plugin, "the plug-in");
        if (options.profile) files.input(*options.profile, "the profile");
        const std::optional<Profile> profile = chooseProfile(options.profile, options.plugin, options.anyPlugin);
        printWarnings(err, profile);
        std::optional<TraceWriter> trace;
        if (options.trace) trace.emplace(files.output(*options.trace, "--trace"), profile ? &*profile : nullptr);
        OutputFile* plot = options.plot ? &files.output(*options.plot, "--plot") : nullptr;
        OutputFile* report = options.report ? &files.output(*options.report, "--report") : nullptr;
        const Drive drive = scriptDrive(script);
        std::optional<ScriptHistory> history;
        if (plot != nullptr || report != nullptr) history.emplace(drive, profile ? &*profile : nullptr, report != nullptr);

        PluginSession plugin(options.plugin);
        const auto onFrame = [&](const PluginSession& session) { history->frame(session); };
        const ScriptResult result = runCallScript(script, plugin, trace ? &*trace : nullptr,
                                                  history ? std::function<void(const PluginSession&)>(onFrame)
                                                         : std::function<void(const PluginSession&)>());
        plugin.dispose();
        const std::string frames = fmt::format("{} frame{}", result.frames, result.frames == 1 ? "" : "s");
        // A run without a frame checked nothing the plug-in does: its only expect lines are `expect version=`, and
        // the host refused any other version when it loaded the plug-in. A failed one is reported all the same.
        if (result.frames == 0 && result.failures.empty()) {
            fmt::print(err, "{}: no frame ran, {}: nothing was checked\n", script.path,
                       script.expects ? "and expect version= checks only what the host checked on loading"
                                      : "and the script has no expect line");
            return 1;
        }
        if (trace) trace->finish();
        if (history) {
            history->history().finish();
            const std::string title = fmt::format("{} on {}", utf8Of(pathOf(options.plugin).stem()),
                                                  utf8Of(pathOf(script.path).filename()));
            if (plot != nullptr) plot->write(plotSvg(history->history(), history->summary(), title));
            if (report != nullptr) report->write(reportHtml(history->history(), history->summary(), title));
        }
        files.commit();

        for (const auto& failure : result.failures) fmt::print(err, "{}\n", failure);
        if (!result.failures.empty()) return 1;
        if (!script.expects) {
            // A run without an expect line checked nothing: it passes only as the making of a trace.
            if (trace || history) {
                std::string into;
                for (const auto& file : {options.trace, options.plot, options.report}) {
                    if (file) into += (into.empty() ? "" : ", ") + *file;
                }
                fmt::print(out, "{}: {} {} into {}; the script has no expect line, so nothing was checked\n",
                           script.path, frames, trace ? "traced" : "drawn", into);
                return 0;
            }
            fmt::print(err, "{}: {}, but the script has no expect line: nothing was checked\n", script.path, frames);
            return 1;
        }
        fmt::print(out, "{}: {}, every expectation held\n", script.path, frames);
        return 0;
    });
}

}  // namespace atshost

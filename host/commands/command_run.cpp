// atshost run PLUGIN SCRIPT [--trace FILE] [--plot FILE] [--report FILE] [--any-plugin]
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
#include "host/run/script_history.hpp"
#include "host/run/script_runner.hpp"
#include "host/output/trace_writer.hpp"
#include "host/output/plot_writer.hpp"
#include "host/output/report_writer.hpp"

namespace atshost {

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
        std::optional<ScriptHistory> history;
        if (plot != nullptr || report != nullptr) {
            history.emplace(script, profile ? &*profile : nullptr, report != nullptr ? 60000 : 16384);
        }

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

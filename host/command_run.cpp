// atshost run PLUGIN SCRIPT [--trace FILE] [--any-plugin]
#include <optional>

#include <fmt/format.h>

#include "host/call_script.hpp"
#include "host/command_errors.hpp"
#include "host/commands.hpp"
#include "host/output_file.hpp"
#include "host/plugin_session.hpp"
#include "host/script_runner.hpp"
#include "host/trace_writer.hpp"

namespace atshost {

int runCommand(const RunOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        // Everything is read and checked before the plug-in is loaded.
        const CallScript script = parseCallScript(readInputFile(options.script));
        if (!script.uses.any()) throw InputError(fmt::format("{}: no call in the file", script.path));
        checkPluginHeader(script.path, script.pluginLine, script.plugin, options.plugin, options.anyPlugin);
        RunFiles files;
        files.input(options.script, "the script");
        files.input(options.plugin, "the plug-in");
        if (options.profile) files.input(*options.profile, "the profile");
        const std::optional<Profile> profile = chooseProfile(options.profile, options.plugin, options.anyPlugin);
        std::optional<TraceWriter> trace;
        if (options.trace) trace.emplace(files.output(*options.trace, "--trace"), profile ? &*profile : nullptr);

        PluginSession plugin(options.plugin);
        const ScriptResult result = runCallScript(script, plugin, trace ? &*trace : nullptr);
        plugin.dispose();
        if (trace) trace->finish();
        files.commit();

        for (const auto& failure : result.failures) fmt::print(err, "{}\n", failure);
        if (!result.failures.empty()) return 1;
        if (!script.expects) {
            // A run without an expect line checked nothing: it passes only as the making of a trace.
            if (trace) {
                fmt::print(out,
                           "{}: {} frame{} traced into {}; the script has no expect line, so nothing was checked\n",
                           script.path, result.frames, result.frames == 1 ? "" : "s", *options.trace);
                return 0;
            }
            fmt::print(err, "{}: {} frame{}, but the script has no expect line: nothing was checked\n", script.path,
                       result.frames, result.frames == 1 ? "" : "s");
            return 1;
        }
        fmt::print(out, "{}: {} frames, every expectation held\n", script.path, result.frames);
        return 0;
    });
}

}  // namespace atshost

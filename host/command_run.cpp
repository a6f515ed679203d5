// atshost run PLUGIN SCRIPT [--trace FILE]
#include <optional>

#include <fmt/format.h>

#include "host/call_script.hpp"
#include "host/command_errors.hpp"
#include "host/commands.hpp"
#include "host/plugin_session.hpp"
#include "host/script_runner.hpp"
#include "host/trace_writer.hpp"

namespace atshost {

int runCommand(const RunOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        // Everything is read and checked before the plug-in is loaded.
        const CallScript script = parseCallScript(readInputFile(options.script));
        PluginSession plugin(options.plugin);
        std::optional<TraceWriter> trace;
        if (!options.trace.empty()) trace.emplace(options.trace);
        const ScriptResult result = runCallScript(script, plugin, trace ? &*trace : nullptr);
        plugin.dispose();
        if (trace) trace->commit();
        for (const auto& failure : result.failures) fmt::print(err, "{}\n", failure);
        if (!result.failures.empty()) return 1;
        fmt::print(out, "{}: {} frames, every expectation held\n", script.path, result.frames);
        return 0;
    });
}

}  // namespace atshost

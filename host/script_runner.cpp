#include "host/script_runner.hpp"

#include <fmt/format.h>

namespace atshost {

ScriptResult runCallScript(const CallScript& script, PluginSession& plugin, TraceWriter* trace) {
    for (const EntryPoint& e : entryPoints) {
        if (e.optional && script.uses.test(static_cast<std::size_t>(e.entry)) && !plugin.exports(e.entry)) {
            throw LoadError(fmt::format("{}: missing entry point {}", plugin.path(), e.name));
        }
    }
    ScriptResult result;
    for (const ScriptStep& step : script.steps) {
        if (step.isExpect) {
            const Observed observed{plugin.handles(), plugin.panel(), plugin.sound(), plugin.lastVersion()};
            const std::string problem = checkSlotExpects(step.expect, observed);
            if (!problem.empty()) result.failures.push_back(fmt::format("{}:{}: {}", script.path, step.line, problem));
            continue;
        }
        const Call& call = step.call;
        if (call.entry != Entry::Elapse) {
            plugin.call(call);
            continue;
        }
        for (std::int32_t n = 0; n < call.frames; ++n) {
            plugin.elapse(frameState(call, n));
            result.frames += 1;
            if (trace != nullptr) trace->frame(plugin);
        }
    }
    return result;
}

}  // namespace atshost

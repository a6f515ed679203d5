#include "host/script_runner.hpp"

#include <fmt/format.h>

namespace atshost {

ScriptResult runCallScript(const CallScript& script, PluginSession& plugin, TraceWriter* trace) {
    for (const char* name : {"MasconKeyLoc", "CabSelectSWChanged"}) {
        const bool used = name[0] == 'M' ? script.usesMasconKeyLoc : script.usesCabSelectSWChanged;
        if (used && !plugin.hasEntry(name)) throw LoadError(fmt::format("{}: missing entry point {}", plugin.path(), name));
    }
    ScriptResult result;
    TraceRow row;
    std::string events;
    for (const ScriptStep& step : script.steps) {
        if (step.isExpect) {
            const Observed observed{plugin.handles(), plugin.panel(), plugin.sound(), plugin.lastVersion()};
            const std::string problem = checkSlotExpects(step.expect, observed);
            if (!problem.empty()) result.failures.push_back(fmt::format("{}:{}: {}", script.path, step.line, problem));
            continue;
        }
        const Call& call = step.call;
        if (call.entry != Entry::Elapse) {
            plugin.event(call);
            if (call.entry == Entry::SetPower) row.driverPower = call.value;
            if (call.entry == Entry::SetBrake) row.driverBrake = call.value;
            if (call.entry == Entry::SetReverser) row.driverReverser = call.value;
            if (trace != nullptr) {
                if (!events.empty()) events += "; ";
                appendCall(events, call);
            }
            continue;
        }
        ATS_VEHICLESTATE state = call.state;
        const double startLocation = state.location;
        for (std::int32_t n = 0; n < call.frames; ++n) {
            if (n > 0) {
                const std::int64_t elapsed = static_cast<std::int64_t>(n) * call.stepMs;
                state.time = static_cast<std::int32_t>(call.state.time + elapsed);
                state.location = startLocation + static_cast<double>(state.speed) * static_cast<double>(elapsed) / 3600.0;
            }
            plugin.elapse(state);
            result.frames += 1;
            if (trace != nullptr) trace->frame(row, state, plugin, events);
        }
    }
    return result;
}

}  // namespace atshost

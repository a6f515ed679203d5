// Replays a call script against a loaded plug-in, checking its expect lines and tracing every frame.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/script/call_script.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/output/trace_writer.hpp"

namespace atshost {

struct ScriptResult {
    std::vector<std::string> failures;  // "file:line: expected ..., got ...", one per failed expect line
    std::size_t frames = 0;
};

// Throws LoadError before the first call when the script needs an optional entry point the plug-in lacks.
// `onFrame`, when given, sees the session after each frame (the plot and the report of a run).
ScriptResult runCallScript(const CallScript& script, PluginSession& plugin, TraceWriter* trace,
                           const std::function<void(const PluginSession&)>& onFrame = {});

}  // namespace atshost

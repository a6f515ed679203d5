// Replays a call script against a loaded plug-in, checking its expect lines and tracing every frame.
#pragma once

#include <cstddef>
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
ScriptResult runCallScript(const CallScript& script, PluginSession& plugin, TraceWriter* trace);

}  // namespace atshost

// Call scripts: one host call per line, `expect` lines that check the latest frame, `hold` lines that check it and
// every later frame, an optional `plugin` header.
// Read whole into plain data (CallScript) before the plug-in is called at all.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "host/plugin/calls.hpp"
#include "host/script/expectation.hpp"
#include "host/input/text_input.hpp"

namespace atshost {

struct ScriptStep {
    int line = 0;
    bool isExpect = false;
    bool holds = false;              // a hold line: an expect line whose values go on holding on every later frame
    Call call;                       // when not isExpect
    std::vector<SlotExpect> expect;  // when isExpect
};

struct CallScript {
    std::string path;
    std::string plugin;  // from the `plugin NAME` header, or empty
    int pluginLine = 0;
    bool expects = false;  // has an expect or hold line
    std::vector<ScriptStep> steps;
    std::bitset<entryCount> uses;  // the entry points its lines call, by Entry
};

// What a script may say. By default a script follows the host's calling order (SetVehicleSpec before the first
// Initialize, Initialize before the first Elapse; the other calls at any time, SetVehicleSpec again too) and has no
// Load or Dispose line, since the host makes those itself. A hostile sequence (the fuzz seeds and regression cases, the robustness tests) may call
// anything in any order, Load and Dispose included.
struct ScriptRules {
    bool anyOrder = false;
};

// Throws InputError "file:line: what".
CallScript parseCallScript(const InputFile& file, ScriptRules rules = {});

}  // namespace atshost

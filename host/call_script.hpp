// Call scripts: one host call per line, `expect` lines that check the latest frame, an optional `plugin` header.
// Read whole into plain data (CallScript) before the plug-in is called at all.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "host/calls.hpp"
#include "host/expectation.hpp"
#include "host/text_input.hpp"

namespace atshost {

struct ScriptStep {
    int line = 0;
    bool isExpect = false;
    Call call;                       // when not isExpect
    std::vector<SlotExpect> expect;  // when isExpect
};

struct CallScript {
    std::string path;
    std::string plugin;  // from the `plugin NAME` header, or empty
    int pluginLine = 0;
    bool expects = false;  // has an expect line
    std::vector<ScriptStep> steps;
    std::bitset<entryCount> uses;  // the entry points its lines call, by Entry

};

// Throws InputError "file:line: what".
CallScript parseCallScript(const InputFile& file);

}  // namespace atshost

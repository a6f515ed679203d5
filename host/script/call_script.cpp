#include "host/script/call_script.hpp"

#include <fmt/format.h>

namespace atshost {

CallScript parseCallScript(const InputFile& file, ScriptRules rules) {
    CallScript script;
    script.path = file.path;
    CallContext context;
    context.loadAllowed = rules.anyOrder;
    bool specGiven = false;
    bool initialized = false;
    bool elapsed = false;
    bool versionAsked = false;
    for (const InputLine& line : file.lines) {
        try {
            const Word& head = line.words.front();
            if (!head.named && head.value == "plugin") {
                if (!script.steps.empty() || !script.plugin.empty()) {
                    throw ParseFailure("the plugin header must be the first line");
                }
                if (line.words.size() != 2 || line.words[1].named) throw ParseFailure("plugin: expected one name");
                script.plugin = std::string(line.words[1].value);
                script.pluginLine = line.number;
                continue;
            }
            ScriptStep step;
            step.line = line.number;
            if (!head.named && (head.value == "expect" || head.value == "hold")) {
                step.isExpect = true;
                step.holds = head.value == "hold";
                script.expects = true;
                step.expect = parseSlotExpects(line.words, 1, context);
                for (const auto& item : step.expect) {
                    if (item.target == SlotExpect::Target::Version) {
                        if (step.holds) {
                            throw ParseFailure("hold version: no frame answers it (expect version= checks it)");
                        }
                        if (!versionAsked) {
                            throw ParseFailure("expect version= needs a GetPluginVersion line before it");
                        }
                    } else if (!elapsed) {
                        throw ParseFailure(fmt::format("{} {}: no Elapse before it", head.value, item.name));
                    }
                }
            } else {
                step.call = parseCall(line.words, 0, context);
                const Entry entry = step.call.entry;
                // The host's calling order: SetVehicleSpec before the first run, a run before its frames. The
                // events (handles, keys, doors, beacons) may come before the first run too, as a host sends the
                // handles' positions after loading, and SetVehicleSpec again at any time.
                if (!rules.anyOrder) {
                    if (entry == Entry::SetVehicleSpec) {
                        specGiven = true;
                    } else if (entry == Entry::Initialize) {
                        if (!specGiven) throw ParseFailure("Initialize before SetVehicleSpec");
                        initialized = true;
                    } else if (entry == Entry::Elapse && !initialized) {
                        throw ParseFailure("Elapse before Initialize");
                    }
                }
                if (entry == Entry::GetPluginVersion) versionAsked = true;
                if (entry == Entry::Elapse) elapsed = true;
                script.uses.set(static_cast<std::size_t>(entry));
            }
            script.steps.push_back(std::move(step));
        } catch (const ParseFailure& failure) {
            throw file.error(line.number, failure.what());
        }
    }
    return script;
}

}  // namespace atshost

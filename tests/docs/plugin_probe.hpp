// Finds out, from the outside, what a built plug-in does: which panel and sound slots it writes, which commands
// each sound slot carries, which keys and which beacon types change anything.
//
// Every run loads a fresh copy of the library (atstest::FreshPlugin) and plays a script of host calls. A probe
// is a call inserted at a fixed point of a situation (a prefix that brings the plug-in into some state, and a
// follow-up that makes hidden state visible); it acts when the outputs of some situation differ from the run
// without it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/plugin/calls.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace atsdocs {

// The calls of one run between Load and Dispose.
using Script = std::vector<atshost::Call>;

struct Situation {
    std::string name;
    Script before;  // up to the probe point
    Script after;   // the follow-up, the same with and without a probe
    bool forBeacons = false;  // beacons are tried only in the untripped situations at 0, 40 and 80 km/h
};

// The situations every probe is tried in.
std::vector<Situation> situations();

// The candidates tried: keys and beacon types around and beyond the ranges that any plug-in acts on.
std::vector<std::int32_t> candidateKeys();
std::vector<std::int32_t> candidateBeaconTypes();

class PluginProbe {
public:
    explicit PluginProbe(std::string pluginPath);

    // Slots that differ from the host's pre-fill (two different fills tried) in every frame of every situation.
    struct Written {
        std::set<std::int32_t> everyFrame;
        std::set<std::int32_t> someFrame;
    };
    Written panelSlots();
    Written soundSlots();

    // Keys whose KeyDown or KeyUp changes an output in some situation.
    std::set<std::int32_t> actingKeys(const std::vector<std::int32_t>& candidates = candidateKeys());
    // Beacon types that change an output for some signal and value in some situation.
    std::set<std::int32_t> actingBeaconTypes(const std::vector<std::int32_t>& candidates = candidateBeaconTypes());

    // Every value seen in a written slot over all runs made so far.
    const std::map<std::int32_t, std::set<std::int32_t>>& soundCommandsSeen() const { return soundSeen_; }
    const std::map<std::int32_t, std::set<std::int32_t>>& panelValuesSeen() const { return panelSeen_; }

    // The frames of one run of a script with the given pre-fill of the arrays.
    std::vector<atstest::Frame> play(const Script& script, std::int32_t fill);

private:
    bool acts(const Script& probe, bool beacon);
    const std::vector<atstest::Frame>& reference(std::size_t situation);
    void note(const std::vector<atstest::Frame>& frames, std::int32_t fill);
    Written written(bool panel);

    std::string path_;
    std::vector<Situation> situations_;
    std::map<std::size_t, std::vector<atstest::Frame>> references_;
    std::map<std::int32_t, std::set<std::int32_t>> soundSeen_;
    std::map<std::int32_t, std::set<std::int32_t>> panelSeen_;
};

}  // namespace atsdocs

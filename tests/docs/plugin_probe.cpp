#include "tests/docs/plugin_probe.hpp"

#include <limits>
#include <tuple>
#include <utility>

#include "host/plugin/call_plugin.hpp"

namespace atsdocs {

namespace {

using atshost::Call;
using atshost::Entry;
using atstest::Frame;

// A call with one int32 argument, or none.
Call callOf(Entry entry, std::int32_t value = 0) { return {.entry = entry, .value = value}; }

Call beacon(std::int32_t type, std::int32_t signal, std::int32_t value) {
    return {.entry = Entry::SetBeaconData, .beacon = {.type = type, .signal = signal, .hostValue = 0, .value = value}};
}

constexpr std::int32_t brakeNotches = 8;
// One past the last service notch, so 8 notches give 9. SetVehicleSpec is given the same 8, which
// keeps the handle positions of the scripts in step with the train they describe.
constexpr std::int32_t emergency = brakeNotches + 1;
constexpr std::int32_t fillA = atstest::untouched;
// A second fill, different from fillA: a plug-in that happens to write the fill value itself
// leaves no mark in one run, but shows in the run with the other fill.
constexpr std::int32_t fillB = -0x13572468;

// Builds a script in which every frame moves the clock on by 100 ms and the train by the distance run.
class Builder {
public:
    explicit Builder(std::int32_t mode) {
        Call spec{.entry = Entry::SetVehicleSpec};
        spec.spec.brakeNotches = brakeNotches;
        spec.spec.cars = 10;
        add(spec);
        add(callOf(Entry::Initialize, mode));
    }
    Builder& call(const Call& c) { return add(c); }
    Builder& frame(float speed) {
        time_ += 100;
        // Speed is in km/h and a frame lasts 0.1 s, so the distance in metres is speed / 3.6 *
        // 0.1, which is speed / 36: 80 km/h gives 2.22 m.
        location_ += static_cast<double>(speed) / 36.0;
        speed_ = speed;
        Call elapse{.entry = Entry::Elapse};
        elapse.state.location = location_;
        elapse.state.speed = speed;
        elapse.state.time = time_;
        return add(elapse);
    }
    Builder& cut() {
        // Remembers a position, not a copy: calls added later belong to the follow-up. It has to
        // be set before done(), since cut_ stays 0 otherwise and the whole script would land after
        // the probe point.
        cut_ = script_.size();
        return *this;
    }
    Situation done(std::string name, bool forBeacons = false) {
        // The follow-up: frames at the speed of the probe point, the second beacon of a timed pair, power notches
        // 4 and 5, a station stop with a door opening and closing, an arming beacon and a departure, the full
        // service and the emergency brake.
        const float v = speed_;
        frame(v);
        add(beacon(0, 0, 7));
        // Moves the train 18 m without moving the clock, so the next frame is 100 ms later but 18
        // m plus its own run further on: 19.11 m at 40 km/h.
        location_ += 18.0;
        frame(v);
        add(callOf(Entry::SetPower, 4)).frame(v);
        add(callOf(Entry::SetPower, 5)).frame(v);
        add(callOf(Entry::SetPower, 0)).frame(v);
        add(callOf(Entry::SetBrake, brakeNotches)).frame(v);
        add(callOf(Entry::SetBrake, emergency)).frame(v).frame(0.0f);
        add(callOf(Entry::DoorOpen)).frame(0.0f);
        add(callOf(Entry::DoorClose)).frame(0.0f);
        add(beacon(7, 0, 0)).frame(0.0f);
        add(callOf(Entry::SetBrake, 0)).frame(30.0f).frame(30.0f).frame(30.0f);
        location_ += 100.0;
        frame(30.0f).frame(30.0f).frame(0.0f);
        Situation s{std::move(name), {}, {}, forBeacons};
        s.before.assign(script_.begin(), script_.begin() + static_cast<std::ptrdiff_t>(cut_));
        s.after.assign(script_.begin() + static_cast<std::ptrdiff_t>(cut_), script_.end());
        return s;
    }

private:
    Builder& add(const Call& c) {
        script_.push_back(c);
        return *this;
    }
    Script script_;
    std::size_t cut_ = 0;
    std::int32_t time_ = 1000;
    double location_ = 100.0;
    float speed_ = 0.0f;
};

// Compares frame by frame, so it fits only runs that make the same number of Elapse calls and use
// the same fill; slots that neither run wrote are then equal. A probe that held an Elapse would
// change the count and look as if it acted.
bool sameFrames(const std::vector<Frame>& a, const std::vector<Frame>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ATS_HANDLES& x = a[i].handles;
        const ATS_HANDLES& y = b[i].handles;
        if (std::tie(x.brake, x.power, x.reverser, x.constantSpeed) !=
                std::tie(y.brake, y.power, y.reverser, y.constantSpeed) ||
            a[i].panel != b[i].panel || a[i].sound != b[i].sound)
            return false;
    }
    return true;
}

}  // namespace

std::vector<Situation> situations() {
    std::vector<Situation> all;
    // Standing with the brake handle at emergency, ATS on (mode 1) or off (mode 2).
    for (std::int32_t mode : {1, 2})
        all.push_back(Builder(mode)
                          .call(callOf(Entry::DoorClose))
                          .call(callOf(Entry::SetBrake, emergency))
                          .frame(0.0f)
                          .cut()
                          .done(mode == 1 ? "standing, ATS on" : "standing, ATS off", mode == 1));
    // Running with power, the grip held, at 40 and at 80 km/h.
    for (float speed : {40.0f, 80.0f})
        all.push_back(Builder(0)
                          .call(callOf(Entry::DoorClose))
                          .call(callOf(Entry::KeyDown, 0))
                          .call(callOf(Entry::SetReverser, 1))
                          .call(callOf(Entry::SetPower, 3))
                          .call(callOf(Entry::SetBrake, 0))
                          .frame(speed)
                          .frame(speed)
                          .cut()
                          .done(speed < 50.0f ? "running at 40 km/h" : "running at 80 km/h", true));
    // Tripped by a stop beacon at speed, then stopped with the brake handle at emergency.
    all.push_back(Builder(1)
                      .call(callOf(Entry::DoorClose))
                      .call(callOf(Entry::SetBrake, emergency))
                      .frame(50.0f)
                      .call(beacon(0, 0, 0))
                      .call(beacon(1, 0, 0))
                      .frame(0.0f)
                      .frame(0.0f)
                      .cut()
                      .done("tripped, standing"));
    // The grip let go with the reverser set: the deadman alarm latched; then the grip taken again.
    for (bool regrip : {false, true}) {
        Builder b(1);
        b.call(callOf(Entry::DoorClose))
            .call(callOf(Entry::KeyDown, 0))
            .call(callOf(Entry::SetReverser, 1))
            .call(callOf(Entry::KeyUp, 0));
        b.frame(0.0f).frame(0.0f);
        if (regrip) b.call(callOf(Entry::KeyDown, 0)).frame(0.0f);
        all.push_back(b.cut().done(regrip ? "deadman alarm, grip held again" : "deadman alarm"));
    }
    // Doors still open after the start of a run.
    all.push_back(Builder(0).call(callOf(Entry::SetBrake, emergency)).frame(0.0f).cut().done("doors open", true));
    // A cab switch turned on.
    all.push_back(Builder(1)
                      .call(callOf(Entry::DoorClose))
                      .call(callOf(Entry::SetBrake, emergency))
                      .call(callOf(Entry::KeyDown, 8))
                      .frame(0.0f)
                      .cut()
                      .done("cab switch on"));
    return all;
}

std::vector<std::int32_t> candidateKeys() {
    std::vector<std::int32_t> keys{std::numeric_limits<std::int32_t>::min(), -1};
    for (std::int32_t k = 0; k <= 12; ++k) keys.push_back(k);
    keys.insert(keys.end(), {255, 256, std::numeric_limits<std::int32_t>::max()});
    return keys;
}

std::vector<std::int32_t> candidateBeaconTypes() {
    std::vector<std::int32_t> types{-1};
    for (std::int32_t t = 0; t <= 12; ++t) types.push_back(t);
    types.insert(types.end(), {255, 256});
    return types;
}

PluginProbe::PluginProbe(std::string pluginPath) : path_(std::move(pluginPath)), situations_(situations()) {}

// Each run gets its own plug-in instance between Load and Dispose, so no state passes from one
// script to the next and the runs may come in any order. Only Elapse calls make a frame, so frame
// i belongs to the i-th Elapse of the script.
std::vector<Frame> PluginProbe::play(const Script& script, std::int32_t fill) {
    atstest::FreshPlugin plugin(path_);
    const atshost::PluginApi& api = plugin.api();
    std::vector<Frame> frames;
    atshost::callPlugin(api, callOf(Entry::Load), nullptr, nullptr);
    for (const Call& c : script) {
        if (c.entry != Entry::Elapse) {
            atshost::callPlugin(api, c, nullptr, nullptr);  // the arrays are an Elapse's only
            continue;
        }
        Frame& f = frames.emplace_back();
        // Filled anew in every frame, so a slot the plug-in skips in this frame shows the fill and
        // not a value left from the frame before.
        f.panel.fill(fill);
        f.sound.fill(fill);
        f.handles = atshost::callPlugin(api, c, f.panel.data(), f.sound.data()).handles;
    }
    atshost::callPlugin(api, callOf(Entry::Dispose), nullptr, nullptr);
    note(frames, fill);
    return frames;
}

// Values equal to the fill are taken as unwritten. A value equal to one fill is still noted when a
// run with the other fill meets it.
void PluginProbe::note(const std::vector<Frame>& frames, std::int32_t fill) {
    for (const Frame& f : frames)
        for (std::size_t s = 0; s < atstest::slotCount; ++s) {
            if (f.panel[s] != fill) panelSeen_[static_cast<std::int32_t>(s)].insert(f.panel[s]);
            if (f.sound[s] != fill) soundSeen_[static_cast<std::int32_t>(s)].insert(f.sound[s]);
        }
}

// Plays the unprobed script of a situation on first use and keeps the frames, so that a probe
// costs one run in a situation instead of two. The returned reference stays valid, since a
// std::map does not move its elements when others are added.
const std::vector<Frame>& PluginProbe::reference(std::size_t situation) {
    auto it = references_.find(situation);
    if (it == references_.end()) {
        Script script = situations_[situation].before;
        script.insert(script.end(), situations_[situation].after.begin(), situations_[situation].after.end());
        it = references_.emplace(situation, play(script, fillA)).first;
    }
    return it->second;
}

// Stops at the first situation whose frames differ, so a probe that does nothing is the dearest
// one: it runs through all nine situations, or through the four marked forBeacons.
bool PluginProbe::acts(const Script& probe, bool beacon) {
    for (std::size_t i = 0; i < situations_.size(); ++i) {
        if (beacon && !situations_[i].forBeacons) continue;
        Script script = situations_[i].before;
        script.insert(script.end(), probe.begin(), probe.end());
        script.insert(script.end(), situations_[i].after.begin(), situations_[i].after.end());
        if (!sameFrames(play(script, fillA), reference(i))) return true;
    }
    return false;
}

// Gathers two sets from the unprobed runs: someFrame is the union of the slots written over the
// frames, everyFrame their intersection. Two frames that write the slots 0, 1 and 1, 2 give 0, 1,
// 2 for the first and 1 for the second.
PluginProbe::Written PluginProbe::written(bool panel) {
    Written w;
    bool first = true;
    for (std::size_t i = 0; i < situations_.size(); ++i) {
        Script script = situations_[i].before;
        script.insert(script.end(), situations_[i].after.begin(), situations_[i].after.end());
        const std::vector<Frame>& a = reference(i);
        const std::vector<Frame> b = play(script, fillB);
        // Both runs play the same calls, so a and b hold one frame for each Elapse and one index
        // serves both.
        for (std::size_t f = 0; f < a.size(); ++f) {
            std::set<std::int32_t> frameSlots;
            for (std::size_t s = 0; s < atstest::slotCount; ++s) {
                const bool changedA = (panel ? a[f].panel[s] : a[f].sound[s]) != fillA;
                const bool changedB = (panel ? b[f].panel[s] : b[f].sound[s]) != fillB;
                if (changedA || changedB) frameSlots.insert(static_cast<std::int32_t>(s));
            }
            w.someFrame.insert(frameSlots.begin(), frameSlots.end());
            // The intersection has to start from a real frame; starting from the empty set would
            // keep it empty for good.
            if (first) {
                w.everyFrame = frameSlots;
                first = false;
            } else {
                std::erase_if(w.everyFrame, [&](std::int32_t s) { return !frameSlots.count(s); });
            }
        }
    }
    return w;
}

PluginProbe::Written PluginProbe::panelSlots() { return written(true); }
PluginProbe::Written PluginProbe::soundSlots() { return written(false); }

// Tries the press and the release as separate one-call probes, since a key may act on only one of
// them; the first that acts settles the key.
std::set<std::int32_t> PluginProbe::actingKeys(const std::vector<std::int32_t>& candidates) {
    std::set<std::int32_t> acting;
    for (std::int32_t key : candidates) {
        const Script probes[] = {{callOf(Entry::KeyDown, key)}, {callOf(Entry::KeyUp, key)}};
        for (const Script& probe : probes)
            if (acts(probe, false)) {
                acting.insert(key);
                break;
            }
    }
    return acting;
}

// Tries 5 signals with 7 values for each type, so a type without effect costs 35 probes in four
// situations, 140 runs; the first pair that acts ends the search for its type.
std::set<std::int32_t> PluginProbe::actingBeaconTypes(const std::vector<std::int32_t>& candidates) {
    static constexpr std::int32_t signals[] = {0, 1, 2, 3, 7};
    static constexpr std::int32_t values[] = {0, 1, 7, 50, 150, 2000, 120305};
    std::set<std::int32_t> acting;
    for (std::int32_t type : candidates) {
        bool found = false;
        for (std::int32_t signal : signals) {
            for (std::int32_t value : values)
                if (acts({beacon(type, signal, value)}, true)) {
                    found = true;
                    break;
                }
            if (found) break;
        }
        if (found) acting.insert(type);
    }
    return acting;
}

}  // namespace atsdocs

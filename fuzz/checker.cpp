#include "fuzz/checker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "host/plugin/call_plugin.hpp"
#include "interface/arithmetic.hpp"
#include "interface/sound.hpp"
#include "interface/version.hpp"

namespace atsfuzz {
namespace {

using atshost::Entry;

// What one play varies: the host's arrays and what they hold, and the fields no plug-in reads.
struct Variation {
    std::int32_t marker;
    std::int32_t unread;
    bool replaceTimeAndLocation;  // for plug-ins that do not read them
};

// The markers differ so that a plug-in whose outputs depend on what the arrays held before the
// frame shows up in the comparison. A slot whose rightful value equals the marker would be
// reported as not written, so a marker must be neither a flag value nor a sound command.
constexpr Variation firstPlay{0x5a5a5a5a, 0, false};
constexpr Variation secondPlay{-0x3c3c3c3d, -1, true};
constexpr double replacedLocation = 4242.5;
constexpr std::int32_t replacedTime = -777;

struct Frame {
    std::size_t call;  // index of the Elapse in the sequence
    ATS_HANDLES handles;
    const std::int32_t* panel;
    const std::int32_t* sound;
};

// The outputs of one play, flat: for every frame brake, power and reverser, then the values of the plug-in's
// panel slots and of its sound slots in slot order.
struct Play {
    std::vector<std::size_t> frameCalls;
    std::vector<std::int32_t> outputs;
    std::vector<std::int32_t> versions;
};

bool isSoundCommand(std::int32_t v) {
    return v == ats::SoundStop || v == ats::SoundLoop || v == ats::SoundOnce || v == ats::SoundContinue;
}

// Numbers calls from 1 and prints them as the caller gave them, without the values that play puts
// into unread fields. It keeps only references, so the rules and the calls must outlive it.
class Failure {
public:
    Failure(const Rules& rules, std::span<const Call> calls) : rules_(rules), calls_(calls) {}
    std::string at(std::size_t call, const std::string& what) const {
        return fmt::format("{}: call {} ({}): {}", rules_.name, call + 1, atshost::formatCall(calls_[call]), what);
    }

private:
    const Rules& rules_;
    std::span<const Call> calls_;
};

std::optional<std::string> checkFrame(const Rules& rules, const Failure& fail, const Frame& frame,
                                      const BrakeModel& model, std::int32_t marker) {
    for (std::size_t slot = 0; slot < arraySlots; ++slot) {
        const bool ours = rules.panelSlots.test(slot);
        const std::int32_t v = frame.panel[slot];
        // A foreign slot that is given the marker's own value passes here; if that value is a
        // constant, the other play catches it with its different marker.
        if (!ours && v != marker) return fail.at(frame.call, fmt::format("panel slot {} was written ({})", slot, v));
        if (ours && v == marker) return fail.at(frame.call, fmt::format("panel slot {} was not written", slot));
        if (ours && rules.panelFlags && v != 0 && v != 1) {
            return fail.at(frame.call, fmt::format("panel slot {} holds {}, not 0 or 1", slot, v));
        }
    }
    for (std::size_t slot = 0; slot < arraySlots; ++slot) {
        const bool ours = rules.soundSlots.test(slot);
        const std::int32_t v = frame.sound[slot];
        if (!ours && v != marker) return fail.at(frame.call, fmt::format("sound slot {} was written ({})", slot, v));
        if (ours && v == marker) return fail.at(frame.call, fmt::format("sound slot {} was not written", slot));
        if (ours && !isSoundCommand(v)) {
            return fail.at(frame.call, fmt::format("sound slot {} holds {}, not a sound command", slot, v));
        }
    }
    const std::int32_t brake = frame.handles.brake;
    // The driver's and the emergency position are allowed under every ServiceBrake. With
    // brakeNotches 8 and emergency 9, BrakeNotches and BelowEmergency both add 8; they part when
    // emergencyOf gives anything other than one above brakeNotches.
    bool allowed = brake == model.driverBrake || brake == model.emergencyNotch;
    if (rules.service == ServiceBrake::BrakeNotches) allowed = allowed || brake == model.brakeNotches;
    if (rules.service == ServiceBrake::BelowEmergency) {
        // The emergency notch is derived from an arbitrary brakeNotches. If it were the lowest
        // int32, a plain subtraction would overflow, which is undefined.
        allowed = allowed || brake == ats::wrappingSub(model.emergencyNotch, 1);
    }
    if (!allowed) {
        return fail.at(frame.call, fmt::format("brake {} is none of driver {}, emergency {}{}", brake,
                                               model.driverBrake, model.emergencyNotch,
                                               rules.service == ServiceBrake::None ? " (no service brake of its own)"
                                                                                   : " or the full service brake"));
    }
    if (frame.handles.constantSpeed != 0) {
        return fail.at(frame.call, fmt::format("constantSpeed {}", frame.handles.constantSpeed));
    }
    return std::nullopt;
}

// The call with `unread` in every record field no plug-in reads.
Call withUnread(Call call, std::int32_t unread) {
    call.spec.hostValue1 = call.spec.hostValue2 = call.spec.hostValue3 = unread;
    std::fill(std::begin(call.state.hostValues), std::end(call.state.hostValues), unread);
    call.beacon.hostValue = unread;
    return call;
}

std::optional<std::string> play(const Rules& rules, std::span<const Call> calls, const atshost::PluginApi& plugin,
                                const Variation& variation, Play& out) {
    const Failure fail(rules, calls);
    // Tested before the first call, so a missing export is reported even for a sequence that never
    // uses it.
    if (rules.cabExports && (plugin.MasconKeyLoc == nullptr || plugin.CabSelectSWChanged == nullptr)) {
        return fmt::format("{}: MasconKeyLoc or CabSelectSWChanged is missing", rules.name);
    }
    BrakeModel model;
    // Two pairs of arrays, used in turn: the host may pass other arrays in every frame.
    std::vector<std::int32_t> panels[2] = {std::vector<std::int32_t>(arraySlots),
                                           std::vector<std::int32_t>(arraySlots)};
    std::vector<std::int32_t> sounds[2] = {std::vector<std::int32_t>(arraySlots),
                                           std::vector<std::int32_t>(arraySlots)};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        Call call = withUnread(calls[i], variation.unread);
        // Left alone for a plug-in that reads them, because its outputs may rightly change with
        // them.
        if (call.entry == Entry::Elapse && variation.replaceTimeAndLocation && !rules.readsTimeAndLocation) {
            call.state.location = replacedLocation;
            call.state.time = replacedTime;
        }
        // Counts the frames finished so far, so the pairs alternate from one Elapse to the next,
        // whatever calls lie between.
        const std::size_t pair = out.frameCalls.size() % 2;
        std::vector<std::int32_t>& panel = panels[pair];
        std::vector<std::int32_t>& sound = sounds[pair];
        // Refilled before each frame, since values left in the pair from two frames ago would hide
        // a slot that is no longer written.
        if (call.entry == Entry::Elapse) {
            std::fill(panel.begin(), panel.end(), variation.marker);
            std::fill(sound.begin(), sound.end(), variation.marker);
        }
        const atshost::CallResult result = atshost::callPlugin(plugin, call, panel.data(), sound.data());
        switch (call.entry) {
            case Entry::GetPluginVersion:
                if (result.version != ats::PluginVersion) return fail.at(i, fmt::format("version {}", result.version));
                out.versions.push_back(result.version);
                break;
            case Entry::SetVehicleSpec:
                model.brakeNotches = call.spec.brakeNotches;
                // The model is updated after the call, and the next frame is judged by it.
                // emergencyOf and startBrake are called without a null check, so the rules must
                // set them for any sequence that holds SetVehicleSpec or Initialize.
                model.emergencyNotch = rules.emergencyOf(call.spec.brakeNotches);
                break;
            case Entry::Initialize:
                model.driverBrake = rules.startBrake(call.value, model);
                break;
            case Entry::SetBrake:
                model.driverBrake = call.value;
                break;
            case Entry::Elapse: {
                const Frame frame{i, result.handles, panel.data(), sound.data()};
                if (auto failure = checkFrame(rules, fail, frame, model, variation.marker)) return failure;
                out.frameCalls.push_back(i);
                out.outputs.push_back(frame.handles.brake);
                out.outputs.push_back(frame.handles.power);
                out.outputs.push_back(frame.handles.reverser);
                // Slots outside the table still hold the marker, which differs between the plays,
                // so only the table's slots can be compared.
                for (std::size_t slot = 0; slot < arraySlots; ++slot) {
                    if (rules.panelSlots.test(slot)) out.outputs.push_back(panel[slot]);
                }
                for (std::size_t slot = 0; slot < arraySlots; ++slot) {
                    if (rules.soundSlots.test(slot)) out.outputs.push_back(sound[slot]);
                }
                break;
            }
            default:
                break;
        }
    }
    return std::nullopt;
}

// The name of output number `index` within a frame of the flat form.
std::string outputName(const Rules& rules, std::size_t index) {
    constexpr const char* handles[] = {"brake", "power", "reverser"};
    if (index < 3) return handles[index];
    index -= 3;
    for (std::size_t slot = 0; slot < arraySlots; ++slot) {
        // index counts down only at slots in the table. With panel slots 2 and 5, output 4 leaves
        // 1 after the handles: slot 2 brings it to 0 and slot 5 is the answer.
        if (rules.panelSlots.test(slot) && index-- == 0) return fmt::format("panel slot {}", slot);
    }
    for (std::size_t slot = 0; slot < arraySlots; ++slot) {
        if (rules.soundSlots.test(slot) && index-- == 0) return fmt::format("sound slot {}", slot);
    }
    return "?";
}

std::optional<std::string> compare(const Rules& rules, std::span<const Call> calls, const Play& a, const Play& b) {
    // The sizes must match before mismatch runs, as it is given no end for the second list.
    if (a.versions != b.versions || a.frameCalls != b.frameCalls || a.outputs.size() != b.outputs.size()) {
        return fmt::format("{}: the second play made other calls", rules.name);
    }
    // With two panel slots and one sound slot a frame takes 6 values, so position 10 is output 4
    // of the second frame (10 / 6 = 1, 10 % 6 = 4).
    const std::size_t stride = 3 + rules.panelSlots.count() + rules.soundSlots.count();
    const auto [x, y] = std::mismatch(a.outputs.begin(), a.outputs.end(), b.outputs.begin());
    if (x == a.outputs.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(x - a.outputs.begin());
    return Failure(rules, calls)
        .at(a.frameCalls[index / stride], fmt::format("played again, {} is {} instead of {}",
                                                      outputName(rules, index % stride), *y, *x));
}

}  // namespace

SlotSet slots(std::initializer_list<std::size_t> list) {
    SlotSet set;
    // bitset::set throws std::out_of_range for a slot of 64 or more, here and in slotRange. A slot
    // listed twice counts once.
    for (const std::size_t slot : list) set.set(slot);
    return set;
}

SlotSet slotRange(std::size_t first, std::size_t last) {
    SlotSet set;
    for (std::size_t slot = first; slot <= last; ++slot) set.set(slot);
    return set;
}

std::optional<std::string> check(const Rules& rules, std::span<const Call> calls, const Loader& load) {
    Play first;
    Play second;
    {
        // Each play has its own block, so this handle is released before load is called for the
        // second one.
        const auto plugin = load();
        if (auto failure = play(rules, calls, *plugin, firstPlay, first)) return failure;
    }
    {
        const auto plugin = load();
        if (auto failure = play(rules, calls, *plugin, secondPlay, second)) return failure;
    }
    return compare(rules, calls, first, second);
}

}  // namespace atsfuzz

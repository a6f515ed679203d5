#include "host/run/script_runner.hpp"

#include <array>

#include <fmt/format.h>

namespace atshost {
namespace {

// The values the hold lines have stated so far, one per handle and slot: each is checked on every frame from its
// line on, until a later hold line names it again. A value that a hold line after the latest frame stated and a
// later one after the same frame names again is checked against that frame when it is replaced, so that every
// hold line after a frame applies to it; the first such value of a handle or slot that the frame breaks is kept
// for the frame's message.
class HeldValues {
public:
    HeldValues() {
        index_.fill(none);
        fresh_.fill(false);
        kept_.fill(false);
    }

    // `frame`: the latest frame, when the lines come right after it and it is not yet checked; else null.
    void hold(const std::vector<SlotExpect>& items, const Observed* frame) {
        frame_ = frame;
        for (const SlotExpect& item : items) {
            if (item.target != SlotExpect::Target::Panel && item.target != SlotExpect::Target::Sound) {
                set(static_cast<std::size_t>(item.target), item);
                continue;
            }
            const bool panel = item.target == SlotExpect::Target::Panel;
            for (std::size_t s = item.first; s <= item.last; ++s) {
                SlotExpect one = item;
                one.first = one.last = s;
                one.name = fmt::format("{}[{}]", panel ? "panel" : "sound", s);
                set(handles + (panel ? 0 : slotCount) + s, std::move(one));
            }
        }
        frame_ = nullptr;
    }

    // What the latest frame is checked against: the replaced values it breaks, then the values held.
    std::vector<SlotExpect> forFrame() const {
        std::vector<SlotExpect> all = replaced_;
        all.insert(all.end(), items_.begin(), items_.end());
        return all;
    }
    const std::vector<SlotExpect>& items() const noexcept { return items_; }
    bool replacedAny() const noexcept { return !replaced_.empty(); }

    // The latest frame is checked: what was replaced after it is done with.
    void frameChecked() {
        if (!marked_) return;  // the usual case, frame after frame
        marked_ = false;
        replaced_.clear();
        fresh_.fill(false);
        kept_.fill(false);
    }

private:
    static constexpr std::size_t handles = 4;  // brake, power, reverser, constantSpeed: the first Targets
    static constexpr std::size_t keys = handles + 2 * slotCount;
    static constexpr int none = -1;

    void set(std::size_t key, SlotExpect item) {
        if (index_[key] == none) {
            index_[key] = static_cast<int>(items_.size());
            items_.push_back(std::move(item));
        } else {
            SlotExpect& held = items_[static_cast<std::size_t>(index_[key])];
            const bool restated = held.op == item.op && held.value == item.value;
            if (fresh_[key] && !kept_[key] && !restated && frame_ != nullptr &&
                !checkSlotExpects({held}, *frame_).empty()) {
                replaced_.push_back(std::move(held));
                kept_[key] = true;
            }
            held = std::move(item);
        }
        fresh_[key] = frame_ != nullptr;
        marked_ = marked_ || frame_ != nullptr;
    }

    std::vector<SlotExpect> items_;
    std::vector<SlotExpect> replaced_;  // stated after the latest frame, broken by it, then named again
    std::array<int, keys> index_{};
    std::array<bool, keys> fresh_{};  // stated after the latest frame, not yet checked
    std::array<bool, keys> kept_{};   // has a value in replaced_
    const Observed* frame_ = nullptr;
    bool marked_ = false;  // some value is fresh
};

}  // namespace

ScriptResult runCallScript(const CallScript& script, PluginSession& plugin, TraceWriter* trace,
                           const std::function<void(const PluginSession&)>& onFrame) {
    // Named at the first line that calls it: the script asks for what the plug-in does not have.
    for (const ScriptStep& step : script.steps) {
        if (step.isExpect || plugin.exports(step.call.entry)) continue;
        throw LoadError(fmt::format("{}:{}: {} has no entry point {}", script.path, step.line, plugin.path(),
                                    entryName(step.call.entry)));
    }
    ScriptResult result;
    auto observed = [&] { return Observed{plugin.handles(), plugin.panel(), plugin.sound(), plugin.lastVersion()}; };

    // The latest frame, checked against the hold lines once the lines after it are read: a hold line right after
    // a frame applies to it.
    HeldValues held;
    struct Latest {
        int line = 0;
        std::int32_t n = 0;
        std::int32_t frames = 0;
        bool exists = false;
        bool checked = true;
        bool differs = false;
    } latest;
    std::size_t differing = 0;
    auto checkLatest = [&](const std::vector<SlotExpect>& items) {
        const std::string problem = checkSlotExpects(items, observed());
        if (problem.empty() || latest.differs) return;
        latest.differs = true;
        if (differing++ > 0) return;  // the first differing frame is the one to look at
        const ATS_VEHICLESTATE& s = plugin.state();
        const std::string which =
            latest.frames > 1 ? fmt::format("frame {} of {}", latest.n + 1, latest.frames) : std::string("the frame");
        result.failures.push_back(fmt::format("{}:{}: {} (time {} ms, location {} m) differs from the hold lines: {}",
                                              script.path, latest.line, which, s.time, s.location, problem));
    };
    auto settle = [&] {
        if (latest.exists && !latest.checked) {
            if (held.replacedAny()) {
                checkLatest(held.forFrame());
            } else {
                checkLatest(held.items());
            }
        }
        latest.checked = true;
        held.frameChecked();
    };

    for (const ScriptStep& step : script.steps) {
        if (step.isExpect && step.holds) {
            const Observed frame = observed();
            held.hold(step.expect, latest.exists && !latest.checked ? &frame : nullptr);
            // Calls came between: check the frame against the line now.
            if (latest.exists && latest.checked) checkLatest(step.expect);
            continue;
        }
        settle();
        if (step.isExpect) {
            const std::string problem = checkSlotExpects(step.expect, observed());
            if (!problem.empty()) result.failures.push_back(fmt::format("{}:{}: {}", script.path, step.line, problem));
            continue;
        }
        const Call& call = step.call;
        if (call.entry != Entry::Elapse) {
            plugin.call(call);
            continue;
        }
        for (std::int32_t n = 0; n < call.frames; ++n) {
            settle();
            plugin.elapse(frameState(call, n));
            result.frames += 1;
            if (trace != nullptr) trace->frame(plugin);
            if (onFrame) onFrame(plugin);
            latest = {step.line, n, call.frames, true, false, false};
        }
    }
    settle();
    if (differing > 0) {
        result.failures.push_back(fmt::format("{}: {} of {} frame{} differ{} from the hold lines", script.path,
                                              differing, result.frames, result.frames == 1 ? "" : "s",
                                              differing == 1 ? "s" : ""));
    }
    return result;
}

}  // namespace atshost

#include "host/script/script_writer.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>


namespace atshost {
namespace {

constexpr auto untouchedArray = [] {
    std::array<std::int32_t, slotCount> slots{};
    slots.fill(untouchedSlot);
    return slots;
}();

// Comments name the nearest place within this many metres of the frame.
constexpr double placeReach = 50.0;
// A hold line without calls before it gets a comment when the last one is at least this old (ms on the clock).
constexpr std::int32_t commentGap = 1000;

constexpr std::array<std::string_view, 4> handleNames{"brake", "power", "reverser", "constantSpeed"};

bool sameBits(const ATS_VEHICLESTATE& a, const ATS_VEHICLESTATE& b) noexcept {
    return std::memcmp(&a, &b, sizeof a) == 0;  // 40 bytes without padding (interface/ats_records.hpp)
}

}  // namespace

Slots untouchedSlots() noexcept { return {untouchedArray.data(), untouchedArray.data()}; }

ScriptWriter::ScriptWriter(std::span<char> buffer, Sink sink, void* context) noexcept
    : buffer_(buffer), sink_(sink), context_(context) {
    if (buffer_.size() < minBuffer) failed_ = true;
}

// --- Text --------------------------------------------------------------------------------------------------------

void ScriptWriter::flush() noexcept {
    if (!failed_ && used_ > 0 && !sink_(context_, std::string_view(buffer_.data(), used_))) failed_ = true;
    used_ = 0;
}

void ScriptWriter::put(std::string_view text) noexcept {
    while (!text.empty() && !failed_) {
        const std::size_t n = std::min(text.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
        if (used_ == buffer_.size()) flush();
    }
}

void ScriptWriter::put(std::int64_t value) noexcept {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}


void ScriptWriter::put(float value) noexcept {
    NumberText text;
    put(exactNumber(text, value));
}

void ScriptWriter::put(double value) noexcept {
    NumberText text;
    put(exactNumber(text, value));
}

void ScriptWriter::putFixed(double value, int decimals) noexcept {
    if (std::isnan(value)) return put(std::string_view("nan"));
    if (!(std::fabs(value) < 1e9)) return put(value);  // infinities and huge values, shortest
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    put(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// --- Lines -------------------------------------------------------------------------------------------------------

void ScriptWriter::begin(std::string_view plugin, std::string_view comment) noexcept {
    // The reader takes the name as one word: one with a blank, '#', '"' or '=' in it, or a line break, would read
    // back as something else or not at all, so that the script is written without the line (and without it for no
    // name at all).
    const bool oneWord = plugin.find_first_of(" \t\r\n#\"=") == std::string_view::npos;
    if (!plugin.empty() && oneWord) {
        put("plugin ");
        put(plugin);
        put("\n");
    } else if (!plugin.empty()) {
        put("# No plugin line: the plug-in's name holds a blank, '#', '\"', '=' or a line break, which it cannot.\n");
    }
    while (!comment.empty()) {
        const std::size_t nl = comment.find('\n');
        put("# ");
        put(comment.substr(0, nl));
        put("\n");
        comment = nl == std::string_view::npos ? std::string_view{} : comment.substr(nl + 1);
    }
    put("# Every call the host made, frame by frame. A hold line states what the plug-in returned and wrote in the\n"
        "# frame before it; each value holds from there on, frame by frame, until a later hold line names it again.\n"
        "# `atshost run` fails at the first frame that differs.\n");
}

void ScriptWriter::call(const Call& call) noexcept {
    if (call.entry == Entry::Load || call.entry == Entry::Dispose || call.entry == Entry::Elapse) return;
    if (pendingCount_ == pending_.size()) {
        writeRun();
        writePendingCalls(last_);
    }
    pending_[pendingCount_++] = call;
}

void ScriptWriter::writeCall(const Call& call) noexcept {
    const EntryPoint& e = entryPoint(call.entry);
    put(e.name);
    switch (e.arguments) {
        case Arguments::None:
        case Arguments::VehicleState:
            break;
        case Arguments::Int32:
            put(" ");
            put(std::int64_t{call.value});
            break;
        case Arguments::VehicleSpec: {
            const ATS_VEHICLESPEC& s = call.spec;
            putSetting("brakeNotches", std::int64_t{s.brakeNotches});
            putSetting("cars", std::int64_t{s.cars});
            const std::int32_t hosts[] = {s.hostValue1, s.hostValue2, s.hostValue3};
            for (int i = 0; i < 3; ++i) {
                if (hosts[i] != 0) putSetting("host", std::int64_t{hosts[i]}, i + 1);
            }
            break;
        }
        case Arguments::BeaconData: {
            const ATS_BEACONDATA& b = call.beacon;
            putSetting("type", std::int64_t{b.type});
            putSetting("signal", std::int64_t{b.signal});
            putSetting("value", std::int64_t{b.value});
            if (b.hostValue != 0) putSetting("host", std::int64_t{b.hostValue});
            break;
        }
    }
    put("\n");
}

void ScriptWriter::writePendingCalls(const ATS_VEHICLESTATE& at) noexcept {
    if (pendingCount_ == 0) return;
    writeComment(at);
    for (std::size_t i = 0; i < pendingCount_; ++i) writeCall(pending_[i]);
    pendingCount_ = 0;
}

void ScriptWriter::writeRun() noexcept {
    if (!runOpen_) return;
    runOpen_ = false;
    const ATS_VEHICLESTATE& s = run_.state;
    const bool all = !elapseWritten_;
    put("Elapse");
    if (all || std::bit_cast<std::uint32_t>(s.speed) != std::bit_cast<std::uint32_t>(lastLine_.speed)) {
        putSetting("speed", s.speed);
    }
    if (all || s.time != lastLine_.time) putSetting("time", std::int64_t{s.time});
    if (all || std::bit_cast<std::uint64_t>(s.location) != std::bit_cast<std::uint64_t>(lastLine_.location)) {
        putSetting("location", s.location);
    }
    for (int i = 0; i < 6; ++i) {
        if (s.hostValues[i] != lastLine_.hostValues[i]) putSetting("host", std::int64_t{s.hostValues[i]}, i + 1);
    }
    if (run_.frames > 1) {
        putSetting("frames", std::int64_t{run_.frames});
        putSetting("step", std::int64_t{run_.stepMs});
    }
    put("\n");
    // As the reader continues: from the last frame of the line, the location kept when the speed is no number.
    lastLine_ = frameState(run_, run_.frames - 1);
    if (!std::isfinite(s.speed)) lastLine_.location = s.location;
    elapseWritten_ = true;
}

void ScriptWriter::writeComment(const ATS_VEHICLESTATE& at) noexcept {
    const std::int64_t ms = at.time;
    const std::int64_t whole = (ms < 0 ? -ms : ms) / 1000;
    const std::int64_t part = (ms < 0 ? -ms : ms) % 1000;
    put(ms < 0 ? "# -" : "# ");
    put(whole);
    put(part < 10 ? ".00" : part < 100 ? ".0" : ".");
    put(part);
    put(" s, ");
    putFixed(at.location, 1);
    put(" m, ");
    putFixed(at.speed, 1);
    put(" km/h");
    const Place* nearest = nullptr;
    for (const Place& place : places_) {
        const double distance = std::fabs(place.at - at.location);
        if (distance <= placeReach && (nearest == nullptr || distance < std::fabs(nearest->at - at.location))) {
            nearest = &place;
        }
    }
    if (nearest != nullptr) {
        // "12.3 m before station Central at 3900 m"
        const double past = at.location - nearest->at;
        put(": ");
        if (std::fabs(past) >= 0.05) {
            putFixed(std::fabs(past), 1);
            put(past < 0 ? " m before " : " m past ");
        } else {
            put("at ");
        }
        put(nearest->name);
        put(" at ");
        put(nearest->at);
        put(" m");
    }
    put("\n");
    commentTime_ = at.time;
    commented_ = true;
}

void ScriptWriter::writeHold(const std::bitset<valueCount>& items) noexcept {
    put("hold");
    for (std::size_t i = 0; i < handleCount; ++i) {
        if (!items[i]) continue;
        put(" ");
        put(handleNames[i]);
        put("=");
        put(std::int64_t{held_[i]});
    }
    // Slots in a row with the same value as one range: panel[3..7]=0.
    for (std::size_t target = 0; target < 2; ++target) {
        const std::size_t base = handleCount + target * slotCount;
        for (std::size_t s = 0; s < slotCount; ++s) {
            if (!items[base + s]) continue;
            const std::int32_t value = held_[base + s];
            std::size_t last = s;
            while (last + 1 < slotCount && items[base + last + 1] && held_[base + last + 1] == value) ++last;
            put(target == 0 ? " panel[" : " sound[");
            put(static_cast<std::int64_t>(s));
            if (last > s) {
                put("..");
                put(static_cast<std::int64_t>(last));
            }
            put("]=");
            const std::string_view name = value == untouchedSlot ? "untouched" : target == 1 ? soundCommandName(value) : "";
            if (name.empty()) put(std::int64_t{value});
            else put(name);
            s = last;
        }
    }
    put("\n");
}

// --- Frames ------------------------------------------------------------------------------------------------------

bool ScriptWriter::continuesRun(const ATS_VEHICLESTATE& state) const noexcept {
    if (run_.frames >= runLimit_) return false;  // at most the reader's most in one line
    Call next = run_;
    if (run_.frames == 1) {
        const std::int64_t step = static_cast<std::int64_t>(state.time) - run_.state.time;
        if (step < 0 || step > INT32_MAX) return false;
        next.stepMs = static_cast<std::int32_t>(step);
    } else if (run_.state.time + static_cast<std::int64_t>(run_.frames) * run_.stepMs != state.time) {
        return false;  // also a clock that would pass the 32-bit range
    }
    return sameBits(frameState(next, run_.frames), state);
}

void ScriptWriter::frame(const ATS_VEHICLESTATE& state, const ATS_HANDLES& handles, Slots before,
                         Slots after) noexcept {
    const bool calls = pendingCount_ > 0;
    if (!calls && runOpen_ && continuesRun(state)) {
        if (run_.frames == 1) run_.stepMs = static_cast<std::int32_t>(std::int64_t{state.time} - run_.state.time);
        run_.frames += 1;
    } else {
        writeRun();
        writePendingCalls(state);
        run_ = Call{};
        run_.entry = Entry::Elapse;
        run_.state = state;
        runOpen_ = true;
    }
    last_ = state;
    frames_ += 1;

    // What changed against the hold lines so far; in the first frame, every handle and every slot written.
    std::bitset<valueCount> changed;
    const std::int32_t values[handleCount] = {handles.brake, handles.power, handles.reverser, handles.constantSpeed};
    for (std::size_t i = 0; i < handleCount; ++i) {
        if (frames_ == 1 || values[i] != held_[i]) {
            changed.set(i);
            held_[i] = values[i];
            known_.set(i);
        }
    }
    for (std::size_t target = 0; target < 2; ++target) {
        const std::int32_t* was = target == 0 ? before.panel : before.sound;
        const std::int32_t* now = target == 0 ? after.panel : after.sound;
        const std::size_t base = handleCount + target * slotCount;
        for (std::size_t s = 0; s < slotCount; ++s) {
            const std::size_t i = base + s;
            if (known_[i] ? now[s] == held_[i] : now[s] == was[s]) continue;
            changed.set(i);
            known_.set(i);
            held_[i] = now[s];
        }
    }
    if (changed.none()) return;
    writeRun();
    if (!calls && (!commented_ || state.time - static_cast<std::int64_t>(commentTime_) >= commentGap ||
                   state.time < commentTime_)) {
        writeComment(state);
    }
    writeHold(changed);
}

bool ScriptWriter::finish() noexcept {
    writeRun();
    writePendingCalls(last_);
    if (frames_ > 0) {
        put("# the last frame: every value it held\n");
        writeHold(known_);
    }
    flush();
    return !failed_;
}

}  // namespace atshost

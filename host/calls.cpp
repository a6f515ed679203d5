#include "host/calls.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace atshost {
namespace {

struct EntryInfo {
    Entry entry;
    const char* name;
    const char* argument;  // the name of the one int32 argument, or nullptr
};

constexpr std::array<EntryInfo, 16> entries{{
    {Entry::SetVehicleSpec, "SetVehicleSpec", nullptr},
    {Entry::Initialize, "Initialize", "mode"},
    {Entry::Elapse, "Elapse", nullptr},
    {Entry::SetPower, "SetPower", "notch"},
    {Entry::SetBrake, "SetBrake", "notch"},
    {Entry::SetReverser, "SetReverser", "position"},
    {Entry::KeyDown, "KeyDown", "key"},
    {Entry::KeyUp, "KeyUp", "key"},
    {Entry::HornBlow, "HornBlow", "horn"},
    {Entry::DoorOpen, "DoorOpen", nullptr},
    {Entry::DoorClose, "DoorClose", nullptr},
    {Entry::SetSignal, "SetSignal", "aspect"},
    {Entry::SetBeaconData, "SetBeaconData", nullptr},
    {Entry::GetPluginVersion, "GetPluginVersion", nullptr},
    {Entry::MasconKeyLoc, "MasconKeyLoc", "value"},
    {Entry::CabSelectSWChanged, "CabSelectSWChanged", "value"},
}};

const EntryInfo& info(Entry entry) { return entries[static_cast<std::size_t>(entry)]; }

// The named arguments of one line, each to be taken exactly once.
class Arguments {
public:
    Arguments(const std::vector<Word>& words, std::size_t first, const char* call) : call_(call) {
        for (std::size_t i = first; i < words.size(); ++i) words_.push_back(words[i]);
    }

    // The value of name=..., if given; marks it used.
    std::optional<std::string_view> take(std::string_view name) {
        std::optional<std::string_view> found;
        for (auto& word : words_) {
            if (!word.named || word.name != name) continue;
            if (found) throw ParseFailure(fmt::format("{}: {} is given twice", call_, name));
            found = word.value;
            word.named = false;
            word.name = {};
            word.value = {};
        }
        return found;
    }

    std::string_view require(std::string_view name) {
        auto value = take(name);
        if (!value) throw ParseFailure(fmt::format("{}: missing argument {}=", call_, name));
        return *value;
    }

    // The single bare word, if any (KeyDown 4).
    std::optional<std::string_view> takePositional() {
        for (auto& word : words_) {
            if (!word.named && !word.value.empty()) {
                const std::string_view value = word.value;
                word.value = {};
                    return value;
            }
        }
        return std::nullopt;
    }

    // Everything must have been taken.
    void finish() const {
        for (const auto& word : words_) {
            if (word.named) throw ParseFailure(fmt::format("{}: unknown argument {}=", call_, word.name));
            if (!word.value.empty()) throw ParseFailure(fmt::format("{}: unexpected word '{}'", call_, word.value));
        }
    }

private:
    const char* call_;
    std::vector<Word> words_;
};

std::int32_t int32Or(Arguments& args, std::string_view name, std::int32_t fallback) {
    auto text = args.take(name);
    return text ? parseInt32(*text, name) : fallback;
}

}  // namespace

const char* entryName(Entry entry) noexcept { return info(entry).name; }

std::optional<Entry> entryByName(std::string_view name) noexcept {
    for (const auto& e : entries) {
        if (name == e.name) return e.entry;
    }
    return std::nullopt;
}

std::int32_t parseNotch(std::string_view text, std::string_view what, const CallContext& context) {
    if (text == "emergency" || text == "service") {
        if (!context.brakeNotches) {
            throw ParseFailure(fmt::format("{} '{}' needs the brake notches of a SetVehicleSpec before it", what, text));
        }
        const std::int32_t notches = *context.brakeNotches;
        if (text == "service") return notches;
        if (notches == INT32_MAX) throw ParseFailure(fmt::format("{} 'emergency' is out of range", what));
        return notches + 1;
    }
    return parseInt32(text, what);
}

Call parseCall(const std::vector<Word>& words, std::size_t first, CallContext& context) {
    if (first >= words.size()) throw ParseFailure("missing call");
    const Word& head = words[first];
    const auto entry = head.named ? std::nullopt : entryByName(head.value);
    if (!entry) {
        const std::string text = head.named ? fmt::format("{}={}", head.name, head.value) : std::string(head.value);
        if (text == "Load" || text == "Dispose") {
            throw ParseFailure(fmt::format("{} is made by the host itself when it loads and unloads the plug-in", text));
        }
        throw ParseFailure(fmt::format("unknown call '{}'", text));
    }
    const EntryInfo& e = info(*entry);
    Call call;
    call.entry = *entry;
    Arguments args(words, first + 1, e.name);
    switch (*entry) {
        case Entry::SetVehicleSpec: {
            if (!context.setupAllowed) throw ParseFailure("SetVehicleSpec is made by the host from the train");
            call.spec.brakeNotches = parseInt32(args.require("brakeNotches"), "brakeNotches");
            call.spec.cars = int32Or(args, "cars", 0);
            call.spec.hostValue1 = int32Or(args, "host1", 0);
            call.spec.hostValue2 = int32Or(args, "host2", 0);
            call.spec.hostValue3 = int32Or(args, "host3", 0);
            context.brakeNotches = call.spec.brakeNotches;
            break;
        }
        case Entry::Elapse: {
            if (!context.elapseAllowed) throw ParseFailure("Elapse is made by the host in every frame of a drive");
            ATS_VEHICLESTATE state = context.lastState;
            if (auto v = args.take("speed")) state.speed = parseFloat32(*v, "speed");
            if (auto v = args.take("time")) state.time = parseInt32(*v, "time");
            if (auto v = args.take("location")) state.location = parseFloat64(*v, "location");
            for (int i = 0; i < 6; ++i) {
                const std::string name = fmt::format("host{}", i + 1);
                if (auto v = args.take(name)) state.hostValues[i] = parseInt32(*v, name);
            }
            call.frames = int32Or(args, "frames", 1);
            if (call.frames < 1) throw ParseFailure("Elapse: frames must be at least 1");
            call.stepMs = int32Or(args, "step", 0);
            if (call.stepMs < 0) throw ParseFailure("Elapse: step must not be negative");
            call.state = state;
            // The next Elapse line starts from the last frame of this one.
            const std::int64_t lastTime =
                static_cast<std::int64_t>(state.time) + static_cast<std::int64_t>(call.frames - 1) * call.stepMs;
            if (lastTime > INT32_MAX) throw ParseFailure("Elapse: the time of the last frame is out of range");
            ATS_VEHICLESTATE last = state;
            last.time = static_cast<std::int32_t>(lastTime);
            if (std::isfinite(state.speed)) {
                last.location = state.location + static_cast<double>(state.speed) *
                                                     static_cast<double>(lastTime - state.time) / 3600.0;
            }
            context.lastState = last;
            break;
        }
        case Entry::SetBeaconData:
            call.beacon.type = parseInt32(args.require("type"), "type");
            call.beacon.signal = parseInt32(args.require("signal"), "signal");
            call.beacon.value = parseInt32(args.require("value"), "value");
            call.beacon.hostValue = int32Or(args, "host", 0);
            break;
        case Entry::DoorOpen:
        case Entry::DoorClose:
        case Entry::GetPluginVersion:
            break;
        default: {
            if (*entry == Entry::Initialize && !context.setupAllowed) {
                throw ParseFailure("Initialize is made by the host at the start of the drive");
            }
            auto positional = args.takePositional();
            auto named = args.take(e.argument);
            if (positional && named) throw ParseFailure(fmt::format("{}: {} is given twice", e.name, e.argument));
            if (!positional && !named) throw ParseFailure(fmt::format("{}: missing argument {}", e.name, e.argument));
            const std::string_view text = positional ? *positional : *named;
            call.value = *entry == Entry::SetBrake ? parseNotch(text, e.argument, context) : parseInt32(text, e.argument);
            break;
        }
    }
    args.finish();
    return call;
}

void appendCall(std::string& out, const Call& call) {
    const EntryInfo& e = info(call.entry);
    auto it = std::back_inserter(out);
    switch (call.entry) {
        case Entry::SetVehicleSpec:
            fmt::format_to(it, "SetVehicleSpec brakeNotches={} cars={}", call.spec.brakeNotches, call.spec.cars);
            break;
        case Entry::Elapse:
            fmt::format_to(it, "Elapse speed={} time={} location={}", call.state.speed, call.state.time,
                           call.state.location);
            break;
        case Entry::SetBeaconData:
            fmt::format_to(it, "SetBeaconData type={} signal={} value={}", call.beacon.type, call.beacon.signal,
                           call.beacon.value);
            break;
        case Entry::DoorOpen:
        case Entry::DoorClose:
        case Entry::GetPluginVersion:
            out += e.name;
            break;
        default:
            fmt::format_to(it, "{} {}", e.name, call.value);
            break;
    }
}

std::string formatCall(const Call& call) {
    std::string out;
    appendCall(out, call);
    return out;
}

}  // namespace atshost

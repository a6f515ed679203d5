#include "host/plugin/calls.hpp"

#include <cmath>

#include <fmt/format.h>

namespace atshost {
namespace {

std::int32_t int32Or(NamedWords& args, std::string_view name, std::int32_t fallback) {
    auto text = args.take(name);
    return text ? parseInt32(*text, name) : fallback;
}

}  // namespace

ATS_VEHICLESTATE frameState(const Call& elapse, std::int32_t n) noexcept {
    ATS_VEHICLESTATE state = elapse.state;
    if (n > 0) {
        const std::int64_t elapsed = static_cast<std::int64_t>(n) * elapse.stepMs;
        state.time = static_cast<std::int32_t>(elapse.state.time + elapsed);
        state.location =
            elapse.state.location + static_cast<double>(elapse.state.speed) * static_cast<double>(elapsed) / 3600.0;
    }
    return state;
}

std::int32_t parseNotch(std::string_view text, std::string_view what, const CallContext& context) {
    if (text == "emergency" || text == "service") {
        if (!context.brakeNotches) {
            throw ParseFailure(
                fmt::format("{} {} needs the brake notches of a SetVehicleSpec before it", what, quoted(text)));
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
    const auto entry = head.named ? std::nullopt : entryNamed(head.value);
    if (!entry) throw ParseFailure(fmt::format("unknown call {}", quoted(head.text)));
    const EntryPoint& e = entryPoint(*entry);
    if ((*entry == Entry::Load || *entry == Entry::Dispose) && !context.loadAllowed) {
        throw ParseFailure(fmt::format("{} is made by the host itself when it loads and unloads the plug-in", e.name));
    }
    Call call;
    call.entry = *entry;
    NamedWords args(words, first + 1, e.name, NamedWords::Kind::CallArguments);
    switch (e.arguments) {
        case Arguments::VehicleSpec: {
            if (!context.setupAllowed) throw ParseFailure("SetVehicleSpec is made by the host from the train");
            call.spec.brakeNotches = parseInt32(args.require("brakeNotches"), "brakeNotches");
            call.spec.cars = int32Or(args, "cars", 0);
            call.spec.hostValue1 = int32Or(args, "host1", 0);
            call.spec.hostValue2 = int32Or(args, "host2", 0);
            call.spec.hostValue3 = int32Or(args, "host3", 0);
            context.brakeNotches = call.spec.brakeNotches;
            break;
        }
        case Arguments::VehicleState: {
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
            if (call.frames > maxFramesPerLine) {
                throw ParseFailure(fmt::format("Elapse: frames must be at most {}", maxFramesPerLine));
            }
            call.stepMs = int32Or(args, "step", 0);
            if (call.stepMs < 0) throw ParseFailure("Elapse: step must not be negative");
            call.state = state;
            // The next Elapse line starts from the last frame of this one (where a speed that is no number
            // leaves the location as it was).
            const std::int64_t lastTime =
                static_cast<std::int64_t>(state.time) + static_cast<std::int64_t>(call.frames - 1) * call.stepMs;
            if (lastTime > INT32_MAX) throw ParseFailure("Elapse: the time of the last frame is out of range");
            ATS_VEHICLESTATE last = frameState(call, call.frames - 1);
            if (!std::isfinite(state.speed)) last.location = state.location;
            context.lastState = last;
            break;
        }
        case Arguments::BeaconData:
            call.beacon.type = parseInt32(args.require("type"), "type");
            call.beacon.signal = parseInt32(args.require("signal"), "signal");
            call.beacon.value = parseInt32(args.require("value"), "value");
            call.beacon.hostValue = int32Or(args, "host", 0);
            break;
        case Arguments::None:
            break;
        case Arguments::Int32: {
            if (*entry == Entry::Initialize && !context.setupAllowed) {
                throw ParseFailure("Initialize is made by the host at the start of the drive");
            }
            auto positional = args.takeBare();
            auto named = args.take(e.argument);
            if (positional && named) throw ParseFailure(fmt::format("{}: {} is given twice", e.name, e.argument));
            if (!positional && !named) throw ParseFailure(fmt::format("{}: missing argument {}", e.name, e.argument));
            const std::string_view text = positional ? *positional : *named;
            call.value =
                *entry == Entry::SetBrake ? parseNotch(text, e.argument, context) : parseInt32(text, e.argument);
            break;
        }
    }
    args.finish();
    return call;
}

void appendCall(std::string& out, const Call& call) {
    const EntryPoint& e = entryPoint(call.entry);
    auto it = std::back_inserter(out);
    switch (e.arguments) {
        case Arguments::VehicleSpec:
            fmt::format_to(it, "SetVehicleSpec brakeNotches={} cars={}", call.spec.brakeNotches, call.spec.cars);
            break;
        case Arguments::VehicleState:
            out += "Elapse speed=";
            appendNumber(out, call.state.speed);
            fmt::format_to(it, " time={} location=", call.state.time);
            appendNumber(out, call.state.location);
            break;
        case Arguments::BeaconData:
            fmt::format_to(it, "SetBeaconData type={} signal={} value={}", call.beacon.type, call.beacon.signal,
                           call.beacon.value);
            break;
        case Arguments::None:
            out += e.name;
            break;
        case Arguments::Int32:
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

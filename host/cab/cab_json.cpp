#include "host/cab/cab_json.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "host/script/expectation.hpp"

namespace atshost {
namespace {

using nlohmann::json;

json slotsJson(const std::vector<NamedSlot>& slots) {
    json list = json::array();
    for (const NamedSlot& s : slots) {
        if (s.kind == SlotKind::Unused) continue;
        json item{{"slot", s.slot}, {"name", s.name}, {"kind", slotKindName(s.kind)}, {"text", s.text}};
        if (s.limit) item["limit"] = *s.limit;
        list.push_back(std::move(item));
    }
    return list;
}

// A number that may be no number (NaN, infinite) as null, which JSON has in their place.
json finite(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json optionalNumber(const std::optional<double>& value) { return value ? finite(*value) : json(nullptr); }

// Every slot the plug-in wrote in the frame, by its number, as `shown` gives its value (the page picks out the
// slots the profile names).
template <class Shown>
json slotValues(const std::array<std::int32_t, slotCount>& values, Shown shown) {
    json map = json::object();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] != untouchedSlot) map[std::to_string(i)] = shown(values[i]);
    }
    return map;
}

std::int32_t int32Field(const json& body, const char* name) {
    const auto it = body.find(name);
    if (it == body.end() || !it->is_number_integer()) {
        throw std::invalid_argument(fmt::format("\"{}\" must be a whole number", name));
    }
    // A number past the int64 range is read unsigned (2^64 - 1 would read as -1 signed): it is out of range too.
    const bool beyond = it->is_number_unsigned() &&
                        it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto value = beyond ? std::numeric_limits<std::int64_t>::max() : it->get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw std::invalid_argument(fmt::format("\"{}\" is out of range for a 32-bit integer", name));
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::string cabInfoJson(const CabInfo& info) {
    const TrainSpec& train = info.drive->train;
    json out{{"plugin", info.plugin},
             {"line", info.line},
             {"lock", info.lock},
             {"step", info.drive->step},
             {"length", finite(info.drive->length)},
             {"brakeNotches", train.brakeNotches},
             {"powerNotches", train.powerNotches},
             {"cars", train.cars},
             {"hasLimit", info.profile != nullptr && info.profile->hasPanelLimit()},
             {"profile", info.profile != nullptr}};
    json keys = json::array();
    if (info.profile != nullptr) {
        out["panel"] = slotsJson(info.profile->panel);
        out["sound"] = slotsJson(info.profile->sound);
        for (const NamedKey& k : info.profile->keys) keys.push_back({{"key", k.key}, {"name", k.name}, {"hold", k.hold}});
    } else {
        out["panel"] = json::array();
        out["sound"] = json::array();
    }
    out["keys"] = std::move(keys);
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string cabViewJson(const CabView& view) {
    const CabFrame& f = view.now;
    // A sound slot by its command's name (loop, once, stop, continue), any other value as its number.
    const auto soundCommand = [](std::int32_t value) {
        const std::string_view command = soundCommandName(value);
        return command.empty() ? json(value) : json(command);
    };
    json out{{"frame", f.frame},
             {"t", f.t},
             {"x", finite(f.x)},
             {"v", finite(f.v)},
             {"limit", optionalNumber(f.limit)},
             {"clock", f.clock},
             {"driver", {{"brake", f.driver.brake}, {"power", f.driver.power}, {"reverser", f.driver.reverser}}},
             {"returned",
              {{"brake", f.returned.brake},
               {"power", f.returned.power},
               {"reverser", f.returned.reverser},
               {"constantSpeed", f.returned.constantSpeed}}},
             {"atsBrake", f.atsBrake},
             {"doorsOpen", f.doorsOpen},
             {"panel", slotValues(f.panel, [](std::int32_t value) { return json(value); })},
             {"sound", slotValues(f.sound, soundCommand)},
             {"paused", view.paused},
             {"speed", view.speed},
             {"ended", view.ended ? json(*view.ended) : json(nullptr)},
             {"eventCount", view.eventCount},
             {"nextSeq", view.nextSeq}};
    json ahead = json::array();
    for (const CabAhead& a : view.ahead) {
        json item{{"station", a.station}, {"index", a.index}, {"at", a.at}, {"name", a.name}};
        if (!a.station) {
            item["type"] = a.beacon.type;
            item["signal"] = a.beacon.signal;
            item["value"] = a.beacon.value;
        }
        ahead.push_back(std::move(item));
    }
    out["ahead"] = std::move(ahead);
    json points = json::array();
    for (const CabPoint& p : view.points) {
        points.push_back({p.frame, p.t, finite(p.v), optionalNumber(p.limit), p.brake, p.power});
    }
    out["points"] = std::move(points);
    json events = json::array();
    for (const DriveHistory::Event& e : view.events) {
        events.push_back({{"t", e.t}, {"x", finite(e.x)}, {"v", finite(std::fabs(static_cast<double>(e.v)))},
                          {"kind", DriveHistory::kindName(e.kind)}, {"text", e.text}});
    }
    out["events"] = std::move(events);
    // Text the plug-in's names or a drive file put in stays valid JSON even when it is no valid UTF-8.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string cabErrorJson(std::string_view text) {
    return json{{"error", std::string(text)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

CabCommand parseNumbered(const json& request);

}  // namespace

CabCommand parseCabCommand(std::string_view body) {
    const json request = json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) throw std::invalid_argument("the body is no JSON object");
    if (!request.contains("seq")) return parseNumbered(request);
    // A numbered command: its number first, so that a command the cab cannot read still takes its place in line.
    const std::int32_t seq = int32Field(request, "seq");
    if (seq < 1) throw std::invalid_argument("\"seq\" counts from 1");
    CabCommand command;
    try {
        command = parseNumbered(request);
    } catch (const std::invalid_argument& e) {
        command.kind = CabCommand::Kind::Refused;
        command.refused = e.what();
    }
    command.seq = static_cast<std::uint64_t>(seq);
    return command;
}

namespace {

CabCommand parseNumbered(const json& request) {
    const auto what = request.find("do");
    if (what == request.end() || !what->is_string()) throw std::invalid_argument("\"do\" must name a command");
    const std::string name = what->get<std::string>();
    using K = CabControl::Kind;
    CabCommand command;
    const auto control = [&](K kind, const char* field) {
        command.control.kind = kind;
        if (field != nullptr) command.control.value = int32Field(request, field);
        return command;
    };
    if (name == "power") return control(K::Power, "value");
    if (name == "brake") return control(K::Brake, "value");
    if (name == "reverser") return control(K::Reverser, "value");
    if (name == "keyDown") return control(K::KeyDown, "key");
    if (name == "keyUp") return control(K::KeyUp, "key");
    if (name == "doorOpen") return control(K::DoorOpen, nullptr);
    if (name == "doorClose") return control(K::DoorClose, nullptr);
    if (name == "passBeacon") return control(K::PassBeacon, "index");
    if (name == "beacon") {
        control(K::Beacon, nullptr);
        command.control.beacon = {int32Field(request, "type"), int32Field(request, "signal"), 0,
                                  int32Field(request, "value")};
        return command;
    }
    using C = CabCommand::Kind;
    const auto plain = [&](C kind) {
        command.kind = kind;
        return command;
    };
    if (name == "pause") return plain(C::Pause);
    if (name == "resume") return plain(C::Resume);
    if (name == "frame") return plain(C::Frame);
    if (name == "stop") return plain(C::Stop);
    if (name == "speed") {
        command.kind = C::Speed;
        command.speed = int32Field(request, "value");
        if (command.speed != 1 && command.speed != 4 && command.speed != 16) {
            throw std::invalid_argument("\"speed\" is 1, 4 or 16");
        }
        return command;
    }
    throw std::invalid_argument(fmt::format("unknown command \"{}\"", name.substr(0, 40)));
}

}  // namespace

}  // namespace atshost

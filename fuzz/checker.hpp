// Plays a sequence of host calls on a plug-in and checks what must hold for every sequence, however hostile:
//
//   - every Elapse writes exactly the panel and sound slots of the plug-in's table: each of them, and no other
//     (the host's arrays are pre-filled with a marker before every frame);
//   - every sound slot written holds one of the four sound commands;
//   - the returned brake is the driver's brake, the full service brake or the emergency brake, as far as the
//     plug-in's rules let it return each; constantSpeed is 0;
//   - GetPluginVersion answers 131072;
//   - the same sequence played a second time, on a plug-in again in its load state, with other arrays, another
//     marker and other values in every record field the plug-in does not read, gives the same outputs.
//
// The plug-in comes from a Loader, called once per play, that hands out the entry points of a plug-in in its load
// state: an in-process plug-in whose state record was reset (the fuzz targets) or a fresh copy of the built
// library (the replay tests). Each call is played with atshost::callPlugin.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/calls.hpp"
#include "host/plugin/entry_points.hpp"

namespace atsfuzz {

inline constexpr std::size_t arraySlots = 64;  // the host's panel and sound arrays, well above every minimum length
using SlotSet = std::bitset<arraySlots>;

SlotSet slots(std::initializer_list<std::size_t> list);
SlotSet slotRange(std::size_t first, std::size_t last);  // first to last, both included

// What the host knows of the plug-in's brake: its own calls, and the plug-in's rules for the positions it derives.
struct BrakeModel {
    std::int32_t brakeNotches = 0;    // from the latest SetVehicleSpec; 0 at load
    std::int32_t emergencyNotch = 0;  // as the plug-in derives it; 0 at load
    std::int32_t driverBrake = 0;     // the latest SetBrake, or the position Initialize takes; 0 at load
};

enum class ServiceBrake : std::uint8_t {
    None,            // the plug-in never substitutes the full service brake
    BrakeNotches,    // it may return brakeNotches
    BelowEmergency,  // it may return emergencyNotch - 1 (two's complement)
};

struct Rules {
    std::string_view name;
    SlotSet panelSlots;             // written in every frame
    SlotSet soundSlots;             // written in every frame
    bool panelFlags = false;        // every panel value is 0 or 1
    bool readsTimeAndLocation = false;
    bool cabExports = false;        // MasconKeyLoc and CabSelectSWChanged
    std::int32_t (*emergencyOf)(std::int32_t brakeNotches) = nullptr;
    // The driver's brake after Initialize(mode); driverBrake is the position before it.
    std::int32_t (*startBrake)(std::int32_t mode, const BrakeModel& model) = nullptr;
    ServiceBrake service = ServiceBrake::None;
};

// The entry points of one plug-in in its load state. A plug-in without the two optional exports ignores
// MasconKeyLoc and CabSelectSWChanged.
using Loader = std::function<std::shared_ptr<const atshost::PluginApi>()>;

// Plays the calls twice and checks every invariant; the text of the first failure, or nothing.
std::optional<std::string> check(const Rules& rules, std::span<const Call> calls, const Loader& load);

}  // namespace atsfuzz

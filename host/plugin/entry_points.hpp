// The host's entry points into a plug-in, listed once: name, the host's prototype, the arguments a call carries,
// and whether every plug-in exports it. The enum, the table and the bound routines below are all made from the one
// list, so the script reader, the fuzz decoder, the docs probes, the loaders and the writers cannot disagree on a
// name or an order. (The plug-ins' `.def` files and the tests' export lists are kept apart from this list on
// purpose: they check the contract independently.)
//
// The order is the fuzz byte form's: an op byte selects the entry point by its position here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"

namespace atshost {

// The host's prototypes of the entry points.
using LoadFn = void(ATS_CALL*)();
using VersionFn = std::int32_t(ATS_CALL*)();
using VehicleSpecFn = void(ATS_CALL*)(ATS_VEHICLESPEC);
using IntFn = void(ATS_CALL*)(std::int32_t);
using ElapseFn = ATS_HANDLES(ATS_CALL*)(ATS_VEHICLESTATE, std::int32_t*, std::int32_t*);
using BeaconFn = void(ATS_CALL*)(ATS_BEACONDATA);

// What a call of the entry point carries besides its name.
enum class Arguments : std::uint8_t { None, Int32, VehicleSpec, VehicleState, BeaconData };

// X(name, prototype, arguments, the int32 argument's name in a script line, optional)
#define ATSHOST_ENTRY_POINTS(X)                                          \
    X(Load, LoadFn, None, "", false)                                     \
    X(Dispose, LoadFn, None, "", false)                                  \
    X(GetPluginVersion, VersionFn, None, "", false)                      \
    X(SetVehicleSpec, VehicleSpecFn, VehicleSpec, "", false)             \
    X(Initialize, IntFn, Int32, "mode", false)                           \
    X(Elapse, ElapseFn, VehicleState, "", false)                         \
    X(SetPower, IntFn, Int32, "notch", false)                            \
    X(SetBrake, IntFn, Int32, "notch", false)                            \
    X(SetReverser, IntFn, Int32, "position", false)                      \
    X(KeyDown, IntFn, Int32, "key", false)                               \
    X(KeyUp, IntFn, Int32, "key", false)                                 \
    X(HornBlow, IntFn, Int32, "horn", false)                             \
    X(DoorOpen, LoadFn, None, "", false)                                 \
    X(DoorClose, LoadFn, None, "", false)                                \
    X(SetSignal, IntFn, Int32, "aspect", false)                          \
    X(SetBeaconData, BeaconFn, BeaconData, "", false)                    \
    X(MasconKeyLoc, IntFn, Int32, "value", true)                         \
    X(CabSelectSWChanged, IntFn, Int32, "value", true)

enum class Entry : std::uint8_t {
#define ATSHOST_ENUM(name, fn, arguments, argument, optional) name,
    ATSHOST_ENTRY_POINTS(ATSHOST_ENUM)
#undef ATSHOST_ENUM
};

struct EntryPoint {
    Entry entry;
    std::string_view name;   // the exported name
    Arguments arguments;
    std::string_view argument;  // the int32 argument's name ("notch"), empty when there is none
    bool optional;              // exported by some plug-ins only; the host calls it only when it is there
};

inline constexpr std::array entryPoints{
#define ATSHOST_ROW(name, fn, arguments, argument, optional) \
    EntryPoint{Entry::name, #name, Arguments::arguments, argument, optional},
    ATSHOST_ENTRY_POINTS(ATSHOST_ROW)
#undef ATSHOST_ROW
};
inline constexpr std::size_t entryCount = entryPoints.size();

constexpr const EntryPoint& entryPoint(Entry entry) noexcept { return entryPoints[static_cast<std::size_t>(entry)]; }
constexpr std::string_view entryName(Entry entry) noexcept { return entryPoint(entry).name; }

constexpr std::optional<Entry> entryNamed(std::string_view name) noexcept {
    for (const EntryPoint& e : entryPoints) {
        if (e.name == name) return e.entry;
    }
    return std::nullopt;
}

// The routines of one plug-in, one member per entry point under its exported name. An optional entry point that
// the plug-in does not export is nullptr; every other member is set.
struct PluginApi {
#define ATSHOST_MEMBER(name, fn, arguments, argument, optional) fn name = nullptr;
    ATSHOST_ENTRY_POINTS(ATSHOST_MEMBER)
#undef ATSHOST_MEMBER

    // Whether the plug-in exports `entry` (always, but for an optional one).
    bool has(Entry entry) const noexcept;
};

// Calls f(name, routine) with the exported name and the routine of `entry` in its own prototype (nullptr for an
// optional entry point the plug-in does not export): the one switch over the entry points that every caller of a
// plug-in shares.
template <class F>
void withRoutine(const PluginApi& api, Entry entry, F&& f) {
    switch (entry) {
#define ATSHOST_WITH_ROUTINE(name, fn, arguments, argument, optional) \
    case Entry::name: f(#name, api.name); return;
        ATSHOST_ENTRY_POINTS(ATSHOST_WITH_ROUTINE)
#undef ATSHOST_WITH_ROUTINE
    }
}

inline bool PluginApi::has(Entry entry) const noexcept {
    bool bound = false;
    withRoutine(*this, entry, [&](const char*, auto routine) { bound = routine != nullptr; });
    return bound;
}

}  // namespace atshost

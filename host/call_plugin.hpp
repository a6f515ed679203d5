// Plays one host call on a plug-in's routines directly, for the harnesses that drive a plug-in without a session
// (the fuzz checker, the docs probe, the robustness and performance tests, the benchmarks): no record is kept and
// nothing is checked, the routine is simply called with the call's arguments.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/calls.hpp"
#include "host/entry_points.hpp"

namespace atshost {

// What a call gives back: the handles of an Elapse, the answer of GetPluginVersion.
struct CallResult {
    ATS_HANDLES handles{};
    std::int32_t version = 0;
};

namespace detail {

template <class Fn>
void callRoutine(Fn fn, const Call& call, std::int32_t* panel, std::int32_t* sound, CallResult& result) noexcept {
    if constexpr (std::is_same_v<Fn, LoadFn>) fn();
    else if constexpr (std::is_same_v<Fn, VersionFn>) result.version = fn();
    else if constexpr (std::is_same_v<Fn, IntFn>) fn(call.value);
    else if constexpr (std::is_same_v<Fn, VehicleSpecFn>) fn(call.spec);
    else if constexpr (std::is_same_v<Fn, ElapseFn>) result.handles = fn(call.state, panel, sound);
    else if constexpr (std::is_same_v<Fn, BeaconFn>) fn(call.beacon);
    else static_assert(!sizeof(Fn), "a prototype of the entry-point list that callPlugin does not know");
}

}  // namespace detail

// Makes the call with the records as the call holds them. An Elapse passes call.state (its first frame; a caller
// that plays the frames of a longer Elapse line makes each with frameState) and the host's arrays `panel` and
// `sound`, which are not used otherwise. An entry point that `api` does not hold (an optional one the plug-in does
// not export) is not called.
inline CallResult callPlugin(const PluginApi& api, const Call& call, std::int32_t* panel,
                             std::int32_t* sound) noexcept {
    CallResult result;
    switch (call.entry) {
#define ATSHOST_CALL_PLUGIN(name, fn, arguments, argument, optional)                   \
    case Entry::name:                                                                  \
        if (api.name != nullptr) detail::callRoutine(api.name, call, panel, sound, result); \
        break;
        ATSHOST_ENTRY_POINTS(ATSHOST_CALL_PLUGIN)
#undef ATSHOST_CALL_PLUGIN
    }
    return result;
}

}  // namespace atshost

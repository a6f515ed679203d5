// Plays one host call on a plug-in's routines directly, for the harnesses that drive a plug-in without a session
// (the fuzz checker, the docs probe, the robustness and performance tests, the benchmarks): no state is kept and
// nothing is checked, the routine is simply called with the call's arguments.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/plugin/calls.hpp"
#include "host/plugin/entry_points.hpp"

namespace atshost {

// What a call gives back: the handles of an Elapse, the answer of GetPluginVersion.
struct CallResult {
    ATS_HANDLES handles{};
    std::int32_t version = 0;
};

// Calls `fn` with the arguments of `call` that its prototype takes, through invoke(fn, arguments...): a plain
// call, or the host's checked one. An Elapse passes call.state (its first frame; a caller that plays the frames of
// a longer Elapse line makes each with frameState) and the host's arrays `panel` and `sound`.
template <class Fn, class Invoke>
CallResult callWith(Fn fn, const Call& call, std::int32_t* panel, std::int32_t* sound, Invoke&& invoke) {
    CallResult result;
    if constexpr (std::is_same_v<Fn, LoadFn>) invoke(fn);
    else if constexpr (std::is_same_v<Fn, VersionFn>) result.version = invoke(fn);
    else if constexpr (std::is_same_v<Fn, IntFn>) invoke(fn, call.value);
    else if constexpr (std::is_same_v<Fn, VehicleSpecFn>) invoke(fn, call.spec);
    else if constexpr (std::is_same_v<Fn, ElapseFn>) result.handles = invoke(fn, call.state, panel, sound);
    else if constexpr (std::is_same_v<Fn, BeaconFn>) invoke(fn, call.beacon);
    else static_assert(!sizeof(Fn), "a prototype of the entry-point list that callWith does not know");
    return result;
}

// Makes the call directly, with the records as the call holds them. An entry point that `api` does not hold (an
// optional one the plug-in does not export) is not called.
inline CallResult callPlugin(const PluginApi& api, const Call& call, std::int32_t* panel,
                             std::int32_t* sound) noexcept {
    CallResult result;
    withRoutine(api, call.entry, [&](const char*, auto fn) {
        if (fn == nullptr) return;
        const auto plain = [](auto routine, auto... arguments) { return routine(arguments...); };
        result = callWith(fn, call, panel, sound, plain);
    });
    return result;
}

}  // namespace atshost

// A fuzz target over a plug-in built into the fuzz binary through its own entry unit.
//
// The target's source includes the deliverable's entry unit (for example orsada/orsadastd.cpp), so the binary holds
// exactly the routines the library exports and the state record the entry-point layer defines, and the fuzzer
// calls those routines. The layer constant-initialises that record from Core{}; assigning Core{} to it therefore
// gives back the record the library has at load, byte for byte, and is how every play starts from the load state.
// Everything a plug-in keeps must live in that record: state kept anywhere else would survive the reset, and the
// second play of every input would then differ from the first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/checker.hpp"

// The host's table of the sixteen routines with the given name prefix (empty for the plain names).
#define ATSFUZZ_PLUGIN_API(prefix)                                                                             \
    atshost::PluginApi {                                                                                       \
        prefix##Load, prefix##Dispose, prefix##GetPluginVersion, prefix##SetVehicleSpec, prefix##Initialize,   \
            prefix##Elapse, prefix##SetPower, prefix##SetBrake, prefix##SetReverser, prefix##KeyDown,          \
            prefix##KeyUp, prefix##HornBlow, prefix##DoorOpen, prefix##DoorClose, prefix##SetSignal,           \
            prefix##SetBeaconData                                                                              \
    }

namespace atsfuzz {

// Checks one fuzz input; a failed invariant is reported and aborts, which the fuzzer records as a crash. Defined
// in in_process.cpp, away from the target's unit, which is built with the plug-in's options (no RTTI).
int runInProcess(const Rules& rules, const Plugin& plugin, void (*resetState)(), const std::uint8_t* data,
                 std::size_t size);

}  // namespace atsfuzz

// Defines the fuzzer's entry for the plug-in whose entry unit the including file has included: `Core` is the
// core type the unit hands to ATS_PLUGIN_ENTRY_POINTS, `rules` its checker rules, `plugin` its Plugin table.
#define ATSFUZZ_TARGET(Core, rules, plugin)                                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                        \
        return ::atsfuzz::runInProcess(rules, plugin, [] { atsPluginState = Core{}; }, data, size);            \
    }                                                                                                          \
    static_assert(true, "end of ATSFUZZ_TARGET")

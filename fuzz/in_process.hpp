// A fuzz target over a plug-in built into the fuzz binary through its own entry unit.
//
// The target's source includes the deliverable's entry unit (for example orsada/orsadastd.cpp), so the binary holds
// exactly the routines the library exports and the state record the entry-point layer defines, and the fuzzer
// calls those routines. The layer constant-initialises that record from Core{}; assigning Core{} to it therefore
// gives back the record the library has at load, byte for byte, and is how every play starts from the load state.
// Everything a plug-in keeps must live in that record: state kept anywhere else would survive the reset, and the
// second play of every input would then differ from the first.
//
// The routines are bound as the host binds a library's, by name through atshost's list of entry points, here from
// the fuzz binary itself (which exports its symbols) under the entry unit's name prefix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/checker.hpp"
#include "host/plugin/entry_points.hpp"

namespace atsfuzz {

// The routines named prefix + entry point in this binary. A missing one that every plug-in exports is reported
// and aborts. Defined in in_process.cpp, away from the target's unit, which is built with the plug-in's options
// (no exceptions, no RTTI).
atshost::PluginApi bindInProcess(const char* prefix);

// Checks one fuzz input; a failed invariant is reported and aborts, which the fuzzer records as a crash.
int runInProcess(const Rules& rules, const atshost::PluginApi& plugin, void (*resetState)(), const std::uint8_t* data,
                 std::size_t size);

}  // namespace atsfuzz

// Defines the fuzzer's entry for the plug-in whose entry unit the including file has included: `Core` is the
// core type the unit hands to ATS_PLUGIN_ENTRY_POINTS, `prefix` the name prefix it gives (a string), `rules` its
// checker rules.
#define ATSFUZZ_TARGET(Core, prefix, rules)                                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                        \
        static const ::atshost::PluginApi plugin = ::atsfuzz::bindInProcess(prefix);                           \
        return ::atsfuzz::runInProcess(rules, plugin, [] { atsPluginState = Core{}; }, data, size);            \
    }                                                                                                          \
    static_assert(true, "end of ATSFUZZ_TARGET")

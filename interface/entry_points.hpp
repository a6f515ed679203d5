// The entry-point layer: turns a core type into the host's sixteen exported routines.
//
// A deliverable's entry unit is one line, ATS_PLUGIN_ENTRY_POINTS(Core, prefix). It defines the library's single
// state record, a constant-initialised (zero at load, no static constructor) instance of Core, and one routine per
// host entry point that hands its arguments to the core and returns what the core gives back. Nothing else happens
// here: no logic, no checks.
//
// `prefix` names the routines: empty gives the host's plain names (Load, Elapse, ...), `ats` gives atsLoad,
// atsElapse, ... Which routine is exported under which name is the business of the deliverable's .def file (Windows)
// and the export list derived from it (ELF).
//
// A core provides:
//   void setVehicleSpec(const ATS_VEHICLESPEC&);      void initialize(std::int32_t mode);
//   ATS_HANDLES elapse(const ATS_VEHICLESTATE&, std::int32_t* panel, std::int32_t* sound);
//   void setPower(std::int32_t);  void setBrake(std::int32_t);  void setReverser(std::int32_t);
//   void keyDown(std::int32_t);   void keyUp(std::int32_t);
//   void doorOpen();              void doorClose();             void setBeaconData(const ATS_BEACONDATA&);
//   void load();  (ats::IgnoredCalls supplies an empty one, and empty keyUp)
// Dispose, HornBlow and SetSignal do nothing in every deliverable and never reach a core.
#pragma once

#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"
#include "interface/version.hpp"

namespace ats {

// Defaults for the calls that most cores ignore.
struct IgnoredCalls {
    constexpr void load() noexcept {}
    constexpr void keyUp(std::int32_t) noexcept {}
};

}  // namespace ats

#define ATS_PLUGIN_ENTRY_POINTS(Core, prefix)                                                                          \
    namespace {                                                                                                        \
    constinit Core atsPluginState{};                                                                                   \
    }                                                                                                                  \
    extern "C" {                                                                                                       \
    ATS_ENTRY_POINT(void, prefix##Load, ()) { atsPluginState.load(); }                                                 \
    ATS_ENTRY_POINT(void, prefix##Dispose, ()) {}                                                                      \
    ATS_ENTRY_POINT(std::int32_t, prefix##GetPluginVersion, ()) { return ::ats::PluginVersion; }                       \
    ATS_ENTRY_POINT(void, prefix##SetVehicleSpec, (ATS_VEHICLESPEC spec)) { atsPluginState.setVehicleSpec(spec); }     \
    ATS_ENTRY_POINT(void, prefix##Initialize, (std::int32_t mode)) { atsPluginState.initialize(mode); }                \
    ATS_ENTRY_POINT(ATS_HANDLES, prefix##Elapse, (ATS_VEHICLESTATE state, std::int32_t* panel, std::int32_t* sound)) { \
        return atsPluginState.elapse(state, panel, sound);                                                             \
    }                                                                                                                  \
    ATS_ENTRY_POINT(void, prefix##SetPower, (std::int32_t notch)) { atsPluginState.setPower(notch); }                  \
    ATS_ENTRY_POINT(void, prefix##SetBrake, (std::int32_t notch)) { atsPluginState.setBrake(notch); }                  \
    ATS_ENTRY_POINT(void, prefix##SetReverser, (std::int32_t position)) { atsPluginState.setReverser(position); }      \
    ATS_ENTRY_POINT(void, prefix##KeyDown, (std::int32_t key)) { atsPluginState.keyDown(key); }                        \
    ATS_ENTRY_POINT(void, prefix##KeyUp, (std::int32_t key)) { atsPluginState.keyUp(key); }                            \
    ATS_ENTRY_POINT(void, prefix##HornBlow, (std::int32_t)) {}                                                         \
    ATS_ENTRY_POINT(void, prefix##DoorOpen, ()) { atsPluginState.doorOpen(); }                                         \
    ATS_ENTRY_POINT(void, prefix##DoorClose, ()) { atsPluginState.doorClose(); }                                       \
    ATS_ENTRY_POINT(void, prefix##SetSignal, (std::int32_t)) {}                                                        \
    ATS_ENTRY_POINT(void, prefix##SetBeaconData, (ATS_BEACONDATA beacon)) { atsPluginState.setBeaconData(beacon); }    \
    }                                                                                                                  \
    static_assert(true, "end of ATS_PLUGIN_ENTRY_POINTS")

// An extra exported routine that takes one 32-bit integer and ignores it.
#define ATS_IGNORING_ENTRY_POINT(name)                                                                                 \
    extern "C" { ATS_ENTRY_POINT(void, name, (std::int32_t)) {} }                                                      \
    static_assert(true, "end of ATS_IGNORING_ENTRY_POINT")

// A plug-in that crashes in its first Elapse: `atshost test` must fail that file alone and run the others.
#include <cstdint>

#include "tests/host/program/idle_exports.hpp"

extern "C" {
ATS_EXPORT std::int32_t ATS_CALL GetPluginVersion() { return 0x20000; }
ATS_EXPORT ATS_HANDLES ATS_CALL Elapse(ATS_VEHICLESTATE, std::int32_t*, std::int32_t*) { __builtin_trap(); }
ATS_EXPORT void ATS_CALL SetBeaconData(ATS_BEACONDATA) {}
}

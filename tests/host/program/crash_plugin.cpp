// A plug-in that crashes in its first Elapse: `atshost test` must fail that file alone and run the others.
#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"

extern "C" {
ATS_EXPORT void ATS_CALL Load() {}
ATS_EXPORT void ATS_CALL Dispose() {}
ATS_EXPORT std::int32_t ATS_CALL GetPluginVersion() { return 0x20000; }
ATS_EXPORT void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC) {}
ATS_EXPORT void ATS_CALL Initialize(std::int32_t) {}
ATS_EXPORT ATS_HANDLES ATS_CALL Elapse(ATS_VEHICLESTATE, std::int32_t*, std::int32_t*) { __builtin_trap(); }
ATS_EXPORT void ATS_CALL SetPower(std::int32_t) {}
ATS_EXPORT void ATS_CALL SetBrake(std::int32_t) {}
ATS_EXPORT void ATS_CALL SetReverser(std::int32_t) {}
ATS_EXPORT void ATS_CALL KeyDown(std::int32_t) {}
ATS_EXPORT void ATS_CALL KeyUp(std::int32_t) {}
ATS_EXPORT void ATS_CALL HornBlow(std::int32_t) {}
ATS_EXPORT void ATS_CALL DoorOpen() {}
ATS_EXPORT void ATS_CALL DoorClose() {}
ATS_EXPORT void ATS_CALL SetSignal(std::int32_t) {}
ATS_EXPORT void ATS_CALL SetBeaconData(ATS_BEACONDATA) {}
}

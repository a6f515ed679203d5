// Libraries that a host must refuse: one answers another interface version, one lacks SetBeaconData. Built
// twice from this file (FAKE_MISSING_BEACON picks the second).
#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"

extern "C" {
ATS_EXPORT void ATS_CALL Load() {}
ATS_EXPORT void ATS_CALL Dispose() {}
ATS_EXPORT std::int32_t ATS_CALL GetPluginVersion() {
#ifdef FAKE_MISSING_BEACON
    return 0x20000;
#else
    return 0x10000;
#endif
}
ATS_EXPORT void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC) {}
ATS_EXPORT void ATS_CALL Initialize(std::int32_t) {}
ATS_EXPORT ATS_HANDLES ATS_CALL Elapse(ATS_VEHICLESTATE, std::int32_t*, std::int32_t*) { return {}; }
ATS_EXPORT void ATS_CALL SetPower(std::int32_t) {}
ATS_EXPORT void ATS_CALL SetBrake(std::int32_t) {}
ATS_EXPORT void ATS_CALL SetReverser(std::int32_t) {}
ATS_EXPORT void ATS_CALL KeyDown(std::int32_t) {}
ATS_EXPORT void ATS_CALL KeyUp(std::int32_t) {}
ATS_EXPORT void ATS_CALL HornBlow(std::int32_t) {}
ATS_EXPORT void ATS_CALL DoorOpen() {}
ATS_EXPORT void ATS_CALL DoorClose() {}
ATS_EXPORT void ATS_CALL SetSignal(std::int32_t) {}
#ifndef FAKE_MISSING_BEACON
ATS_EXPORT void ATS_CALL SetBeaconData(ATS_BEACONDATA) {}
#endif
}

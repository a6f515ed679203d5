// The entry points of a test library that do nothing, for a library built to misbehave in the others: each file that
// includes this defines GetPluginVersion, Elapse and (where it has one) SetBeaconData itself.
#pragma once

#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"

extern "C" {
ATS_EXPORT void ATS_CALL Load() {}
ATS_EXPORT void ATS_CALL Dispose() {}
ATS_EXPORT void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC) {}
ATS_EXPORT void ATS_CALL Initialize(std::int32_t) {}
ATS_EXPORT void ATS_CALL SetPower(std::int32_t) {}
ATS_EXPORT void ATS_CALL SetBrake(std::int32_t) {}
ATS_EXPORT void ATS_CALL SetReverser(std::int32_t) {}
ATS_EXPORT void ATS_CALL KeyDown(std::int32_t) {}
ATS_EXPORT void ATS_CALL KeyUp(std::int32_t) {}
ATS_EXPORT void ATS_CALL HornBlow(std::int32_t) {}
ATS_EXPORT void ATS_CALL DoorOpen() {}
ATS_EXPORT void ATS_CALL DoorClose() {}
ATS_EXPORT void ATS_CALL SetSignal(std::int32_t) {}
}

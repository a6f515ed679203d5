// Libraries that a host must refuse: one answers another interface version, one lacks SetBeaconData. Built
// twice from this file (FAKE_MISSING_BEACON picks the second).
#include <cstdint>

#include "tests/host/program/idle_exports.hpp"

extern "C" {
ATS_EXPORT std::int32_t ATS_CALL GetPluginVersion() {
#ifdef FAKE_MISSING_BEACON
    return 0x20000;
#else
    return 0x10000;
#endif
}
ATS_EXPORT ATS_HANDLES ATS_CALL Elapse(ATS_VEHICLESTATE, std::int32_t*, std::int32_t*) { return {}; }
#ifndef FAKE_MISSING_BEACON
ATS_EXPORT void ATS_CALL SetBeaconData(ATS_BEACONDATA) {}
#endif
}

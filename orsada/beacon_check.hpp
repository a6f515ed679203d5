// The Orsada beacon speed check: one stateless function shared by the three Orsada deliverables.
#pragma once

#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/sound.hpp"

namespace orsada {

// What a beacon demands of the core that passed it.
enum class BeaconVerdict : std::uint8_t {
    NoTrip,        // nothing
    Trip,          // atsTripped := true
    TripWithBell,  // atsTripped := true and the ATS bell := SoundLoop
};

// How the type 8 square and the type 9 limit are formed.
enum class ArithmeticMode : std::uint8_t {
    ExactSquare,      // the square of the float speed in double precision (exact); value + 5 compared exactly
    SinglePrecision,  // the square rounded to float, then widened; value + 5 converted to float
};

// Judges one beacon against the speed of the latest frame. Reads nothing but its arguments and writes nothing.
BeaconVerdict checkBeacon(std::int32_t type, std::int32_t signal, std::int32_t value, float currentSpeed,
                          std::int32_t cars, ArithmeticMode mode) noexcept;

// A core's SetBeaconData: judges the beacon on the core's own speed and cars, then applies the verdict to the
// core's atsTripped and bellSound. The check runs whatever else the core's state is (ATS switch, doors, grip).
template <class Core>
void checkBeaconOn(Core& core, const ATS_BEACONDATA& beacon, ArithmeticMode mode) noexcept {
    switch (checkBeacon(beacon.type, beacon.signal, beacon.value, core.currentSpeed, core.cars, mode)) {
        case BeaconVerdict::TripWithBell:
            core.bellSound = ats::SoundLoop;
            core.atsTripped = true;
            break;
        case BeaconVerdict::Trip:
            core.atsTripped = true;
            break;
        case BeaconVerdict::NoTrip:
            break;
    }
}

}  // namespace orsada

// The Orsada beacon speed check: one stateless function shared by the three Orsada deliverables.
#pragma once

#include <cstdint>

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

}  // namespace orsada

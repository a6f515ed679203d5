// The Orsada beacon speed check: one stateless function shared by the three Orsada deliverables. Defined here, so
// that each deliverable's SetBeaconData is compiled as one routine.
#pragma once

#include <cstdint>

#include "interface/arithmetic.hpp"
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

// The tables and tests of the check.
namespace beacon_rules {

// Every limit is a strict greater-than test of the float speed against the exact float value of the number, so a
// speed equal to the limit passes and a NaN speed never exceeds one.

// Type 0: the signal aspect and the beacon value select a limit; the one stop-aspect row trips at any speed.
struct AspectCheck {
    std::int32_t signal;
    std::int32_t value;
    bool anySpeed;
    float limit;
};
inline constexpr AspectCheck aspectChecks[] = {
    {0, 0, true, 0.0f},
    {0, 50, false, 20.0f},
    {0, 150, false, 30.0f},
    {1, 0, false, 30.0f},
    {2, 0, false, 50.0f},
    {3, 0, false, 70.0f},
};

// Types 1 and 2: a fixed limit armed by value 1, whatever the aspect.
inline constexpr float fixedLimits[] = {70.0f, 50.0f};

// Types 3 to 6: at the stop aspect, a limit for trains of seven cars or more.
inline constexpr float longTrainLimits[] = {10.0f, 15.0f, 20.0f, 30.0f};
inline constexpr std::int32_t longTrainCars = 6;  // more than this many cars

// Type 8: speed squared against value times this constant, in double precision.
inline constexpr double brakingDistanceFactor = 2.22;

// Type 9: the beacon value plus this margin is the limit in km/h.
inline constexpr std::int32_t limitMargin = 5;

inline BeaconVerdict checkAspect(std::int32_t signal, std::int32_t value, float speed) noexcept {
    for (const AspectCheck& check : aspectChecks) {
        if (check.signal == signal && check.value == value) {
            return (check.anySpeed || speed > check.limit) ? BeaconVerdict::TripWithBell : BeaconVerdict::NoTrip;
        }
    }
    return BeaconVerdict::NoTrip;
}

inline BeaconVerdict tripIf(bool condition) noexcept { return condition ? BeaconVerdict::Trip : BeaconVerdict::NoTrip; }

inline bool exceedsBrakingCurve(std::int32_t value, float speed, ArithmeticMode mode) noexcept {
    const double square = mode == ArithmeticMode::ExactSquare
                              ? static_cast<double>(speed) * static_cast<double>(speed)
                              : static_cast<double>(speed * speed);
    return square > static_cast<double>(value) * brakingDistanceFactor;
}

inline bool exceedsValueLimit(std::int32_t value, float speed, ArithmeticMode mode) noexcept {
    const std::int32_t limit = ats::wrappingAdd(value, limitMargin);
    return mode == ArithmeticMode::ExactSquare ? static_cast<double>(speed) > static_cast<double>(limit)
                                               : speed > static_cast<float>(limit);
}

}  // namespace beacon_rules

// Judges one beacon against the speed of the latest frame. Reads nothing but its arguments and writes nothing.
inline BeaconVerdict checkBeacon(std::int32_t type, std::int32_t signal, std::int32_t value, float currentSpeed,
                                 std::int32_t cars, ArithmeticMode mode) noexcept {
    using namespace beacon_rules;
    switch (type) {
        case 0:
            return checkAspect(signal, value, currentSpeed);
        case 1:
        case 2:
            return tripIf(value == 1 && currentSpeed > fixedLimits[type - 1]);
        case 3:
        case 4:
        case 5:
        case 6:
            return tripIf(signal == 0 && cars > longTrainCars && currentSpeed > longTrainLimits[type - 3]);
        case 8:
            return tripIf(signal == 0 && exceedsBrakingCurve(value, currentSpeed, mode));
        case 9:
            return tripIf(exceedsValueLimit(value, currentSpeed, mode));
        default:
            return BeaconVerdict::NoTrip;
    }
}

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

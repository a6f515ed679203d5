// Ats in a cab, on a fresh core object or a fresh copy of the built library (tests/support/cab.hpp), with its
// slots and values named by their meaning.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/support/cab.hpp"
#include "vantel/ats_core.hpp"

namespace vantel::test {

using atstest::Cab;
using atstest::Frame;

struct Ats {
    using Core = AtsCore;
    static constexpr const char* path = PLUGIN_Ats;
    static constexpr const char* name = "Ats";
};

using CoreOnly = atstest::OnCore<Ats>;

// The vehicle of every test: 8 service notches.
inline constexpr std::int32_t serviceBrake = 8;
inline constexpr std::int32_t emergencyBrake = 9;

inline constexpr std::int32_t SoundStop = -10000, SoundLoop = 0, SoundOnce = 1, SoundContinue = 2;

// Panel slots.
inline constexpr std::size_t speedLamp0 = 0, speedLamp26 = 1, speedLamp46 = 2, speedLamp76 = 3, speedLamp117 = 4,
                             restrictedLamp = 5, emergencyLamp = 7, keyZeroLamp = 8, atsBrakeLamp = 9,
                             approachCounter = 10, doorDisplay = 11, alwaysDark = 12, patternLamp = 13,
                             stationIndicator = 19, twoDigitTens = 20, twoDigitUnits = 21, stationLeft = 25,
                             stationMiddle = 26, stationRight = 27, stationMark = 28, mainField = 29;
// Sound slots.
inline constexpr std::size_t warningSound = 1, armedChime = 6, closingChime = 7;

// A run started as a host starts it (Load, SetVehicleSpec with 8 notches, Initialize 0), with the doors closed.
template <class Target>
Cab<Target> startedCab() {
    Cab<Target> cab = atstest::startedCab<Target>(serviceBrake);
    cab.doorsClose();
    return cab;
}

inline std::array<std::int32_t, 6> speedLamps(const Frame& f) {
    return {f.panel[0], f.panel[1], f.panel[2], f.panel[3], f.panel[4], f.panel[5]};
}

// The limit in force, seen from outside: a frame just below `limit` km/h keeps the driver's brake (released here),
// a frame at `limit` brakes. The second frame overspeeds, so the limit may move on from 117 to 111 afterwards.
template <class Target>
void expectLimit(Cab<Target>& cab, std::int32_t limit, std::int32_t time = 0, double location = 0.0) {
    const float at = static_cast<float>(limit);
    const float below = std::nextafter(at, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(cab.frame(below, time, location).handles.brake, 0) << "just below " << limit << " km/h";
    EXPECT_NE(cab.frame(at, time, location).handles.brake, 0) << "at " << limit << " km/h";
}

// Sets the limit with a timed speed check: a pair of type-0 beacons whose second one comes 0.5 s after the first,
// `limit` / 1.8 metres further on. Leaves the train at `location` + that distance, at time + 500 ms.
template <class Target>
void timedCheckTo(Cab<Target>& cab, std::int32_t limit, std::int32_t time, double location) {
    cab.frame(0.0f, time, location);
    cab.beacon(0, 0, 2000);
    cab.frame(0.0f, time + 500, location + limit / 1.8);
    cab.beacon(0, 0, 0);
}

}  // namespace vantel::test

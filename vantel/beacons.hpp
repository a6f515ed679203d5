// Track-side beacons: speed codes, timed speed checks and the station data of the next stop.
#pragma once

#include <cstdint>

#include "interface/ats_records.hpp"
#include "vantel/ats_state.hpp"

namespace vantel {

namespace beacon {
inline constexpr std::int32_t timedSpeedCheck = 0;
inline constexpr std::int32_t speedCode = 1;
inline constexpr std::int32_t nextStopLocation = 2;
inline constexpr std::int32_t stationCodes = 3;
inline constexpr std::int32_t twoDigitValue = 4;
inline constexpr std::int32_t doorDisplayCode = 5;
inline constexpr std::int32_t fourDigitNumber = 6;
inline constexpr std::int32_t stopPattern = 7;
}  // namespace beacon

// Acts on one beacon at once; the brake that follows from a new limit comes with the next frame. Types other than
// 0 to 7 are ignored, those outside 0 to 255 included.
void processBeacon(AtsState& state, const ATS_BEACONDATA& data) noexcept;

// Writes twoDigitValue into the two-digit display (panel slots 20 and 21).
void showTwoDigits(AtsState& state) noexcept;

// The limit of a tripped timed speed check: the speed in km/h at which `distance` metres are covered in 2 s,
// rounded to the nearest integer with halves to even. Beyond the int32 range it is held at the nearer bound; a
// distance that is no number gives 0, which holds the train.
std::int32_t timedCheckLimit(double distance) noexcept;

}  // namespace vantel

// The station-stop pattern: armed by a type-7 beacon, it warns (lamp and looped sound, never a brake) while the
// train is faster than the speed from which it can still stop at the stop location; the door events end it and
// write the station display.
#pragma once

#include "vantel/ats_state.hpp"

namespace vantel {

inline constexpr std::int32_t approachStepInterval = 125;  // ms
inline constexpr std::int32_t lastTimedApproachStep = 4;   // steps below this set a new due time

// Action of a type-7 beacon: arms (or re-arms) the pattern, rings the chime and takes the first approach step.
void armStopPattern(AtsState& state) noexcept;

// One step of the approach counter on panel slot 10.
void advanceApproachStep(AtsState& state) noexcept;

// Once per armed frame: the slowed-down display, then the pattern lamp and warning.
void checkStopPattern(AtsState& state) noexcept;

// The pattern speed in km/h, sqrt(20.16 d) + 2 for d = stopLocation - currentLocation >= 0. Behind the stop
// location (d < 0) the train has overrun it if the stop location lay ahead at arming (then 2 km/h, the pattern
// at the stop location itself); otherwise the stop location belongs to no stop of this approach and there is no
// pattern (+infinity, never exceeded).
float stopPatternSpeed(double distance, bool stopLocationAhead) noexcept;

// The station rules of DoorOpen and DoorClose, run after doorsClosed is set.
void openDoorsAtStation(AtsState& state) noexcept;
void closeDoorsAtStation(AtsState& state) noexcept;

}  // namespace vantel

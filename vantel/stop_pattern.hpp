// The station-stop pattern: armed by a type-7 beacon, it warns (lamp and looped sound, never a brake) while the
// train is faster than the speed from which it can still stop at the stop location; the door events end it and
// write the station display.
//
// Defined here, so that each entry point that runs these rules is compiled as one routine.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "interface/arithmetic.hpp"
#include "interface/set_if_changed.hpp"
#include "interface/slot_writes.hpp"
#include "interface/sound.hpp"
#include "vantel/ats_state.hpp"

namespace vantel {

inline constexpr std::int32_t approachStepInterval = 125;  // ms
inline constexpr std::int32_t lastTimedApproachStep = 4;   // steps below this set a new due time

// One step of the approach counter on panel slot 10.
inline void advanceApproachStep(AtsState& s) noexcept {
    s.panelState[panel::approachCounter] = s.approachStep;
    s.panelState[panel::stationMainField] = s.stationCodeMid;
    if (s.approachStep < lastTimedApproachStep) {
        s.approachStepDue = ats::saturatingAdd(s.currentTime, approachStepInterval);
    }
    // Only repeated type-7 beacons take the counter past 6; it stops at the int32 bound.
    if (s.approachStep < std::numeric_limits<std::int32_t>::max()) ++s.approachStep;
}

// Action of a type-7 beacon: arms (or re-arms) the pattern, rings the chime and takes the first approach step.
inline void armStopPattern(AtsState& s) noexcept {
    s.patternArmed = true;
    s.soundState[sound::patternArmedChime] = ats::SoundOnce;
    advanceApproachStep(s);
    s.halfArmingSpeed = s.currentSpeed / 2.0f;
    s.stopLocationAhead = s.stopLocation - s.currentLocation >= 0.0;
}

// The pattern speed in km/h, sqrt(20.16 d) + 2 for d = stopLocation - currentLocation >= 0. Behind the stop
// location (d < 0) the train has overrun it if the stop location lay ahead at arming (then 2 km/h, the pattern
// at the stop location itself); otherwise the stop location belongs to no stop of this approach and there is no
// pattern (+infinity, never exceeded).
inline float stopPatternSpeed(double distance, bool stopLocationAhead) noexcept {
    constexpr float overrunPattern = 2.0f;
    if (!(distance >= 0.0)) {
        return stopLocationAhead ? overrunPattern : std::numeric_limits<float>::infinity();
    }
    // In double precision, stored as a float; beyond the float range the pattern is +infinity.
    const double speed = std::sqrt(distance * 5.6) * std::sqrt(3.6) + 2.0;
    if (speed > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    return static_cast<float>(speed);
}

// Whether the shortcut of exceedsStopPattern (below) may decide: the distance's sign bit clear and 3 <= speed <= 10^6,
// tested as integers on their bits, with the constants in the instructions. The bits of floats from +0 up to
// +infinity rise with their values, and every negative float and every NaN lies outside the speed's range (a negative
// one has the sign bit, the highest, set; a NaN's bits lie above infinity's). A distance with its sign bit clear is
// +0 or more, or a NaN, which fails both comparisons of the shortcut and so goes to the pattern speed itself.
inline bool shortcutApplies(double distance, float speed) noexcept {
    constexpr std::uint32_t lowest = std::bit_cast<std::uint32_t>(3.0f);
    constexpr std::uint32_t highest = std::bit_cast<std::uint32_t>(1.0e6f);
    const std::uint32_t behind = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(distance) >> 63);
    const std::uint32_t outside = std::bit_cast<std::uint32_t>(speed) - lowest > highest - lowest ? 1u : 0u;
    return (behind | outside) == 0;
}

// Whether a train at `speed` is faster than the pattern: stopPatternSpeed(distance, stopLocationAhead) < speed,
// with the same answer for every distance and speed, but without the square root (a long wait at the end of the
// frame's longest chain of work) wherever the answer is plain from the squares. For 3 <= speed <= 10^6 and a
// distance d >= 0, let a = d * 20.16 and b = (speed - 2)^2, in double precision (speed - 2 exactly). The pattern
// speed is sqrt(a) + 2 but for rounding errors of a few parts in 10^16. If a < b (1 - 10^-5), the pattern lies below
// the speed by more than (speed - 2) 4.9 10^-6 >= speed 1.6 10^-6 (as speed - 2 >= speed / 3), far more than the
// 2^-23 = 1.2 10^-7 of the speed that its rounding to a float can take it up: exceeded. If a > b (1 + 10^-5) it lies
// above the speed, and rounding it to a float (or to +infinity beyond the float range) cannot bring it below:
// not exceeded. In between, and for every other speed and distance, the pattern speed itself decides, but at or
// below 2 km/h, which the pattern never is. The factors
// 1 -+ 10^-5 go with the distance (d * 20.16 / (1 -+ 10^-5) against b; their rounding, some parts in 10^16, is
// nothing beside them): the speed's side of each comparison is then one conversion, one subtraction and one
// product, the frame's longest chain, and the distance's side runs beside it.
inline bool exceedsStopPattern(double distance, bool stopLocationAhead, float speed) noexcept {
    constexpr double exceededBelow = 20.16 / (1.0 - 1.0e-5);
    constexpr double clearAbove = 20.16 / (1.0 + 1.0e-5);
    if (shortcutApplies(distance, speed)) [[likely]] {
        const double above = static_cast<double>(speed) - 2.0;
        const double speedSquare = above * above;
        const bool exceeded = distance * exceededBelow < speedSquare;
        if (exceeded || distance * clearAbove > speedSquare) [[likely]] return exceeded;
    }
    // The pattern is never below 2 km/h (behind the stop location it is 2 or +infinity): at or below 2 km/h, standing
    // at the station among them, or with no number for a speed, the train is not faster than it.
    if (!(speed > 2.0f)) return false;
    return stopPatternSpeed(distance, stopLocationAhead) < speed;
}

// Once per armed frame: the slowed-down display, then the pattern lamp and warning.
inline void checkStopPattern(AtsState& s) noexcept {
    if (s.currentSpeed < s.halfArmingSpeed) {
        ats::setIfChanged(s.panelState[panel::stationMainField], display::mainFieldStopping);
        if (s.equalGroupsSeen) ats::setIfChanged(s.panelState[panel::stationIndicator], display::indicatorEqualSlowed);
    }
    const bool exceeded = exceedsStopPattern(s.stopLocation - s.currentLocation, s.stopLocationAhead, s.currentSpeed);
    ats::setIfChanged(s.panelState[panel::patternExceeded], ats::asFlag(exceeded));
    ats::setIfChanged(s.soundState[sound::patternWarning], exceeded ? ats::SoundLoop : ats::SoundStop);
}

// The station rules of DoorOpen and DoorClose (neither reads doorsClosed). DoorOpen writes its neighbouring panel
// slots together, four or two in one store (a door opening sets many fields, and each store takes a turn at the
// store unit): slots 10 to 13, of which 12 is always dark (only ever written 0), and 25 to 28 or 25 and 26.
inline void openDoorsAtStation(AtsState& s) noexcept {
    static_assert(panel::doorDisplay == panel::approachCounter + 1 && panel::alwaysDark == panel::approachCounter + 2 &&
                  panel::patternExceeded == panel::approachCounter + 3);
    static_assert(panel::stationCodeMiddle == panel::stationCodeLeft + 1 &&
                  panel::stationCodeRight == panel::stationCodeLeft + 2 &&
                  panel::stationMark == panel::stationCodeLeft + 3);
    s.soundState[sound::patternWarning] = ats::SoundStop;
    s.soundState[sound::patternArmedChime] = ats::SoundStop;

    // The counter and the pattern lamp dark, the door display code shown.
    ats::writeSlotQuad(&s.panelState[panel::approachCounter], 0, s.doorDisplayCode, 0, 0);

    // An odd number puts the high code left and the low code right, an even one swaps them; when the middle and
    // low codes are equal, the low code's place shows the same-code mark and slot 28 tells odd from even.
    const bool sameCodes = s.stationCodeMid == s.stationCodeLow;
    const std::int32_t lowShown = sameCodes ? display::sameStationCode : s.stationCodeLow;
    const std::int32_t left = s.numberOdd ? s.stationCodeHigh : lowShown;
    const std::int32_t right = s.numberOdd ? lowShown : s.stationCodeHigh;
    std::int32_t* const codes = &s.panelState[panel::stationCodeLeft];
    if (sameCodes) {
        const std::int32_t mark = s.numberOdd ? display::markSameOdd : display::markSameEven;
        ats::writeSlotQuad(codes, left, s.stationCodeMid, right, mark);
    } else {
        ats::writeSlotPair(codes, left, s.stationCodeMid);
        s.panelState[panel::stationCodeRight] = right;
    }
    s.panelState[panel::stationMainField] = s.stationCodeMid;

    s.stopLocation = s.nextStopLocation;

    s.panelState[panel::stationIndicator] = ats::asFlag(s.equalGroupsSeen);

    // The pattern ends, its counter starts again.
    s.patternArmed = false;
    s.approachStep = 0;
    s.halfArmingSpeed = 0.0f;
}
inline void closeDoorsAtStation(AtsState& s) noexcept {
    s.panelState[panel::alwaysDark] = 0;
    s.panelState[panel::stationMainField] = display::mainFieldStopping;
    if (s.stationCodeHigh == 0) s.soundState[sound::doorClosingChime] = ats::SoundOnce;
}

}  // namespace vantel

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

// A sound slot set to play once: the next frame hands it to the host, then settles it (AtsCore::settleOneShotSounds).
inline void playOnce(AtsState& s, std::size_t slot) noexcept {
    s.soundState[slot] = ats::SoundOnce;
    s.oneShotPending = true;
}

// Action of a type-7 beacon: arms (or re-arms) the pattern, rings the chime and takes the first approach step.
inline void armStopPattern(AtsState& s) noexcept {
    s.patternArmed = true;
    playOnce(s, sound::patternArmedChime);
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

// Whether a train at `speed` is faster than the pattern: stopPatternSpeed(distance, stopLocationAhead) < speed,
// with the same answer for every distance and speed, but without the square root (a long wait at the end of the
// frame's longest chain of work) wherever the answer is plain from the squares.
//
// For a float s > 2 and the pattern P = sqrt(d 5.6) sqrt(3.6) + 2 in double precision (each step rounded), the float
// nearest P is below s exactly when P lies below the midpoint between s and the float before it. That midpoint lies
// between L = s (1 - 2^-24) and H = s (1 - 2^-25), whatever the gap below s: P < L is exceeded, P > H is not.
// Without its roundings P is W + 2 with W = sqrt(20.16 d); each of the rounded steps (the product 5.6 d, the root,
// the constant sqrt(3.6), its product, and 5.6 itself) takes W up or down by at most 2^-53 of it, and the last
// addition takes P by at most 2^-53 P, which is up to 2^-29 of L - 2 (at the least speed above 2, L - 2 is about
// 2^-23 and P about 2). So W^2 below (L - 2)^2 (1 - 10^-8) means P < L, and W^2 above (H - 2)^2 (1 + 10^-8) means
// P > H: 10^-8 is more than twice the 2^-28 (3.7 10^-9) that the addition's rounding takes from the squares, with
// the other roundings (some parts in 10^15) beside it. W^2 = 20.16 d, and the factors go with the distance's product.
// A product that comes out below the least normal double is still far below (L - 2)^2 >= 2^-46, and one beyond the
// double range (+infinity) belongs to a pattern beyond the float range.
//
// From 3 km/h up, both comparisons are made with the one square (s - 2)^2 (s - 2 exact in double precision), as the
// frame's shortest chain of work: H - 2 <= s - 2, and L - 2 = (s - 2) (1 - s 2^-24 / (s - 2)) with s / (s - 2) <= 3,
// so (L - 2)^2 >= (s - 2)^2 (1 - 3.6 10^-7); the exceeded side's factor takes 5 10^-7 for both. Between 2 and 3 km/h,
// where s / (s - 2) grows without bound, L - 2 and H - 2 are taken themselves (exact in double precision: a float
// times a 25-bit factor, less 2).
//
// Behind the stop location (d < 0 or -0) the product is negative: never above a square, always below one. So "not
// exceeded" needs no test of the distance's sign, and "exceeded" holds there exactly when the pattern is 2 km/h (the
// stop location ahead at arming, or d = -0, where the pattern is sqrt(-0) + 2); otherwise, and for a distance that
// is no number (which fails both comparisons), the pattern speed decides, without a square root behind the stop
// location.
//
// Only within some parts in 10^7 of the pattern (10^8 below 3 km/h), and for +infinity, does the pattern speed itself
// decide; at or below 2 km/h, which the pattern never is, the answer is "not exceeded". The speed's ranges are told
// apart on its bits, each by one integer comparison: the bits of floats from +0 up to +infinity rise with their
// values, a negative float has the sign bit (the highest) set, and a NaN's bits lie above infinity's, so that every
// negative speed and every NaN falls with those at or below 2 km/h. The comparison that gave the previous frame's
// answer (wasExceeded) comes first, so that a frame on either side of the pattern makes one.
inline bool exceedsStopPattern(double distance, bool stopLocationAhead, float speed, bool wasExceeded) noexcept {
    constexpr std::uint32_t afterTwo = std::bit_cast<std::uint32_t>(2.0f) + 1;
    constexpr std::uint32_t three = std::bit_cast<std::uint32_t>(3.0f);
    constexpr std::uint32_t largest = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
    constexpr std::uint32_t infinity = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    constexpr double clearAbove = 20.16 * (1.0 - 1.0e-8);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(speed);
    if (bits - three <= largest - three) [[likely]] {
        constexpr double exceededBelow = 20.16 * (1.0 + 5.0e-7);
        const double above = static_cast<double>(speed) - 2.0;
        const double speedSquare = above * above;
        if (!wasExceeded) [[likely]] {
            if (distance * clearAbove > speedSquare) [[likely]] return false;
            if (distance * exceededBelow < speedSquare && (stopLocationAhead || distance >= 0.0)) [[likely]] {
                return true;
            }
        } else {
            if (distance * exceededBelow < speedSquare && (stopLocationAhead || distance >= 0.0)) [[likely]] {
                return true;
            }
            if (distance * clearAbove > speedSquare) [[likely]] return false;
        }
    } else if (bits - afterTwo > infinity - afterTwo) {
        // The pattern is never below 2 km/h (behind the stop location it is 2 or +infinity): at or below 2 km/h,
        // standing at the station among them, or with no number for a speed, the train is not faster than it.
        return false;
    } else if (bits < three) {
        constexpr double exceededBelow = 20.16 * (1.0 + 1.0e-8);
        const double high = static_cast<double>(speed) * (1.0 - 0x1p-25) - 2.0;
        if (distance * clearAbove > high * high) return false;
        const double low = static_cast<double>(speed) * (1.0 - 0x1p-24) - 2.0;
        if (distance * exceededBelow < low * low && (stopLocationAhead || distance >= 0.0)) return true;
    }
    return stopPatternSpeed(distance, stopLocationAhead) < speed;
}

// Once per armed frame: the slowed-down display, then the pattern lamp and warning.
inline void checkStopPattern(AtsState& s) noexcept {
    if (s.currentSpeed < s.halfArmingSpeed) {
        ats::setIfChanged(s.panelState[panel::stationMainField], display::mainFieldStopping);
        if (s.equalGroupsSeen) ats::setIfChanged(s.panelState[panel::stationIndicator], display::indicatorEqualSlowed);
    }
    const bool exceeded = exceedsStopPattern(s.stopLocation - s.currentLocation, s.stopLocationAhead, s.currentSpeed,
                                             s.patternShown == PatternShown::exceeded);
    const PatternShown shown = exceeded ? PatternShown::exceeded : PatternShown::clear;
    if (s.patternShown != shown) [[unlikely]] {
        s.patternShown = shown;
        s.panelState[panel::patternExceeded] = ats::asFlag(exceeded);
        s.soundState[sound::patternWarning] = exceeded ? ats::SoundLoop : ats::SoundStop;
    }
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
    s.patternShown = PatternShown::unknown;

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
    if (s.stationCodeHigh == 0) playOnce(s, sound::doorClosingChime);
}

}  // namespace vantel

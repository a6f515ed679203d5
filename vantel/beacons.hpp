// Track-side beacons: speed codes, timed speed checks and the station data of the next stop.
//
// Defined here, so that SetBeaconData is compiled as one routine.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "interface/arithmetic.hpp"
#include "interface/ats_records.hpp"
#include "vantel/ats_state.hpp"
#include "vantel/stop_pattern.hpp"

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

// The parts of the beacon rules that only this header uses.
namespace beacon_rules {

// A speed code with value 0 selects the limit and its lamp by the signal aspect.
struct SpeedCode {
    std::int32_t limit;
    std::size_t lamp;
};
inline constexpr std::array<SpeedCode, 5> speedCodes{{
    {0, panel::speedCodeLamp0},
    {26, panel::speedCodeLamp26},
    {46, panel::speedCodeLamp46},
    {76, panel::speedCodeLamp76},
    {topLimit, panel::speedCodeLamp117},
}};

// Rounds to the nearest integer, halves to even, whatever rounding mode the host left set and without the run-time
// library (whose 32-bit rounding routines use the x87 unit). The caller keeps x within [-2^31 - 0.5, 2^31 - 0.5): its
// integer part then fits 32 bits, so the conversion is defined, truncates toward zero and is one SSE2 instruction,
// the fraction is exact, and the step to the neighbour never leaves the 32-bit range.
inline std::int32_t roundHalfToEven(double x) noexcept {
    const auto whole = static_cast<std::int32_t>(x);
    const double fraction = x - static_cast<double>(whole);  // same sign as x, |fraction| < 1
    const bool odd = (whole & 1) != 0;
    if (fraction > 0.5 || (fraction == 0.5 && odd)) return whole + 1;
    if (fraction < -0.5 || (fraction == -0.5 && odd)) return whole - 1;
    return whole;
}

}  // namespace beacon_rules

// The limit of a tripped timed speed check: the speed in km/h at which `distance` metres are covered in 2 s,
// rounded to the nearest integer with halves to even. Beyond the int32 range it is held at the nearer bound; a
// distance that is no number gives 0, which holds the train.
inline std::int32_t timedCheckLimit(double distance) noexcept {
    const double speed = distance * 3.6 / 2.0;
    if (std::isnan(speed)) return 0;
    if (speed >= 2147483647.5) return INT32_MAX;  // would round to 2^31
    if (speed < -2147483648.5) return INT32_MIN;
    return beacon_rules::roundHalfToEven(speed);
}

// Writes twoDigitValue into the two-digit display (panel slots 20 and 21).
inline void showTwoDigits(AtsState& s) noexcept {
    s.panelState[panel::twoDigitTens] = ats::truncatingDiv(s.twoDigitValue, 10);
    s.panelState[panel::twoDigitUnits] = ats::truncatingMod(s.twoDigitValue, 10);
    if (s.twoDigitValue == 0) {
        s.panelState[panel::twoDigitTens] = display::twoDigitZero;
        s.panelState[panel::twoDigitUnits] = display::twoDigitZero;
    } else if (s.twoDigitValue < 10) {
        s.panelState[panel::twoDigitTens] = display::twoDigitNoTens;
    }
}

namespace beacon_rules {

// Pairs are recognised by alternation: with no check pending the beacon starts one, otherwise it ends it.
inline void timedSpeedCheck(AtsState& s, const ATS_BEACONDATA& data) noexcept {
    if (data.signal != 0) return;
    if (s.timingDeadline == 0) {
        // Held at the bounds: a deadline beyond the clock's range trips rather than wrapping into the past.
        s.timingDeadline = ats::saturatingAdd(s.currentTime, data.value);
        s.timingStartLocation = s.currentLocation;
        return;
    }
    if (s.timingDeadline > s.currentTime) {
        s.speedLimit = timedCheckLimit(s.currentLocation - s.timingStartLocation);
    }
    s.timingDeadline = 0;
}

inline void speedCode(AtsState& s, const ATS_BEACONDATA& data) noexcept {
    if (s.restrictedRunning) return;
    if (data.value == 0) [[likely]] {
        std::fill(s.panelState.begin() + panel::firstSpeedLamp, s.panelState.begin() + panel::lastSpeedLamp + 1, 0);
        if (data.signal >= 0 && static_cast<std::size_t>(data.signal) < speedCodes.size()) [[likely]] {
            const SpeedCode& code = speedCodes[static_cast<std::size_t>(data.signal)];
            s.speedLimit = code.limit;
            s.panelState[code.lamp] = 1;
        }
        return;
    }
    if (data.signal == 0) {
        s.speedLimit = 0;
        s.panelState[panel::speedCodeLamp0] = 0;
    }
}

// HHMMLL: three two-digit groups.
inline void stationCodes(AtsState& s, std::int32_t value) noexcept {
    s.stationCodeHigh = ats::truncatingDiv(value, 10000);
    s.stationCodeMid = ats::truncatingDiv(ats::truncatingMod(value, 10000), 100);
    s.stationCodeLow = ats::truncatingMod(value, 100);
    if (s.stationCodeMid == s.stationCodeHigh && s.stationCodeMid == s.stationCodeLow) s.equalGroupsSeen = true;
}

inline void fourDigitNumber(AtsState& s, std::int32_t value) noexcept {
    s.panelState[panel::numberThousands] = ats::truncatingDiv(value, 1000);
    s.panelState[panel::numberHundreds] = ats::truncatingDiv(ats::truncatingMod(value, 1000), 100);
    s.panelState[panel::numberTens] = ats::truncatingDiv(ats::truncatingMod(value, 100), 10);
    s.panelState[panel::numberUnits] = ats::truncatingMod(value, 10);
    s.numberOdd = ats::truncatingMod(value, 10) % 2 != 0;
}

}  // namespace beacon_rules

// Acts on one beacon at once; the brake that follows from a new limit comes with the next frame. Types other than
// 0 to 7 are ignored, those outside 0 to 255 included.
inline void processBeacon(AtsState& s, const ATS_BEACONDATA& data) noexcept {
    // The speed code, at every signal, is the most frequent beacon by far: tested before the table of the others.
    if (data.type == beacon::speedCode) [[likely]] {
        beacon_rules::speedCode(s, data);
        return;
    }
    switch (data.type) {
        case beacon::timedSpeedCheck:
            beacon_rules::timedSpeedCheck(s, data);
            break;
        case beacon::speedCode:
            beacon_rules::speedCode(s, data);
            break;
        case beacon::nextStopLocation:
            s.nextStopLocation = static_cast<double>(data.value);
            break;
        case beacon::stationCodes:
            beacon_rules::stationCodes(s, data.value);
            break;
        case beacon::twoDigitValue:
            s.twoDigitValue = data.value;
            showTwoDigits(s);
            break;
        case beacon::doorDisplayCode:
            s.doorDisplayCode = data.value;
            break;
        case beacon::fourDigitNumber:
            beacon_rules::fourDigitNumber(s, data.value);
            break;
        case beacon::stopPattern:
            armStopPattern(s);
            break;
        default:  // 8 to 255, and every type outside 0 to 255
            break;
    }
}

}  // namespace vantel

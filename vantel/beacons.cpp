#include "vantel/beacons.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "interface/arithmetic.hpp"
#include "vantel/stop_pattern.hpp"

namespace vantel {
namespace {

using ats::truncatingDiv;
using ats::truncatingMod;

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
std::int32_t roundHalfToEven(double x) noexcept {
    const auto whole = static_cast<std::int32_t>(x);
    const double fraction = x - static_cast<double>(whole);  // same sign as x, |fraction| < 1
    const bool odd = (whole & 1) != 0;
    if (fraction > 0.5 || (fraction == 0.5 && odd)) return whole + 1;
    if (fraction < -0.5 || (fraction == -0.5 && odd)) return whole - 1;
    return whole;
}

// Pairs are recognised by alternation: with no check pending the beacon starts one, otherwise it ends it.
void timedSpeedCheck(AtsState& s, const ATS_BEACONDATA& data) noexcept {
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

void speedCode(AtsState& s, const ATS_BEACONDATA& data) noexcept {
    if (s.restrictedRunning) return;
    if (data.value == 0) {
        std::fill(s.panelState.begin() + panel::firstSpeedLamp, s.panelState.begin() + panel::lastSpeedLamp + 1, 0);
        if (data.signal >= 0 && static_cast<std::size_t>(data.signal) < speedCodes.size()) {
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
void stationCodes(AtsState& s, std::int32_t value) noexcept {
    s.stationCodeHigh = truncatingDiv(value, 10000);
    s.stationCodeMid = truncatingDiv(truncatingMod(value, 10000), 100);
    s.stationCodeLow = truncatingMod(value, 100);
    if (s.stationCodeMid == s.stationCodeHigh && s.stationCodeMid == s.stationCodeLow) s.equalGroupsSeen = true;
}

void fourDigitNumber(AtsState& s, std::int32_t value) noexcept {
    s.panelState[panel::numberThousands] = truncatingDiv(value, 1000);
    s.panelState[panel::numberHundreds] = truncatingDiv(truncatingMod(value, 1000), 100);
    s.panelState[panel::numberTens] = truncatingDiv(truncatingMod(value, 100), 10);
    s.panelState[panel::numberUnits] = truncatingMod(value, 10);
    s.numberOdd = truncatingMod(value, 10) % 2 != 0;
}

}  // namespace

std::int32_t timedCheckLimit(double distance) noexcept {
    const double speed = distance * 3.6 / 2.0;
    if (std::isnan(speed)) return 0;
    if (speed >= 2147483647.5) return INT32_MAX;  // would round to 2^31
    if (speed < -2147483648.5) return INT32_MIN;
    return roundHalfToEven(speed);
}

void showTwoDigits(AtsState& s) noexcept {
    s.panelState[panel::twoDigitTens] = truncatingDiv(s.twoDigitValue, 10);
    s.panelState[panel::twoDigitUnits] = truncatingMod(s.twoDigitValue, 10);
    if (s.twoDigitValue == 0) {
        s.panelState[panel::twoDigitTens] = display::twoDigitZero;
        s.panelState[panel::twoDigitUnits] = display::twoDigitZero;
    } else if (s.twoDigitValue < 10) {
        s.panelState[panel::twoDigitTens] = display::twoDigitNoTens;
    }
}

void processBeacon(AtsState& s, const ATS_BEACONDATA& data) noexcept {
    switch (data.type) {
        case beacon::timedSpeedCheck:
            timedSpeedCheck(s, data);
            break;
        case beacon::speedCode:
            speedCode(s, data);
            break;
        case beacon::nextStopLocation:
            s.nextStopLocation = static_cast<double>(data.value);
            break;
        case beacon::stationCodes:
            stationCodes(s, data.value);
            break;
        case beacon::twoDigitValue:
            s.twoDigitValue = data.value;
            showTwoDigits(s);
            break;
        case beacon::doorDisplayCode:
            s.doorDisplayCode = data.value;
            break;
        case beacon::fourDigitNumber:
            fourDigitNumber(s, data.value);
            break;
        case beacon::stopPattern:
            armStopPattern(s);
            break;
        default:  // 8 to 255, and every type outside 0 to 255
            break;
    }
}

}  // namespace vantel

#include "vantel/stop_pattern.hpp"

#include <cmath>
#include <limits>

#include "interface/arithmetic.hpp"
#include "interface/sound.hpp"

namespace vantel {

void armStopPattern(AtsState& s) noexcept {
    s.patternArmed = true;
    s.soundState[sound::patternArmedChime] = ats::SoundOnce;
    advanceApproachStep(s);
    s.halfArmingSpeed = s.currentSpeed / 2.0f;
    s.stopLocationAhead = s.stopLocation - s.currentLocation >= 0.0;
}

void advanceApproachStep(AtsState& s) noexcept {
    s.panelState[panel::approachCounter] = s.approachStep;
    s.panelState[panel::stationMainField] = s.stationCodeMid;
    if (s.approachStep < lastTimedApproachStep) {
        s.approachStepDue = ats::saturatingAdd(s.currentTime, approachStepInterval);
    }
    // Only repeated type-7 beacons take the counter past 6; it stops at the int32 bound.
    if (s.approachStep < std::numeric_limits<std::int32_t>::max()) ++s.approachStep;
}

float stopPatternSpeed(double distance, bool stopLocationAhead) noexcept {
    constexpr float overrunPattern = 2.0f;
    if (!(distance >= 0.0)) {
        return stopLocationAhead ? overrunPattern : std::numeric_limits<float>::infinity();
    }
    // In double precision, stored as a float; beyond the float range the pattern is +infinity.
    const double speed = std::sqrt(distance * 5.6) * std::sqrt(3.6) + 2.0;
    if (speed > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    return static_cast<float>(speed);
}

void checkStopPattern(AtsState& s) noexcept {
    if (s.currentSpeed < s.halfArmingSpeed) {
        s.panelState[panel::stationMainField] = display::mainFieldStopping;
        if (s.equalGroupsSeen) s.panelState[panel::stationIndicator] = display::indicatorEqualSlowed;
    }
    const float patternSpeed = stopPatternSpeed(s.stopLocation - s.currentLocation, s.stopLocationAhead);
    const bool exceeded = patternSpeed < s.currentSpeed;
    showSlot(s.panelState[panel::patternExceeded], ats::asFlag(exceeded));
    showSlot(s.soundState[sound::patternWarning], exceeded ? ats::SoundLoop : ats::SoundStop);
}

void openDoorsAtStation(AtsState& s) noexcept {
    s.soundState[sound::patternWarning] = ats::SoundStop;
    s.soundState[sound::patternArmedChime] = ats::SoundStop;

    s.panelState[panel::approachCounter] = 0;
    s.panelState[panel::patternExceeded] = 0;
    s.approachStep = 0;

    s.panelState[panel::doorDisplay] = s.doorDisplayCode;

    s.panelState[panel::stationCodeMiddle] = s.stationCodeMid;
    s.panelState[panel::stationMainField] = s.stationCodeMid;

    // An odd number puts the high code left and the low code right, an even one swaps them; when the middle and
    // low codes are equal, the low code's place shows the same-code mark and slot 28 tells odd from even.
    const bool sameCodes = s.stationCodeMid == s.stationCodeLow;
    const std::int32_t lowShown = sameCodes ? display::sameStationCode : s.stationCodeLow;
    s.panelState[panel::stationCodeLeft] = s.numberOdd ? s.stationCodeHigh : lowShown;
    s.panelState[panel::stationCodeRight] = s.numberOdd ? lowShown : s.stationCodeHigh;
    if (sameCodes) s.panelState[panel::stationMark] = s.numberOdd ? display::markSameOdd : display::markSameEven;

    s.stopLocation = s.nextStopLocation;

    s.panelState[panel::stationIndicator] = ats::asFlag(s.equalGroupsSeen);

    s.patternArmed = false;
    s.halfArmingSpeed = 0.0f;
}

void closeDoorsAtStation(AtsState& s) noexcept {
    s.panelState[panel::alwaysDark] = 0;
    s.panelState[panel::stationMainField] = display::mainFieldStopping;
    if (s.stationCodeHigh == 0) s.soundState[sound::doorClosingChime] = ats::SoundOnce;
}

}  // namespace vantel

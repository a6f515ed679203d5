// The Orsada ATS core of the standard and governor plug-ins; the variant is fixed at compile time.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "interface/arithmetic.hpp"
#include "interface/ats_records.hpp"
#include "interface/set_if_changed.hpp"
#include "interface/sound.hpp"
#include "orsada/beacon_check.hpp"
#include "orsada/common_core.hpp"
#include "orsada/vocabulary.hpp"

namespace orsada {

enum class Variant : std::uint8_t { Standard, Governor };

// Panel slots written in every frame: 0 to 9, these three besides the common ones (common_core.hpp). The sound
// slots are the common ones alone, 0 and 1.
namespace panel {
inline constexpr int overspeedBrake = 1;
inline constexpr int atsTripped = 2;
inline constexpr int notchSwitch = 7;
}  // namespace panel

// Start modes of Initialize; any other value starts like normalStart.
namespace startMode {
inline constexpr std::int32_t normalStart = 0;
inline constexpr std::int32_t emergencyStart = 1;
inline constexpr std::int32_t atsOffStart = 2;
}  // namespace startMode

inline constexpr std::int32_t governorBaseSpeed = 110;  // km/h, set by every Initialize
inline constexpr std::int32_t overspeedMargin = 7;      // overspeed brake from the governor speed + 7 = 117 km/h
inline constexpr float cutOffSetSpeed = 109.0f;         // |speed| truncated above 108 sets the power cut-off
inline constexpr float cutOffClearSpeed = 105.0f;       // |speed| truncated below 105 clears it
inline constexpr std::int32_t substitutedNotch = 5;     // with notchSwitch on, this notch ...
inline constexpr std::int32_t substituteNotch = 8;      // ... is returned as this one (governor variant)

// The speed from which the overspeed brake acts, the governor speed + 7, as the float a frame's speed is compared
// with. Exact for every governor speed a core holds (0 at load, 110 from Initialize on), so the comparison in single
// precision gives the answer of the exact one.
constexpr float overspeedSpeedOf(std::int32_t governorSpeed) noexcept {
    return static_cast<float>(ats::wrappingAdd(governorSpeed, overspeedMargin));
}
static_assert(static_cast<std::int32_t>(overspeedSpeedOf(0)) == overspeedMargin &&
              static_cast<std::int32_t>(overspeedSpeedOf(governorBaseSpeed)) == governorBaseSpeed + overspeedMargin);

// The bits of |speed| as an unsigned number: from +0 up to +infinity they rise with the value, and every NaN lies
// above infinity's.
constexpr std::uint32_t magnitudeBits(float speed) noexcept {
    return std::bit_cast<std::uint32_t>(speed) & 0x7fff'ffffu;
}
inline constexpr std::uint32_t aboveInfinityBits = magnitudeBits(std::numeric_limits<float>::infinity()) + 1;

template <Variant variant>
struct OrsadaCore : CommonCore {
    static constexpr bool governor = variant == Variant::Governor;

    // The state record: the fields of CommonCore and these. Zero at load (but overspeedSpeed); see initialize() for
    // what a run resets. movingIndicator and notchSwitch lie side by side as panel slots 6 and 7 do.
    std::int32_t movingIndicator = 0;
    std::int32_t notchSwitch = 0;
    // Governor variant only; the standard variant never changes them, so overspeedBrake and powerCutOff read false.
    // The speed from which the overspeed brake acts, the governor speed + 7, is kept as the float that a frame's
    // speed is compared with (overspeedSpeedOf): the frame makes no conversion.
    float overspeedSpeed = overspeedSpeedOf(0);
    bool overspeedBrake = false;
    bool powerCutOff = false;
    // The |speeds| at which a frame's rules would leave both flags as they are (settleSteadyRange), as the bits of
    // |speed| from steadyFrom, steadySpan long: a frame in the range makes one comparison and neither rule. A span
    // of 0 sends the next frame to the rules, which settle the range again: at load, and set by the calls between
    // frames that would leave the range too wide (the ATS switch, and Initialize when it clears a latched cut-off).
    std::uint32_t steadyFrom = 0;
    std::uint32_t steadySpan = 0;

    void initialize(std::int32_t mode) noexcept {
        currentSpeed = 0.0f;
        notchSwitch = 0;
        if constexpr (governor) {
            ats::setIfChanged(overspeedSpeed, overspeedSpeedOf(governorBaseSpeed));  // changes at the first run only
            // The cut-off clears. Only a steady range kept for it latched would now hold it clear above 109 km/h:
            // every other range the record can hold lies within the one the rules give after Initialize (below
            // 109 km/h, both off), or is empty.
            if (powerCutOff) {
                powerCutOff = false;
                steadySpan = 0;
            }
        }
        deadmanHeld = 0;
        deadmanAlarm = 0;
        switch (mode) {
            case startMode::emergencyStart:
                atsOn = true;
                driverBrake = emergencyNotch;
                break;
            case startMode::atsOffStart:
                atsOn = false;
                driverBrake = emergencyNotch;
                break;
            default:
                atsOn = true;
                driverBrake = governor ? brakeNotches : ats::truncatingDiv(brakeNotches, 2);
                break;
        }
    }

    ATS_HANDLES elapse(const ATS_VEHICLESTATE& state, std::int32_t* panelSlots, std::int32_t* soundSlots) noexcept {
        const float speed = state.speed;
        currentSpeed = speed;
        applyDeadmanTrip();
        ats::setIfChanged(movingIndicator, ats::asFlag(doorsClosed && speed > movingThreshold));
        if constexpr (governor) {
            // The overspeed brake and the power cut-off: the rules run only in a frame whose |speed| has left the
            // range in which they would change neither (a NaN speed lies in none).
            if (magnitudeBits(speed) - steadyFrom >= steadySpan) [[unlikely]] {
                applyOverspeedBrake(speed);
                applyPowerCutOff(speed);
                settleSteadyRange();
            }
        }
        ATS_HANDLES handles{};
        handles.brake = selectBrake();
        handles.power = selectPower();
        handles.reverser = driverReverser;
        handles.constantSpeed = 0;
        writePanel(panelSlots);
        writeCommonSound(soundSlots);
        return handles;
    }

    // The grip gates the power and reverser at the moment they move; a move with the grip released stores 0.
    void setPower(std::int32_t notch) noexcept { driverPower = deadmanHeld ? notch : 0; }
    void setReverser(std::int32_t position) noexcept { driverReverser = deadmanHeld ? position : 0; }

    void keyDown(std::int32_t k) noexcept {
        // The grip, the key pressed most often, is tested before the table of the others.
        if (k == key::deadmanGrip) {
            deadmanHeld = 1;
            if constexpr (!governor) atsTripped = false;
            return;
        }
        switch (k) {
            case key::tripReset:
                if constexpr (!governor) atsTripped = false;
                break;
            case key::bellStop:
                if constexpr (!governor) atsTripped = false;
                if (!deadmanAlarm) bellSound = ats::SoundStop;
                break;
            case key::reset:
                if constexpr (governor) {
                    if (currentSpeed == 0.0f && driverBrake == emergencyNotch) {
                        deadmanAlarm = 0;
                        atsTripped = false;
                    }
                } else {
                    atsTripped = false;
                    if (deadmanHeld) deadmanAlarm = 0;
                }
                break;
            case key::atsSwitchOn:
            case key::atsSwitchOff:
                if (driverBrake == emergencyNotch) {
                    atsOn = k == key::atsSwitchOn;
                    if constexpr (governor) steadySpan = 0;
                    bellSound = ats::SoundLoop;
                }
                break;
            case key::notchSwitchOn:
                notchSwitch = 1;
                break;
            case key::notchSwitchOff:
                notchSwitch = 0;
                break;
            default:
                break;
        }
    }

    void setBeaconData(const ATS_BEACONDATA& beacon) noexcept {
        checkBeaconOn(*this, beacon, ArithmeticMode::ExactSquare);
    }

private:
    // Evaluated in every frame: while the condition lasts it sets the alarm, the trip and the bell again.
    void applyDeadmanTrip() noexcept {
        if (atsOn && doorsClosed && !deadmanHeld && (driverPower != 0 || driverReverser != 0)) [[unlikely]] {
            deadmanAlarm = 1;
            atsTripped = true;
            bellSound = ats::SoundLoop;
        }
    }

    // No latch: follows the signed speed frame by frame, so it never acts while running backwards.
    void applyOverspeedBrake(float speed) noexcept {
        const bool over = speed >= overspeedSpeed;
        ats::setIfChanged(overspeedBrake, static_cast<bool>(atsOn & over));  // both in every frame: no branch
    }

    // A latch on the speed truncated toward zero: set when |t| > 108, cleared when |t| < 105. Comparing |speed|
    // with 109 and 105 gives the same answer for every finite speed and for infinities, needs no float-to-int
    // conversion (undefined for NaN and huge values), and leaves the latch alone for a NaN speed (neither
    // comparison holds). Below 105, the common case, is tested first.
    void applyPowerCutOff(float speed) noexcept {
        const float magnitude = std::fabs(speed);
        if (magnitude < cutOffClearSpeed) [[likely]] {
            ats::setIfChanged(powerCutOff, false);
        } else if (magnitude >= cutOffSetSpeed) {
            ats::setIfChanged(powerCutOff, true);
        }
    }

    // The |speeds| at which the rules leave both flags as they are now. Running backwards the overspeed brake never
    // acts (the overspeed speed is 7 or 117 km/h), so each range holds for either sign of the speed:
    // - the overspeed brake on: none, since backwards at the same |speed| it is off;
    // - both off: below 109 km/h, where the cut-off does not set, and below the overspeed speed with the ATS on;
    // - only the cut-off on: from 105 km/h, where it does not clear, up to the overspeed speed with the ATS on, or
    //   up to +infinity with it off.
    void settleSteadyRange() noexcept {
        constexpr std::uint32_t clearBits = magnitudeBits(cutOffClearSpeed);
        constexpr std::uint32_t setBits = magnitudeBits(cutOffSetSpeed);
        const std::uint32_t brakeBits = magnitudeBits(overspeedSpeed);
        std::uint32_t from = 0;
        std::uint32_t below = 0;  // none while the overspeed brake is on
        if (!overspeedBrake && !powerCutOff) {
            below = atsOn && brakeBits < setBits ? brakeBits : setBits;
        } else if (!overspeedBrake) {
            from = clearBits;
            below = atsOn ? brakeBits : aboveInfinityBits;
        }
        steadyFrom = from;
        steadySpan = below > from ? below - from : 0;
    }

    std::int32_t selectBrake() const noexcept {
        if (atsTripped || !atsOn) [[unlikely]] return emergencyNotch;
        if (overspeedBrake) [[unlikely]] return brakeNotches;
        return driverBrake;
    }

    std::int32_t selectPower() const noexcept {
        std::int32_t power = driverPower;
        if (!doorsClosed || powerCutOff) [[unlikely]] power = 0;
        // The substitution comes after the gating and overrides it.
        if constexpr (governor) {
            if (notchSwitch == 1 && driverPower == substitutedNotch) [[unlikely]] power = substituteNotch;
        }
        return power;
    }

    void writePanel(std::int32_t* slots) const noexcept {
        static_assert(panel::overspeedBrake == 1 && panel::atsTripped == 2 &&
                      panel::notchSwitch == panel::movingIndicator + 1);
        writeCommonPanel(slots, ats::asFlag(overspeedBrake), ats::asFlag(atsTripped));
        ats::writeSlotPair(slots + panel::movingIndicator, movingIndicator, notchSwitch);  // slot 7: panel::notchSwitch
    }
};

using StandardCore = OrsadaCore<Variant::Standard>;
using GovernorCore = OrsadaCore<Variant::Governor>;

}  // namespace orsada

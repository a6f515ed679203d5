// The first-generation Orsada ATS core, the whole logic of orsadafirst.
//
// A core of its own beside OrsadaCore (orsada_core.hpp): it shares the host records, the entry-point layer, the
// beacon check and CommonCore (common_core.hpp: the common state fields, the rules that are the same to the letter
// and the common slots), and nothing else. Where the two look alike beyond that they still differ in detail (what
// the deadman trip demands, how the grip gates the handles, which keys ring which bell), so each reads on its own.
//
// In short: every run starts with the ATS off and the brake handle taken to be at emergency, whatever the start mode;
// handles are stored as they come; the deadman trip latches a full service brake of its own (deadmanBrake) whether
// the ATS is on or off, and the driver acknowledges its alarm with the brake handle at full service; power is cut
// while the driver's brake handle is applied; a pair of sounds follows the moving indicator and one sound follows
// the power handle; beacon checks run in single precision.
#pragma once

#include <cstdint>

#include "interface/arithmetic.hpp"
#include "interface/ats_records.hpp"
#include "interface/set_if_changed.hpp"
#include "interface/sound.hpp"
#include "orsada/beacon_check.hpp"
#include "orsada/common_core.hpp"
#include "orsada/vocabulary.hpp"

namespace orsada::first {

// Panel slots written in every frame: 0 to 6, 8 and 9, these two besides the common ones (common_core.hpp). Slot 7
// is never written.
namespace panel {
inline constexpr int deadmanBrake = 1;
inline constexpr int braking = 2;  // atsTripped or deadmanBrake
}  // namespace panel

// Sound slots written in every frame: 0 to 3 and 9, these three besides the common ones. Slots 4 to 8 are never
// written.
namespace sound {
inline constexpr int movingOn = 2;
inline constexpr int movingOff = 3;
inline constexpr int power = 9;
}  // namespace sound

}  // namespace orsada::first

namespace orsada {

struct FirstCore : CommonCore {
    // The state record: the fields of CommonCore and these. Zero at load (every sound command therefore SoundLoop);
    // see initialize() for what a run resets. Fields not reset there carry over from the previous run: a beacon trip,
    // a deadman brake, the door state and the handle positions survive a restart.
    // The three sounds first, so that they lie next to CommonCore's bell: Initialize stops the four as two 64-bit
    // stores.
    std::int32_t movingOnSound = ats::SoundLoop;
    std::int32_t movingOffSound = ats::SoundLoop;
    std::int32_t powerSound = ats::SoundLoop;
    std::int32_t movingIndicator = 0;
    bool deadmanBrake = false;

    // Every start mode gives the same start: ATS off, all four sounds stopped, the brake handle taken to be at
    // emergency until the host reports it, so key 5 is accepted straight away.
    void initialize(std::int32_t /*mode*/) noexcept {
        currentSpeed = 0.0f;
        powerSound = ats::SoundStop;
        bellSound = ats::SoundStop;
        movingOnSound = ats::SoundStop;
        movingOffSound = ats::SoundStop;
        atsOn = false;
        deadmanHeld = 0;
        deadmanAlarm = 0;
        driverBrake = emergencyNotch;
    }

    ATS_HANDLES elapse(const ATS_VEHICLESTATE& state, std::int32_t* panelSlots, std::int32_t* soundSlots) noexcept {
        const float speed = state.speed;
        currentSpeed = speed;
        applyDeadmanTrip();
        updateMovingIndicator(speed);
        acknowledgeDeadmanAlarm();
        ATS_HANDLES handles{};
        handles.brake = selectBrake();
        handles.power = selectPower();
        handles.reverser = driverReverser;
        handles.constantSpeed = 0;
        writePanel(panelSlots);
        writeSound(soundSlots);
        return handles;
    }

    // The power sound is judged on the notch stored so far, and only with the doors closed and a direction set:
    // leaving notch 0 (or a move to 0 from 0) plays it once, returning to 0 stops it, moves between running notches
    // leave it.
    void setPower(std::int32_t notch) noexcept {
        if (doorsClosed && driverReverser != 0) {
            if (driverPower == 0) {
                powerSound = ats::SoundOnce;
            } else if (notch == 0) {
                powerSound = ats::SoundStop;
            }
        }
        driverPower = notch;
    }

    // No handle is gated by the grip; the grip matters only to the deadman trip.
    void setReverser(std::int32_t position) noexcept { driverReverser = position; }

    void keyDown(std::int32_t k) noexcept {
        // The grip, the key pressed most often, is tested before the table of the others.
        if (k == key::deadmanGrip) {
            deadmanHeld = 1;
            return;
        }
        switch (k) {
            case key::bellStop:
                if (!deadmanAlarm) bellSound = ats::SoundStop;
                break;
            case key::reset:
                // Exact standstill (either sign of zero; a NaN is not standstill) with the handle at emergency.
                if (currentSpeed == 0.0f && driverBrake == emergencyNotch) {
                    deadmanAlarm = 0;
                    deadmanBrake = false;
                    atsTripped = false;
                }
                break;
            case key::atsSwitchOn:
                if (driverBrake == emergencyNotch) {
                    atsOn = true;
                    bellSound = ats::SoundOnce;
                }
                break;
            case key::atsSwitchOff:
                if (driverBrake == emergencyNotch) {
                    atsOn = false;
                    bellSound = ats::SoundStop;
                }
                break;
            default:
                break;
        }
    }

    // The shared beacon check in single precision; it acts whether or not the ATS is on.
    void setBeaconData(const ATS_BEACONDATA& beacon) noexcept {
        checkBeaconOn(*this, beacon, ArithmeticMode::SinglePrecision);
    }

private:
    // Evaluated in every frame, whatever the ATS switch: while the condition lasts it latches again.
    void applyDeadmanTrip() noexcept {
        // The grip first: held, as in most frames, it decides alone.
        if (!deadmanHeld && doorsClosed && (driverPower != 0 || driverReverser != 0)) [[unlikely]] {
            bellSound = ats::SoundLoop;
            deadmanAlarm = 1;
            deadmanBrake = true;
        }
    }

    // Each sound of the pair is set by its own side and keeps its command while the other side holds.
    void updateMovingIndicator(float speed) noexcept {
        if (doorsClosed && speed > movingThreshold) {
            ats::setIfChanged(movingIndicator, 1);
            ats::setIfChanged(movingOnSound, ats::SoundOnce);
        } else {
            ats::setIfChanged(movingIndicator, 0);
            ats::setIfChanged(movingOffSound, ats::SoundOnce);
        }
    }

    // The full service position silences the alarm (also one that this frame has just latched); the deadman brake
    // stays until key 4.
    void acknowledgeDeadmanAlarm() noexcept {
        if (deadmanAlarm && driverBrake == brakeNotches) [[unlikely]] {
            bellSound = ats::SoundStop;
            deadmanAlarm = 0;
        }
    }

    std::int32_t selectBrake() const noexcept {
        if (atsTripped || !atsOn) [[unlikely]] return emergencyNotch;
        if (deadmanBrake) [[unlikely]] return brakeNotches;
        return driverBrake;
    }

    // Gated by the doors and by the driver's own brake handle, not by the brake this frame returns.
    std::int32_t selectPower() const noexcept { return (doorsClosed && driverBrake == 0) ? driverPower : 0; }

    void writePanel(std::int32_t* slots) const noexcept {
        static_assert(first::panel::deadmanBrake == 1 && first::panel::braking == 2);
        writeCommonPanel(slots, ats::asFlag(deadmanBrake), ats::asFlag(atsTripped || deadmanBrake));
        slots[panel::movingIndicator] = movingIndicator;  // slot 7 is never written
    }

    void writeSound(std::int32_t* slots) const noexcept {
        static_assert(first::sound::movingOff == first::sound::movingOn + 1);
        writeCommonSound(slots);
        ats::writeSlotPair(slots + first::sound::movingOn, movingOnSound, movingOffSound);  // slots 2 and 3
        slots[first::sound::power] = powerSound;
    }
};

}  // namespace orsada

// What the Orsada cores have in common: the state fields both keep and the rules that are the same to the letter in
// both (the vehicle specification, the brake handle, the grip's release, the door events, and the panel and sound
// slots that mean the same in both). Keys, the deadman trip, the power gating and the brake a frame returns differ
// in detail and stay with each core.
#pragma once

#include <cstdint>

#include "interface/arithmetic.hpp"
#include "interface/ats_records.hpp"
#include "interface/entry_points.hpp"
#include "interface/sound.hpp"
#include "orsada/vocabulary.hpp"

namespace orsada {

// Panel slots that every Orsada core writes in every frame with the same meaning; each core adds its own.
namespace panel {
inline constexpr int atsOn = 0;
inline constexpr int alwaysLit = 3;
inline constexpr int deadmanHeld = 4;
inline constexpr int deadmanAlarm = 5;
inline constexpr int movingIndicator = 6;
inline constexpr int atsOff = 8;
inline constexpr int alwaysDark = 9;
}  // namespace panel

// Sound slots that every Orsada core writes in every frame; each core adds its own.
namespace sound {
inline constexpr int bell = 0;
inline constexpr int alwaysLooping = 1;
}  // namespace sound

// The base of each core's state record: a plain aggregate, zero at load, so that the core that derives from it
// stays one record that `Core{}` loads whole.
struct CommonCore : ats::IgnoredCalls {
    std::int32_t brakeNotches = 0;
    std::int32_t emergencyNotch = 0;
    std::int32_t cars = 0;
    float currentSpeed = 0.0f;
    bool atsOn = false;
    bool deadmanHeld = false;
    bool deadmanAlarm = false;
    bool atsTripped = false;
    bool doorsClosed = false;
    std::int32_t driverPower = 0;
    std::int32_t driverReverser = 0;
    std::int32_t driverBrake = 0;
    std::int32_t movingIndicator = 0;
    std::int32_t bellSound = ats::SoundLoop;  // 0 at load, which is SoundLoop

    void setVehicleSpec(const ATS_VEHICLESPEC& spec) noexcept {
        brakeNotches = spec.brakeNotches;
        emergencyNotch = ats::emergencyNotchOf(spec.brakeNotches);
        cars = spec.cars;
    }

    // Stored as it comes; the brake a frame returns is each core's own choice.
    void setBrake(std::int32_t notch) noexcept { driverBrake = notch; }

    void keyUp(std::int32_t k) noexcept {
        if (k == key::deadmanGrip) deadmanHeld = false;
    }

    void doorOpen() noexcept { doorsClosed = false; }
    void doorClose() noexcept { doorsClosed = true; }

protected:
    void writeCommonPanel(std::int32_t* slots) const noexcept {
        slots[panel::atsOn] = ats::asFlag(atsOn);
        slots[panel::alwaysLit] = 1;
        slots[panel::deadmanHeld] = ats::asFlag(deadmanHeld);
        slots[panel::deadmanAlarm] = ats::asFlag(deadmanAlarm);
        slots[panel::movingIndicator] = movingIndicator;
        slots[panel::atsOff] = ats::asFlag(!atsOn);
        slots[panel::alwaysDark] = 0;
    }

    void writeCommonSound(std::int32_t* slots) const noexcept {
        slots[sound::bell] = bellSound;
        slots[sound::alwaysLooping] = ats::SoundLoop;
    }
};

}  // namespace orsada

// The core of Ats: one speed limit, supervised in every frame with the full service or the emergency brake, the
// handles the driver sets, the plug-in keys and the door events. Beacons go to the beacon processing, the
// station-stop pattern is stepped and checked from the frame.
//
// Defined here, so that each entry point is compiled as one routine with the core's rules in it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "interface/arithmetic.hpp"
#include "interface/set_if_changed.hpp"
#include "interface/ats_records.hpp"
#include "interface/entry_points.hpp"
#include "interface/sound.hpp"
#include "vantel/ats_state.hpp"
#include "vantel/beacons.hpp"
#include "vantel/stop_pattern.hpp"

namespace vantel {

inline constexpr std::int32_t topLimitHysteresis = 111;        // km/h, the top limit while braking from it
inline constexpr std::int32_t emergencyBelowLimit = 26;        // limits below this brake with the emergency brake
inline constexpr std::int32_t restrictedLimit = 16;            // km/h, key 4
inline constexpr std::int32_t restrictedDuration = 30000;      // ms
inline constexpr std::int32_t lastCountedApproachStep = 6;     // frames step the counter while it is below this

// Panel slots 1 to 32 dark, as Load sets them.
inline constexpr std::array<std::int32_t, panel::count - 1> darkPanelAfterSlot0{};

// Every sound slot stopped, as Initialize sets them.
inline constexpr std::array<std::int32_t, sound::count> allSoundsStopped = [] {
    std::array<std::int32_t, sound::count> slots{};
    slots.fill(ats::SoundStop);
    return slots;
}();

struct AtsCore : AtsState, ats::IgnoredCalls {
    void load() noexcept;
    void setVehicleSpec(const ATS_VEHICLESPEC& spec) noexcept;
    void initialize(std::int32_t mode) noexcept;
    ATS_HANDLES elapse(const ATS_VEHICLESTATE& vehicle, std::int32_t* panelOut, std::int32_t* soundOut) noexcept;
    void setPower(std::int32_t notch) noexcept;
    void setBrake(std::int32_t notch) noexcept;
    void setReverser(std::int32_t position) noexcept;
    void keyDown(std::int32_t key) noexcept;
    void doorOpen() noexcept;
    void doorClose() noexcept;
    void setBeaconData(const ATS_BEACONDATA& beacon) noexcept;

private:
    // The steps of a frame, in their order.
    void storeVehicleState(const ATS_VEHICLESTATE& vehicle) noexcept;
    void superviseSpeed() noexcept;
    std::int32_t selectBrake() const noexcept;
    void showEmergencyBrake(std::int32_t brakeOutput) noexcept;
    std::int32_t gateReverser() const noexcept;
    void endRestrictedRunningWhenDue() noexcept;
    void stepApproachCounterWhenDue() noexcept;
    void showAtsBrake() noexcept;
    void checkPatternWhenArmed() noexcept;
    void copySlots(std::int32_t* panelOut, std::int32_t* soundOut) const noexcept;
    void settleOneShotSounds() noexcept;

    void startRestrictedRunning() noexcept;
};

inline void AtsCore::load() noexcept {
    // A block copy of fixed size, which the compiler writes with a few vector moves; a fill or a memset here
    // becomes a string instruction with a long start-up.
    std::memcpy(panelState.data() + 1, darkPanelAfterSlot0.data(), sizeof darkPanelAfterSlot0);
    patternShown = PatternShown::unknown;
}

inline void AtsCore::setVehicleSpec(const ATS_VEHICLESPEC& spec) noexcept {
    emergencyNotch = ats::emergencyNotchOf(spec.brakeNotches);
}

inline void AtsCore::initialize(std::int32_t /*mode: every start mode acts alike*/) noexcept {
    timingDeadline = 0;
    timingStartLocation = 0.0;
    overspeed = false;
    currentLocation = 0.0;

    soundState = allSoundsStopped;  // a block copy of fixed size; fill() became a loop of 33 stores
    patternShown = PatternShown::unknown;

    speedLimit = topLimit;
    panelState[panel::speedCodeLamp117] = 1;

    restrictedRunning = false;
    notchFiveOn = false;

    approachStep = 0;
    approachStepDue = 0;
    panelState[panel::approachCounter] = 0;
    panelState[panel::alwaysDark] = 0;

    twoDigitValue = 0;
    showTwoDigits(*this);

    panelState[panel::stationMark] = display::markAtStart;
    panelState[panel::stationMainField] = display::mainFieldAtStart;

    equalGroupsSeen = false;
    patternArmed = false;
    halfArmingSpeed = 0.0f;
}

inline ATS_HANDLES AtsCore::elapse(const ATS_VEHICLESTATE& vehicle, std::int32_t* panelOut,
                            std::int32_t* soundOut) noexcept {
    storeVehicleState(vehicle);
    superviseSpeed();
    const std::int32_t brakeOutput = selectBrake();
    showEmergencyBrake(brakeOutput);
    const std::int32_t reverserOutput = gateReverser();
    endRestrictedRunningWhenDue();
    stepApproachCounterWhenDue();
    showAtsBrake();
    checkPatternWhenArmed();
    copySlots(panelOut, soundOut);
    settleOneShotSounds();

    ATS_HANDLES handles{};
    handles.brake = brakeOutput;
    handles.power = driverPower;
    handles.reverser = reverserOutput;
    handles.constantSpeed = 0;  // no constant-speed command; 0 is a value every host accepts
    return handles;
}

inline void AtsCore::storeVehicleState(const ATS_VEHICLESTATE& vehicle) noexcept {
    currentTime = vehicle.time;
    currentLocation = vehicle.location;
    currentSpeed = vehicle.speed;
}

// The limit is compared exactly (every int32 is exact as a double, and so is every float). A speed that is no
// number fails "limit > speed" and brakes.
inline void AtsCore::superviseSpeed() noexcept {
    if (static_cast<double>(speedLimit) > static_cast<double>(currentSpeed)) {
        if (speedLimit == topLimitHysteresis) speedLimit = topLimit;
        ats::setIfChanged(overspeed, false);
    } else {
        if (speedLimit == topLimit) speedLimit = topLimitHysteresis;
        ats::setIfChanged(overspeed, true);
    }
}

// The ATS brake replaces the driver's outright, also when the driver's handle is higher.
inline std::int32_t AtsCore::selectBrake() const noexcept {
    if (!overspeed) return driverBrake;
    if (speedLimit < emergencyBelowLimit) return emergencyNotch;
    return ats::wrappingSub(emergencyNotch, 1);
}

inline void AtsCore::showEmergencyBrake(std::int32_t brakeOutput) noexcept {
    ats::setIfChanged(panelState[panel::emergencyBrake], ats::asFlag(brakeOutput == emergencyNotch));
}

// Door interlock: neutral while the doors are open.
inline std::int32_t AtsCore::gateReverser() const noexcept { return doorsClosed ? driverReverser : 0; }

inline void AtsCore::endRestrictedRunningWhenDue() noexcept {
    if (restrictedRunning && restrictedUntil < currentTime) restrictedRunning = false;
}

inline void AtsCore::stepApproachCounterWhenDue() noexcept {
    if (approachStepDue < currentTime && patternArmed && approachStep < lastCountedApproachStep) {
        advanceApproachStep(*this);
    }
}

inline void AtsCore::showAtsBrake() noexcept {
    ats::setIfChanged(panelState[panel::atsBrake], ats::asFlag(overspeed));
}

inline void AtsCore::checkPatternWhenArmed() noexcept {
    if (patternArmed) checkStopPattern(*this);
}

inline void AtsCore::copySlots(std::int32_t* panelOut, std::int32_t* soundOut) const noexcept {
    std::memcpy(panelOut, panelState.data(), sizeof panelState);
    std::memcpy(soundOut, soundState.data(), sizeof soundState);
}

// A one-shot sound reaches the host in exactly one frame; from then on the slot leaves the sound playing. Only the
// frame after a call that set one has any to settle.
inline void AtsCore::settleOneShotSounds() noexcept {
    if (!oneShotPending) [[likely]] return;
    oneShotPending = false;
    for (const std::size_t slot : {sound::patternArmedChime, sound::doorClosingChime}) {
        if (soundState[slot] == ats::SoundOnce) soundState[slot] = ats::SoundContinue;
    }
}

// With the cab switch off notch 5 is held at 4; with it on notch 4 is raised to 5. The switch acts only when the
// handle moves.
inline void AtsCore::setPower(std::int32_t notch) noexcept {
    driverPower = notch;
    if (notchFiveOn && driverPower == 4) driverPower = 5;
    if (!notchFiveOn && driverPower == 5) driverPower = 4;
}

inline void AtsCore::setBrake(std::int32_t notch) noexcept { driverBrake = notch; }

inline void AtsCore::setReverser(std::int32_t position) noexcept { driverReverser = position; }

inline void AtsCore::keyDown(std::int32_t key) noexcept {
    switch (key) {
        case key::panelToggle:
            // The slot holds 0 or 1 (Load writes 0, only this flips it): one exclusive or flips it in place.
            panelState[panel::keyZeroToggle] ^= 1;
            break;
        case key::restrictedRunning:
            restrictedRunning = true;
            startRestrictedRunning();
            break;
        case key::notchFiveSwitch:
            if (driverPower < 1) notchFiveOn = !notchFiveOn;
            break;
        default:
            break;
    }
}

// At any speed and any time, also while already restricted: the 30 seconds start again.
inline void AtsCore::startRestrictedRunning() noexcept {
    speedLimit = restrictedLimit;
    restrictedUntil = ats::saturatingAdd(currentTime, restrictedDuration);
    std::fill(panelState.begin() + panel::firstSpeedLamp, panelState.begin() + panel::lastSpeedLamp + 1, 0);
    panelState[panel::restrictedRunningLamp] = 1;
}

// The station rules do not read doorsClosed; set after them, it shares a store with patternArmed, which they reset.
inline void AtsCore::doorOpen() noexcept {
    openDoorsAtStation(*this);
    doorsClosed = false;
}

inline void AtsCore::doorClose() noexcept {
    doorsClosed = true;
    closeDoorsAtStation(*this);
}

inline void AtsCore::setBeaconData(const ATS_BEACONDATA& beacon) noexcept { processBeacon(*this, beacon); }

}  // namespace vantel

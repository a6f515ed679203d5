// The state record of Ats: everything the plug-in knows, shared by the core, the beacon processing and the
// station-stop pattern. One instance per loaded library, zero at load.
//
// Notch, position, limit, code and counter fields are held at the full width of the host's int32 values, so a
// value the host passes is never wrapped into another one (a brake of 200 notches or a limit of 150 km/h means
// what it says).
#pragma once

#include <array>
#include <cstdint>

#include "vantel/slots.hpp"

namespace vantel {

// km/h: the top speed limit, set by Initialize and by speed code 4 (lamp panel::speedCodeLamp117). Beside the state
// record because the core and the beacon processing both set it.
inline constexpr std::int32_t topLimit = 117;

struct AtsState {
    // Handles and vehicle.
    std::int32_t emergencyNotch = 0;  // brakeNotches + 1; emergencyNotch - 1 is the full service brake
    std::int32_t driverBrake = 0;     // last SetBrake
    std::int32_t driverPower = 0;     // last SetPower after the notch substitution; returned as power
    std::int32_t driverReverser = 0;  // last SetReverser
    bool notchFiveOn = false;         // cab switch of the notch substitution (key 5)
    bool doorsClosed = false;

    // The latest frame; events between two frames use these.
    std::int32_t currentTime = 0;    // ms
    double currentLocation = 0.0;    // m
    float currentSpeed = 0.0f;       // km/h, negative when running backwards

    // Speed supervision.
    std::int32_t speedLimit = 0;     // km/h
    bool overspeed = false;          // currentSpeed >= speedLimit in the latest frame
    bool restrictedRunning = false;  // after key 4: speed-code beacons are ignored
    std::int32_t restrictedUntil = 0;

    // Timed speed check between two type-0 beacons; timingDeadline 0 means none is pending.
    std::int32_t timingDeadline = 0;
    double timingStartLocation = 0.0;

    // Station data from the beacons, used at the next stop.
    double nextStopLocation = 0.0;  // announced by the latest type-2 beacon
    double stopLocation = 0.0;      // the current pattern's stop location, taken over at every door opening
    std::int32_t stationCodeHigh = 0;
    std::int32_t stationCodeMid = 0;
    std::int32_t stationCodeLow = 0;
    bool equalGroupsSeen = false;
    std::int32_t twoDigitValue = 0;
    std::int32_t doorDisplayCode = 0;
    bool numberOdd = false;

    // Station-stop pattern.
    bool patternArmed = false;
    bool stopLocationAhead = false;  // at arming, the stop location lay at or ahead of the train
    float halfArmingSpeed = 0.0f;
    std::int32_t approachStep = 0;
    std::int32_t approachStepDue = 0;

    // The plug-in's own copies of its panel and sound slots, copied whole to the host in every frame.
    std::array<std::int32_t, panel::count> panelState{};
    std::array<std::int32_t, sound::count> soundState{};

    bool operator==(const AtsState&) const = default;
};

}  // namespace vantel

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

// What the station-stop pattern's lamp (panel slot 13) and warning (sound slot 1) show together.
enum class PatternShown : std::int32_t {
    unknown,   // the two slots may hold anything: the next armed frame writes both
    clear,     // the lamp dark, the warning stopped
    exceeded,  // the lamp lit, the warning looping
};

struct AtsState {
    // Handles and vehicle.
    std::int32_t emergencyNotch = 0;  // brakeNotches + 1; emergencyNotch - 1 is the full service brake
    std::int32_t driverBrake = 0;     // last SetBrake
    std::int32_t driverPower = 0;     // last SetPower after the notch substitution; returned as power
    std::int32_t driverReverser = 0;  // last SetReverser

    // The latest frame; events between two frames use these (and currentLocation, below).
    std::int32_t currentTime = 0;    // ms
    float currentSpeed = 0.0f;       // km/h, negative when running backwards

    std::int32_t restrictedUntil = 0;  // end of restricted running (key 4), ms

    // Station data from the beacons, used at the next stop.
    double nextStopLocation = 0.0;  // announced by the latest type-2 beacon
    double stopLocation = 0.0;      // the current pattern's stop location, taken over at every door opening
    std::int32_t stationCodeHigh = 0;
    std::int32_t stationCodeMid = 0;
    std::int32_t stationCodeLow = 0;
    std::int32_t doorDisplayCode = 0;
    bool numberOdd = false;
    bool stopLocationAhead = false;  // at arming of the station-stop pattern, the stop location lay at or ahead

    // What Initialize resets, side by side in 8-byte words, so that the compiler joins its stores of constants
    // into a few wide ones; the last word holds what DoorOpen resets too.
    double currentLocation = 0.0;      // m, of the latest frame
    double timingStartLocation = 0.0;  // timed speed check between two type-0 beacons ...
    std::int32_t timingDeadline = 0;   // ... pending while this is not 0
    std::int32_t speedLimit = 0;       // km/h
    std::int32_t approachStepDue = 0;  // station-stop pattern: the approach counter's next step, ms
    std::int32_t twoDigitValue = 0;
    bool overspeed = false;            // currentSpeed >= speedLimit in the latest frame
    bool restrictedRunning = false;    // after key 4: speed-code beacons are ignored
    bool notchFiveOn = false;          // cab switch of the notch substitution (key 5)
    bool equalGroupsSeen = false;
    // Station-stop pattern; DoorOpen resets these and doorsClosed.
    bool patternArmed = false;
    bool doorsClosed = false;
    std::int32_t approachStep = 0;
    float halfArmingSpeed = 0.0f;
    // What the pattern's two slots show, so that an armed frame compares one field instead of both slots. Every other
    // call that writes either slot (Load, Initialize, a door opening) sets it back to unknown.
    PatternShown patternShown = PatternShown::unknown;
    // A sound slot was set to play once since the last frame, which then settles it (AtsCore::settleOneShotSounds).
    bool oneShotPending = false;

    // The plug-in's own copies of its panel and sound slots, copied whole to the host in every frame.
    std::array<std::int32_t, panel::count> panelState{};
    std::array<std::int32_t, sound::count> soundState{};

    bool operator==(const AtsState&) const = default;
};

}  // namespace vantel

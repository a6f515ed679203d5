// The core of Ats: one speed limit, supervised in every frame with the full service or the emergency brake, the
// handles the driver sets, the plug-in keys and the door events. Beacons go to the beacon processing, the
// station-stop pattern is stepped and checked from the frame.
#pragma once

#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/entry_points.hpp"
#include "vantel/ats_state.hpp"

namespace vantel {

inline constexpr std::int32_t topLimitHysteresis = 111;        // km/h, the top limit while braking from it
inline constexpr std::int32_t emergencyBelowLimit = 26;        // limits below this brake with the emergency brake
inline constexpr std::int32_t restrictedLimit = 16;            // km/h, key 4
inline constexpr std::int32_t restrictedDuration = 30000;      // ms
inline constexpr std::int32_t lastCountedApproachStep = 6;     // frames step the counter while it is below this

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

}  // namespace vantel

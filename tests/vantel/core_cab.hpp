// A fresh Ats core in a cab: the host's calls with readable arguments, and the arrays of the latest frame.
#pragma once

#include <array>
#include <cstdint>

#include "interface/sound.hpp"
#include "vantel/ats_core.hpp"

namespace vantel::test {

inline constexpr std::int32_t brakeNotches = 8;
inline constexpr std::int32_t serviceBrake = brakeNotches;
inline constexpr std::int32_t emergencyBrake = brakeNotches + 1;

struct CoreCab {
    AtsCore core{};
    ATS_HANDLES handles{};
    std::array<std::int32_t, panel::count> panel{};
    std::array<std::int32_t, sound::count> sound{};

    // The usual start of a run: vehicle known, run started, doors closed.
    void start() {
        core.load();
        core.setVehicleSpec(ATS_VEHICLESPEC{brakeNotches, 0, 0, 0, 10});
        core.initialize(0);
        core.doorClose();
    }

    const ATS_HANDLES& frame(float speed, std::int32_t time = 0, double location = 0.0) {
        ATS_VEHICLESTATE state{};
        state.speed = speed;
        state.time = time;
        state.location = location;
        handles = core.elapse(state, panel.data(), sound.data());
        return handles;
    }

    void beacon(std::int32_t type, std::int32_t signal, std::int32_t value) {
        core.setBeaconData(ATS_BEACONDATA{type, signal, 0, value});
    }

    std::array<std::int32_t, 6> speedLamps() const {
        return {panel[0], panel[1], panel[2], panel[3], panel[4], panel[5]};
    }
};

}  // namespace vantel::test

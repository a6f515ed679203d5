// The train's motion under the handles the plug-in returned: traction per power notch, deceleration per brake
// notch and for the emergency brake, and a running resistance a + b v + c v^2. Speeds in km/h, accelerations in
// km/h/s, locations in metres. Only +, -, *, / are used, so every platform computes the same bits.
#pragma once

#include <cstdint>

#include "host/drive/drive.hpp"
#include "interface/ats_records.hpp"

namespace atshost {

class TrainModel {
public:
    explicit TrainModel(const TrainSpec& spec) : spec_(spec) {}

    // The brake's deceleration for a returned brake notch: none at 0 or below, the service notches, and the
    // emergency brake from brakeNotches + 1 up.
    double brakeDeceleration(std::int32_t brake) const noexcept {
        if (brake <= 0) return 0.0;
        if (brake > spec_.brakeNotches) return spec_.emergency;
        return spec_.deceleration[static_cast<std::size_t>(brake - 1)];
    }

    // Traction for a returned power notch, in the reverser's direction. An applied brake cuts traction (the train's
    // own interlock), as does the reverser in neutral. Notches above the highest give the highest notch's.
    double traction(const ATS_HANDLES& handles) const noexcept {
        if (handles.power <= 0 || handles.reverser == 0 || handles.brake > 0) return 0.0;
        const std::int32_t notch = handles.power > spec_.powerNotches ? spec_.powerNotches : handles.power;
        const double a = spec_.acceleration[static_cast<std::size_t>(notch - 1)];
        return handles.reverser > 0 ? a : -a;
    }

    double resistance(double speed) const noexcept {
        const double v = speed < 0.0 ? -speed : speed;
        return spec_.resistanceA + spec_.resistanceB * v + spec_.resistanceC * v * v;
    }

    // One step of dt seconds: traction first, then brake and resistance take speed off toward standstill, never
    // past it. Returns the new speed and moves `location` by the mean of the two speeds.
    double step(double speed, double& location, double dt, const ATS_HANDLES& handles) const noexcept {
        const double pushed = speed + traction(handles) * dt;
        const double magnitude = (pushed < 0.0 ? -pushed : pushed) -
                                 (brakeDeceleration(handles.brake) + resistance(speed)) * dt;
        const double next = magnitude <= 0.0 ? 0.0 : (pushed < 0.0 ? -magnitude : magnitude);
        location += (speed + next) * 0.5 / 3.6 * dt;
        return next;
    }

    const TrainSpec& spec() const noexcept { return spec_; }

private:
    TrainSpec spec_;
};

}  // namespace atshost

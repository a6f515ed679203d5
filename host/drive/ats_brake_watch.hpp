// When the ATS brakes harder than the driver's handle, and when such braking counts as a new trip. A drive and the
// cab count trips alike.
#pragma once

#include <limits>

namespace atshost {

class AtsBrakeWatch {
public:
    // Seconds without ATS braking after which the next ATS brake counts as a new trip.
    static constexpr double tripGap = 2.0;

    // The frame at `t` seconds, at `speed` km/h: whether the ATS brakes harder than the driver's handle. True when
    // a trip begins in it.
    bool frame(double t, double speed, bool braking) noexcept {
        bool tripped = false;
        if (braking) {
            if (!braking_) {
                // Brake pulses on a limit and the driver's handle catching up with the ATS brake and letting go
                // again are one intervention: a trip is counted when the ATS brakes after a quiet tripGap.
                tripped = t - lastAt_ > tripGap;
                since_ = t;
                speed_ = speed < 0.0 ? -speed : speed;
            }
            lastAt_ = t;
        }
        braking_ = braking;
        return tripped;
    }

    bool braking() const noexcept { return braking_; }
    // Start time of the latest ATS brake (-1 before the first), and the speed at which it began.
    double since() const noexcept { return since_; }
    double speed() const noexcept { return speed_; }

private:
    bool braking_ = false;
    double since_ = -1.0;
    // Time of the latest frame the ATS braked in; none before the first, so that a brake in the first frame is a trip.
    double lastAt_ = -std::numeric_limits<double>::infinity();
    double speed_ = 0.0;
};

}  // namespace atshost

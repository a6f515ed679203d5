#include "host/drive/driver.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "host/plugin/load_error.hpp"

namespace atshost {

void callFromDrive(PluginSession& plugin, const Drive& drive, int line, const Call& call) {
    if (!plugin.exports(call.entry)) {
        throw LoadError(fmt::format("{}:{}: {} has no entry point {}", drive.path, line, plugin.path(),
                                    entryName(call.entry)));
    }
    plugin.call(call);
}

Driver::Driver(const Drive& drive, PluginSession& plugin)
    : drive_(drive), spec_(drive.driver), train_(drive.train), plugin_(plugin) {
    maxPower_ = spec_.maxPower > 0 ? spec_.maxPower : train_.powerNotches;
    fullService_ = train_.deceleration.back();
    while (nextStation_ < drive.stations.size() && drive.stations[nextStation_].at < drive.startLocation) {
        ++nextStation_;
    }
}

void Driver::frame(double t, double x, double v, bool atsBrake, double atsBrakeSince, double atsBrakeSpeed,
                   DriveSummary& summary) {
    if (atsBrakeSince > reacted_ && pendingSince_ < 0.0) {
        pendingSince_ = atsBrakeSince;
        atsBrakeSpeed_ = atsBrakeSpeed;
    }
    if (x >= ceilingUntil_) ceiling_ = 1e9;
    switch (phase_) {
        case Phase::BeforeStart:
            if (t >= spec_.ready) {
                moveHandle(Entry::SetReverser, spec_.reverser);
                phase_ = Phase::Driving;
                nextLook_ = t;
            }
            break;
        case Phase::Driving:
            // The driver notices an ATS brake `reaction` seconds after it began, also one that was short.
            if (pendingSince_ >= 0.0 && t - pendingSince_ >= spec_.reaction) {
                reacted_ = atsBrakeSince;
                pendingSince_ = -1.0;
                // Waiting it out, the driver keeps below the speed at which the ATS braked until the next
                // beacon or target speed.
                if (spec_.onAtsBrake == AtsBrakeReaction::Wait) {
                    ceiling_ = std::max(0.0, atsBrakeSpeed_ - 4.0);
                    ceilingUntil_ = nextTargetAfter(x);
                }
                brakeForAts();
                break;
            }
            // A reset that did not release the ATS brake: the reaction time after the reset, with the handle
            // released, the ATS still brakes. The driver stops driving and resets again.
            if (resetEnded_ >= 0.0 && t - resetEnded_ >= spec_.reaction) {
                resetEnded_ = -1.0;
                if (atsBrake) {
                    brakeForAts();
                    break;
                }
            }
            if (station(t, x, v, summary)) break;
            if (t >= nextLook_) {
                look(x, v);
                nextLook_ = t + spec_.reaction;
            }
            break;
        case Phase::AtsBraking:
            if (spec_.onAtsBrake == AtsBrakeReaction::Wait && !atsBrake) {
                phase_ = Phase::Driving;
                nextLook_ = t;
            } else if (v == 0.0) {
                // One place: within 1 m of the first reset there, not of the latest (a train that creeps on
                // between resets would otherwise stay at one place however far it went).
                if (std::fabs(x - resetLocation_) > 1.0) {
                    resetsHere_ = 0;
                    resetLocation_ = x;
                }
                if (++resetsHere_ > 3) {
                    phase_ = Phase::GaveUp;
                    break;
                }
                summary.resets += 1;
                phase_ = Phase::Resetting;
                resetIndex_ = 0;
                nextReset_ = t + 1.0;
            }
            break;
        case Phase::Resetting:
            if (t >= nextReset_) {
                if (resetIndex_ < drive_.resetCalls.size()) {
                    callFromDrive(plugin_, drive_, drive_.resetLines[resetIndex_], drive_.resetCalls[resetIndex_]);
                    ++resetIndex_;
                    nextReset_ = t + 0.5;
                } else {
                    phase_ = Phase::Driving;
                    nextLook_ = t;
                    resetEnded_ = t;
                }
            }
            break;
        case Phase::AtStation:
            if (doorsOpen_ && t >= doorsClose_) {
                plugin_.call(Entry::DoorClose);
                doorsOpen_ = false;
                depart_ = t + 2.0;
            } else if (!doorsOpen_ && t >= depart_) {
                ++nextStation_;
                phase_ = Phase::Driving;
                nextLook_ = t;
            }
            break;
        case Phase::GaveUp:
            break;
    }
}

bool Driver::station(double t, double x, double v, DriveSummary& summary) {
    if (nextStation_ >= drive_.stations.size()) return false;
    const LineStation& s = drive_.stations[nextStation_];
    if (x > s.at + s.window) {
        summary.missed += 1;
        ++nextStation_;
        return false;
    }
    if (v == 0.0 && std::fabs(x - s.at) <= s.window) {
        handles(train_.brakeNotches, 0);
        plugin_.call(Entry::DoorOpen);
        summary.stations += 1;
        doorsOpen_ = true;
        doorsClose_ = t + s.dwell;
        braking_ = false;
        powering_ = false;
        phase_ = Phase::AtStation;
        return true;
    }
    return false;
}

double Driver::targetAt(double x) const noexcept {
    double speed = drive_.targets.front().speed;
    for (const auto& target : drive_.targets) {
        if (target.at > x) break;
        speed = target.speed;
    }
    return std::min(speed, ceiling_);
}

double Driver::nextTargetAfter(double x) const noexcept {
    for (const auto& target : drive_.targets) {
        if (target.at > x) return target.at;
    }
    return 1e300;
}

double Driver::needed(double x, double v) const noexcept {
    double req = 0.0;
    for (const auto& target : drive_.targets) {
        const double d = target.at - x;
        if (d <= 0.0 || target.speed >= v) continue;
        if (d > 5000.0) break;
        req = std::max(req, (v * v - target.speed * target.speed) / (7.2 * d));
    }
    if (nextStation_ < drive_.stations.size()) {
        const double d = drive_.stations[nextStation_].at - x;
        if (d > 0.05) {
            req = std::max(req, v * v / (7.2 * d));
        } else if (v > 0.0) {
            req = std::max(req, fullService_);
        }
    }
    return req;
}

void Driver::look(double x, double v) {
    const double target = targetAt(x);
    const double req = needed(x, v);
    const double plan = spec_.braking * fullService_;
    if (!braking_ && (req >= plan || v > target + 3.0)) braking_ = true;
    if (braking_ && req < 0.25 * plan && v <= target + 1.0) braking_ = false;
    if (braking_) {
        const double want = std::max(req, v > target ? (v - target) / 4.0 : 0.0);
        std::int32_t notch = train_.brakeNotches;
        for (std::int32_t n = 1; n <= train_.brakeNotches; ++n) {
            if (train_.deceleration[static_cast<std::size_t>(n - 1)] >= want) {
                notch = n;
                break;
            }
        }
        powering_ = false;
        handles(notch, 0);
        return;
    }
    if (v < target - 2.0) powering_ = true;
    if (v >= target) powering_ = false;
    std::int32_t notch = 0;
    if (powering_) {
        const double gap = target - v;
        notch = gap >= 10.0 ? maxPower_
                            : std::max<std::int32_t>(1, static_cast<std::int32_t>(gap / 10.0 * maxPower_ + 0.5));
    }
    handles(0, notch);
}

void Driver::brakeForAts() {
    phase_ = Phase::AtsBraking;
    braking_ = false;
    powering_ = false;
    moveHandle(Entry::SetPower, 0);
    if (spec_.onAtsBrake == AtsBrakeReaction::Stop) moveHandle(Entry::SetBrake, train_.brakeNotches);
}

void Driver::moveHandle(Entry entry, std::int32_t position) {
    const DriverHandles& now = plugin_.driver();
    const std::int32_t current = entry == Entry::SetBrake   ? now.brake
                                 : entry == Entry::SetPower ? now.power
                                                            : now.reverser;
    if (position != current) plugin_.call(entry, position);
}

void Driver::handles(std::int32_t brake, std::int32_t power) {
    if (power < plugin_.driver().power) {
        moveHandle(Entry::SetPower, power);
        moveHandle(Entry::SetBrake, brake);
    } else {
        moveHandle(Entry::SetBrake, brake);
        moveHandle(Entry::SetPower, power);
    }
}

}  // namespace atshost

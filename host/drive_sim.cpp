#include "host/drive_sim.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include <fmt/format.h>

#include "host/plot_writer.hpp"
#include "host/train_model.hpp"

namespace atshost {
namespace {

// Seconds without ATS braking after which the next ATS brake counts as a new trip.
constexpr double tripGap = 2.0;

// The host's calls into the plug-in during a drive. Remembers the driver's handle positions and, when tracing,
// lists the calls of the frame in script syntax.
class Cab {
public:
    Cab(PluginSession& plugin, std::string* events) : plugin_(plugin), events_(events) {}

    void call(const Call& call) {
        plugin_.event(call);
        if (call.entry == Entry::SetBrake) brake = call.value;
        if (call.entry == Entry::SetPower) power = call.value;
        if (call.entry == Entry::SetReverser) reverser = call.value;
        if (events_ != nullptr) {
            if (!events_->empty()) *events_ += "; ";
            appendCall(*events_, call);
        }
    }

    void simple(Entry entry, std::int32_t value = 0) {
        Call c;
        c.entry = entry;
        c.value = value;
        call(c);
    }

    void setBrake(std::int32_t n) {
        if (n != brake) simple(Entry::SetBrake, n);
    }
    void setPower(std::int32_t n) {
        if (n != power) simple(Entry::SetPower, n);
    }
    void setReverser(std::int32_t n) {
        if (n != reverser) simple(Entry::SetReverser, n);
    }
    // Power off before more brake; brake off before power.
    void handles(std::int32_t newBrake, std::int32_t newPower) {
        if (newPower < power) {
            setPower(newPower);
            setBrake(newBrake);
        } else {
            setBrake(newBrake);
            setPower(newPower);
        }
    }

    void beacon(const ATS_BEACONDATA& data) {
        Call c;
        c.entry = Entry::SetBeaconData;
        c.beacon = data;
        call(c);
    }

    std::int32_t brake = INT32_MIN;  // not reported yet
    std::int32_t power = 0;
    std::int32_t reverser = 0;

private:
    PluginSession& plugin_;
    std::string* events_;
};

enum class Phase : std::uint8_t { BeforeStart, Driving, AtsBraking, Resetting, AtStation, GaveUp };

// The driver: follows the target speeds, stops at stations, reacts to the ATS brake and resets it.
class Driver {
public:
    Driver(const Drive& drive, Cab& cab) : drive_(drive), spec_(drive.driver), train_(drive.train), cab_(cab) {
        maxPower_ = spec_.maxPower > 0 ? spec_.maxPower : train_.powerNotches;
        fullService_ = train_.deceleration.back();
        while (nextStation_ < drive.stations.size() && drive.stations[nextStation_].at < drive.startLocation) {
            ++nextStation_;
        }
    }

    // One look at the cab before the frame's Elapse. `atsBrake`: the latest frame braked harder than the handle.
    void frame(double t, double x, double v, bool atsBrake, double atsBrakeSince, double atsBrakeSpeed,
               DriveSummary& summary) {
        if (atsBrakeSince > reacted_ && pendingSince_ < 0.0) {
            pendingSince_ = atsBrakeSince;
            atsBrakeSpeed_ = atsBrakeSpeed;
        }
        if (x >= ceilingUntil_) ceiling_ = 1e9;
        switch (phase_) {
            case Phase::BeforeStart:
                if (t >= spec_.ready) {
                    cab_.setReverser(spec_.reverser);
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
                    phase_ = Phase::AtsBraking;
                    braking_ = false;
                    powering_ = false;
                    cab_.setPower(0);
                    if (spec_.onAtsBrake == AtsBrakeReaction::Stop) cab_.setBrake(train_.brakeNotches);
                    break;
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
                    if (std::fabs(x - resetLocation_) > 1.0) resetsHere_ = 0;
                    resetLocation_ = x;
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
                        cab_.call(drive_.resetCalls[resetIndex_++]);
                        nextReset_ = t + 0.5;
                    } else {
                        phase_ = Phase::Driving;
                        nextLook_ = t;
                    }
                }
                break;
            case Phase::AtStation:
                if (doorsOpen_ && t >= doorsClose_) {
                    cab_.simple(Entry::DoorClose);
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

    bool gaveUp() const noexcept { return phase_ == Phase::GaveUp; }

    // A beacon may bring a new limit: the driver forgets the speed that the ATS taught.
    void beaconPassed() noexcept { ceiling_ = 1e9; }

private:
    // Station stops: the doors open when the train stands within the window; a station run past is missed.
    bool station(double t, double x, double v, DriveSummary& summary) {
        if (nextStation_ >= drive_.stations.size()) return false;
        const LineStation& s = drive_.stations[nextStation_];
        if (x > s.at + s.window) {
            summary.missed += 1;
            ++nextStation_;
            return false;
        }
        if (v == 0.0 && std::fabs(x - s.at) <= s.window) {
            cab_.handles(train_.brakeNotches, 0);
            cab_.simple(Entry::DoorOpen);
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

    double targetAt(double x) const noexcept {
        double speed = drive_.targets.front().speed;
        for (const auto& target : drive_.targets) {
            if (target.at > x) break;
            speed = target.speed;
        }
        return std::min(speed, ceiling_);
    }

    double nextTargetAfter(double x) const noexcept {
        for (const auto& target : drive_.targets) {
            if (target.at > x) return target.at;
        }
        return 1e300;
    }

    // The deceleration (km/h/s) needed to meet the lower target speeds and the next station stop ahead.
    double needed(double x, double v) const noexcept {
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

    void look(double x, double v) {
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
            cab_.handles(notch, 0);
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
        cab_.handles(0, notch);
    }

    const Drive& drive_;
    const DriverSpec& spec_;
    const TrainSpec& train_;
    Cab& cab_;
    Phase phase_ = Phase::BeforeStart;
    std::int32_t maxPower_ = 1;
    double fullService_ = 1.0;
    double nextLook_ = 0.0;
    bool braking_ = false;
    bool powering_ = false;
    std::size_t nextStation_ = 0;
    bool doorsOpen_ = false;
    double doorsClose_ = 0.0;
    double depart_ = 0.0;
    std::size_t resetIndex_ = 0;
    double nextReset_ = 0.0;
    int resetsHere_ = 0;
    double resetLocation_ = -1e300;
    double reacted_ = -1.0;        // start time of the latest ATS brake the driver has reacted to
    double pendingSince_ = -1.0;   // start time of the first ATS brake since then, or -1
    double atsBrakeSpeed_ = 0.0;   // speed at which the latest ATS brake began
    double ceiling_ = 1e9;         // km/h the driver keeps below after waiting out an ATS brake
    double ceilingUntil_ = 1e300;  // m
};

}  // namespace

const char* driveEndName(DriveEnd end) noexcept {
    switch (end) {
        case DriveEnd::EndOfLine: return "line";
        case DriveEnd::TimeLimit: return "time";
        case DriveEnd::DriverGaveUp: return "gaveUp";
    }
    return "line";
}

DriveSummary runDrive(const Drive& drive, PluginSession& plugin, TraceWriter* trace, PlotRecorder* plot) {
    DriveSummary summary;
    std::string events;
    Cab cab(plugin, trace != nullptr ? &events : nullptr);
    const TrainModel train(drive.train);
    Driver driver(drive, cab);

    // The time- and location-triggered calls, each list in the order it comes due (file order on ties).
    std::vector<const TimedCall*> byTime;
    std::vector<const TimedCall*> byPlace;
    for (const auto& timed : drive.timedCalls) (timed.byLocation ? byPlace : byTime).push_back(&timed);
    auto earlier = [](const TimedCall* a, const TimedCall* b) { return a->at < b->at; };
    std::stable_sort(byTime.begin(), byTime.end(), earlier);
    std::stable_sort(byPlace.begin(), byPlace.end(), earlier);
    std::size_t nextTime = 0;
    std::size_t nextPlace = 0;
    std::size_t nextBeacon = 0;
    while (nextBeacon < drive.beacons.size() && drive.beacons[nextBeacon].at <= drive.startLocation) ++nextBeacon;

    Call spec;
    spec.entry = Entry::SetVehicleSpec;
    spec.spec.brakeNotches = drive.train.brakeNotches;
    spec.spec.cars = drive.train.cars;
    cab.call(spec);
    cab.simple(Entry::Initialize, drive.startMode);
    if (drive.doorsClosedAtStart) cab.simple(Entry::DoorClose);

    const std::int32_t emergency = drive.train.brakeNotches + 1;
    double x = drive.startLocation;
    double v = 0.0;
    bool atsBrake = false;
    double atsBrakeSince = -1.0;
    double lastAtsBrakeAt = -tripGap;  // time of the latest frame the ATS braked in
    double atsBrakeSpeed = 0.0;
    ATS_VEHICLESTATE state{};
    for (std::size_t n = 0;; ++n) {
        const double t = static_cast<double>(n) * drive.step;
        state.location = x;
        state.speed = static_cast<float>(v);
        state.time = static_cast<std::int32_t>(std::floor((drive.startTime + t) * 1000.0 + 0.5));

        while (nextBeacon < drive.beacons.size() && drive.beacons[nextBeacon].at <= x) {
            cab.beacon(drive.beacons[nextBeacon++].data);
            driver.beaconPassed();
            summary.beacons += 1;
        }
        while (nextTime < byTime.size() && byTime[nextTime]->at <= t) cab.call(byTime[nextTime++]->call);
        while (nextPlace < byPlace.size() && byPlace[nextPlace]->at <= x) cab.call(byPlace[nextPlace++]->call);
        if (n == 0) cab.setBrake(emergency);  // the driver starts with the brake handle in the emergency position
        driver.frame(t, x, v, atsBrake, atsBrakeSince, atsBrakeSpeed, summary);

        const ATS_HANDLES handles = plugin.elapse(state);
        summary.frames += 1;
        const bool braking = handles.brake > cab.brake;
        if (braking) {
            summary.atsBrakeTime += drive.step;
            if (!atsBrake) {
                // Brake pulses on a limit and the driver's handle catching up with the ATS brake and letting go
                // again are one intervention: a trip is counted when the ATS brakes after a quiet tripGap.
                if (t - lastAtsBrakeAt > tripGap) {
                    summary.trips += 1;
                    if (plot != nullptr) plot->trip(x, v);
                }
                atsBrakeSince = t;
                atsBrakeSpeed = v < 0.0 ? -v : v;
            }
            lastAtsBrakeAt = t;
        }
        atsBrake = braking;
        const double speed = v < 0.0 ? -v : v;
        if (speed > summary.topSpeed) summary.topSpeed = speed;
        if (trace != nullptr) {
            TraceRow row;
            row.driverBrake = cab.brake;
            row.driverPower = cab.power;
            row.driverReverser = cab.reverser;
            trace->frame(row, state, plugin, events);
        }
        if (plot != nullptr) plot->frame(x, v, handles, atsBrake, plugin.panel());

        summary.time = t;
        if (x >= drive.length) {
            summary.end = DriveEnd::EndOfLine;
            break;
        }
        if (t >= drive.timeLimit) {
            summary.end = DriveEnd::TimeLimit;
            break;
        }
        if (driver.gaveUp()) {
            summary.end = DriveEnd::DriverGaveUp;
            break;
        }
        const double before = x;
        v = train.step(v, x, drive.step, handles);
        summary.distance += x > before ? x - before : before - x;
    }
    summary.endLocation = x;
    return summary;
}

std::string formatSummary(const DriveSummary& s) {
    return fmt::format(
        "distance: {:.1f} m\ntime: {:.2f} s\nframes: {}\ntop speed: {:.2f} km/h\ntrips: {}\n"
        "ats brake time: {:.2f} s\nstations: {} stopped, {} missed\nresets: {}\nbeacons: {}\n"
        "ended: {} at {:.1f} m\n",
        s.distance, s.time, s.frames, s.topSpeed, s.trips, s.atsBrakeTime, s.stations, s.missed, s.resets,
        s.beacons,
        s.end == DriveEnd::EndOfLine ? "end of line" : s.end == DriveEnd::TimeLimit ? "time limit" : "driver gave up",
        s.endLocation);
}

std::vector<std::string> checkSummary(const Drive& drive, const DriveSummary& s) {
    std::vector<std::string> failures;
    for (const auto& e : drive.expects) {
        if (e.name == "end") {
            if (e.text != driveEndName(s.end)) {
                failures.push_back(fmt::format("{}:{}: expected end={}, got end={}", drive.path, e.line, e.text,
                                               driveEndName(s.end)));
            }
            continue;
        }
        double actual = 0.0;
        if (e.name == "distance") actual = s.distance;
        if (e.name == "time") actual = s.time;
        if (e.name == "frames") actual = static_cast<double>(s.frames);
        if (e.name == "topSpeed") actual = s.topSpeed;
        if (e.name == "trips") actual = s.trips;
        if (e.name == "atsBrakeTime") actual = s.atsBrakeTime;
        if (e.name == "stations") actual = s.stations;
        if (e.name == "missed") actual = s.missed;
        if (e.name == "resets") actual = s.resets;
        if (e.name == "beacons") actual = s.beacons;
        if (!compareHolds(e.op, actual, e.value)) {
            failures.push_back(fmt::format("{}:{}: expected {}{}{}, got {}={:.2f}", drive.path, e.line, e.name,
                                           compareText(e.op), e.text, e.name, actual));
        }
    }
    return failures;
}

}  // namespace atshost

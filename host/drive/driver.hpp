// The scripted driver of a drive: follows the target speeds, stops at stations with the doors opened, reacts to
// the ATS brake and resets it, and gives up after three resets at one place. It sees what a driver sees (the
// clock, the location, the speed and whether the ATS brakes) and acts through the host's calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/drive/drive.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/plugin/plugin_session.hpp"

namespace atshost {

// Makes a call that the drive file asks for at its `line` (a timed call, a reset call). Throws LoadError
// "drive:line: PLUGIN has no entry point NAME" when the plug-in does not export the entry point.
void callFromDrive(PluginSession& plugin, const Drive& drive, int line, const Call& call);

// The driver: follows the target speeds, stops at stations, reacts to the ATS brake and resets it.
class Driver {
public:
    // `plugin`: the session the driver's calls go through; it must outlive the driver.
    Driver(const Drive& drive, PluginSession& plugin);

    // One look at the clock, the train and the brake before the frame's Elapse. `atsBrake`: the latest frame braked
    // harder than the handle.
    void frame(double t, double x, double v, bool atsBrake, double atsBrakeSince, double atsBrakeSpeed,
               DriveSummary& summary);

    bool gaveUp() const noexcept { return phase_ == Phase::GaveUp; }
    // The index in drive.stations of the station the driver stops at next (or stands at).
    std::size_t nextStation() const noexcept { return nextStation_; }

    // A beacon may bring a new limit: the driver forgets the speed that the ATS taught.
    void beaconPassed() noexcept { ceiling_ = 1e9; }

private:
    enum class Phase : std::uint8_t { BeforeStart, Driving, AtsBraking, Resetting, AtStation, GaveUp };

    // Station stops: the doors open when the train stands within the window; a station run past is missed.
    bool station(double t, double x, double v, DriveSummary& summary);
    double targetAt(double x) const noexcept;
    double nextTargetAfter(double x) const noexcept;

    // The deceleration (km/h/s) needed to meet the lower target speeds and the next station stop ahead.
    double needed(double x, double v) const noexcept;

    void look(double x, double v);
    // Power off and, when the driver stops for the ATS, the full service brake; then wait for a stand.
    void brakeForAts();
    // Moves a handle when it is not already where the driver wants it.
    void moveHandle(Entry entry, std::int32_t position);
    // Both handles, in a safe order: power off before more brake; brake off before power.
    void handles(std::int32_t brake, std::int32_t power);

    const Drive& drive_;
    const DriverSpec& spec_;
    const TrainSpec& train_;
    PluginSession& plugin_;  // the plug-in's session: the driver's calls go through it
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
    double resetEnded_ = -1.0;     // end of the latest reset sequence, until the driver has seen whether it worked
    double reacted_ = -1.0;        // start time of the latest ATS brake the driver has reacted to
    double pendingSince_ = -1.0;   // start time of the first ATS brake since then, or -1
    double atsBrakeSpeed_ = 0.0;   // speed at which the latest ATS brake began
    double ceiling_ = 1e9;         // km/h the driver keeps below after waiting out an ATS brake
    double ceilingUntil_ = 1e300;  // m
};

}  // namespace atshost

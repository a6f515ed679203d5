// The cab's train: the line and the train of a drive, driven by hand. It makes the same calls a drive makes (the
// vehicle spec, Initialize, the doors, the brake handle at emergency, then a frame at a time with the beacons the
// train passes), but the handles, keys, doors and beacons passed by hand come from the person at the page, as
// controls applied between two frames. Single-threaded: the thread that owns the plug-in calls every member.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/drive/ats_brake_watch.hpp"
#include "host/drive/drive.hpp"
#include "host/drive/drive_history.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/profile/profile.hpp"
#include "host/drive/train_model.hpp"

namespace atshost {

// One thing the person at the page does to the train, applied before the next frame.
struct CabControl {
    enum class Kind : std::uint8_t { Power, Brake, Reverser, KeyDown, KeyUp, DoorOpen, DoorClose, PassBeacon, Beacon };
    Kind kind = Kind::Power;
    std::int32_t value = 0;   // the notch, the position, the key, or the index of the line's beacon to pass now
    ATS_BEACONDATA beacon{};  // a beacon of one's own to pass now
};

// Why the control cannot be applied to the drive's train (a notch past the handle's end, a beacon not on the line, a
// beacon of one's own whose limit in the profile, which may be null, is no number), or nothing. Reads only the drive
// and the profile, so that the HTTP threads refuse a control before it is queued.
std::optional<std::string> controlRefusal(const Drive& drive, const Profile* profile, const CabControl& control);

// What the page shows of the latest frame.
struct CabFrame {
    std::int64_t frame = 0;  // frames run so far
    double t = 0.0;          // s since the first frame
    double x = 0.0;          // m
    double v = 0.0;          // km/h
    std::optional<double> limit;  // km/h, the supervised limit the panel shows (where the profile derives one)
    std::int32_t clock = 0;       // ms, the frame's clock
    DriverHandles driver;
    ATS_HANDLES returned{};
    bool atsBrake = false;  // the plug-in brakes harder than the driver's handle
    bool doorsOpen = false;
    std::array<std::int32_t, slotCount> panel{};
    std::array<std::int32_t, slotCount> sound{};
};

// A beacon or station ahead of the train.
struct CabAhead {
    bool station = false;
    std::size_t index = 0;  // in the drive's beacons or stations
    double at = 0.0;        // m
    std::string name;       // the station's, or the beacon's as the profile names its type, with the check's limit
    ATS_BEACONDATA beacon{};
};

class CabSim {
public:
    // `drive` and `profile` (may be null) must outlive the cab.
    CabSim(const Drive& drive, const Profile* profile, PluginSession& plugin);

    // The calls before the first frame: the vehicle spec, Initialize, the doors as the drive starts, the brake
    // handle at emergency.
    void start();
    // Makes the control's call. A control that changes nothing (the doors already open, a beacon already passed)
    // makes none; refused controls are not applied.
    void apply(const CabControl& control);
    // One frame: the beacons reached, Elapse, the trip watch, the station stops, the train's step.
    void frame();

    // The end of the line (or of the clock): the cab ends, with this reason.
    const std::optional<std::string>& ended() const noexcept { return ended_; }
    CabFrame latest() const;
    // The next beacons and stations within `metres` ahead, nearest first, at most `count`.
    std::vector<CabAhead> ahead(double metres, std::size_t count) const;
    const DriveHistory& history() const noexcept { return history_; }
    const Drive& drive() const noexcept { return drive_; }

private:
    void passLineBeacon(std::size_t index);
    // Marks the frame when the train stops at or runs past the next station.
    void markStation();

    const Drive& drive_;
    const Profile* profile_;
    PluginSession& plugin_;
    TrainModel train_;
    DriveHistory history_;
    AtsBrakeWatch ats_;
    std::vector<bool> passed_;  // the line's beacons passed, by the train or by hand
    std::size_t nextBeacon_ = 0;
    std::size_t nextStation_ = 0;
    std::int64_t frames_ = 0;
    double x_ = 0.0;
    double v_ = 0.0;
    bool doorsOpen_ = false;
    std::optional<std::string> ended_;
};

}  // namespace atshost

// A call script's frames kept as a drive's, for its plot and report (`run --plot/--report`, the reports of
// `atshost test`): the drive the script makes, and its frames with the ATS brake, its trips and a summary counted as a
// drive counts them.
#pragma once

#include <cstddef>

#include "host/drive/ats_brake_watch.hpp"
#include "host/drive/drive.hpp"
#include "host/drive/drive_history.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/profile/profile.hpp"
#include "host/script/call_script.hpp"

namespace atshost {

// The drive a script's frames make: the train its SetVehicleSpec gives (the power notches the highest it sets), the
// clock and the line its Elapse lines span.
Drive scriptDrive(const CallScript& script);

// The frames of a replay of `script`, kept in a history of `points` points; frame() after every Elapse.
class ScriptHistory {
public:
    ScriptHistory(const CallScript& script, const Profile* profile, std::size_t points);
    ScriptHistory(const ScriptHistory&) = delete;
    ScriptHistory& operator=(const ScriptHistory&) = delete;

    void frame(const PluginSession& plugin);
    DriveHistory& history() { return history_; }
    const DriveSummary& summary() const { return summary_; }

private:
    Drive drive_;  // before history_, which refers to it
    DriveHistory history_;
    double start_;
    AtsBrakeWatch ats_;
    DriveSummary summary_;
    std::size_t frames_ = 0;
    double lastT_ = 0.0, lastX_ = 0.0;
};

}  // namespace atshost

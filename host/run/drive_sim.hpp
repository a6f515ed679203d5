// Runs a drive: the frame loop of a host with a simple train and driver, closed over the plug-in's handles.
#pragma once

#include "host/drive/drive.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/output/trace_writer.hpp"

namespace atshost {

class DriveHistory;

// The calls before a drive's first frame: the vehicle spec, Initialize, and DoorClose when the doors start closed.
void startDrive(const Drive& drive, PluginSession& plugin);
// The clock of the frame `t` seconds after the drive's first: milliseconds from the drive's start time, rounded.
std::int32_t frameClock(const Drive& drive, double t) noexcept;
// The call of a beacon the train passes.
void passBeacon(PluginSession& plugin, const ATS_BEACONDATA& beacon);

// Runs the drive from the plug-in's Initialize to the end. `trace` and `history` (for the plot and the report) may
// be null. The host's marks (station stops, stations missed, resets, trips) go to the session with each frame.
DriveSummary runDrive(const Drive& drive, PluginSession& plugin, TraceWriter* trace, DriveHistory* history);

}  // namespace atshost

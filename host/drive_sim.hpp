// Runs a drive: the frame loop of a host with a simple train and driver, closed over the plug-in's handles.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/drive.hpp"
#include "host/plugin_session.hpp"
#include "host/trace_writer.hpp"

namespace atshost {

class PlotRecorder;

enum class DriveEnd : std::uint8_t { EndOfLine, TimeLimit, DriverGaveUp };

struct DriveSummary {
    double distance = 0.0;      // m run, either direction counted
    double time = 0.0;          // s from the first to the last frame
    std::size_t frames = 0;
    double topSpeed = 0.0;      // km/h, largest magnitude
    int trips = 0;              // times the plug-in began to brake harder than the driver's handle
    double atsBrakeTime = 0.0;  // s of frames in which it did
    int stations = 0;           // station stops with the doors opened
    int missed = 0;             // stations the train ran past
    int resets = 0;             // reset sequences the driver went through
    int beacons = 0;            // beacons passed
    DriveEnd end = DriveEnd::EndOfLine;
    double endLocation = 0.0;
};

const char* driveEndName(DriveEnd end) noexcept;  // "line", "time", "gaveUp"

// Runs the drive from the plug-in's Initialize to the end. `trace` and `plot` may be null.
DriveSummary runDrive(const Drive& drive, PluginSession& plugin, TraceWriter* trace, PlotRecorder* plot);

// The summary as "name: value" lines.
std::string formatSummary(const DriveSummary& summary);

// The drive's expect lines against the summary: one "file:line: expected ..., got ..." per failing item.
std::vector<std::string> checkSummary(const Drive& drive, const DriveSummary& summary);

}  // namespace atshost

// The interactive report of a drive: one self-contained HTML file (the charting library, the page's script and
// style and the drive's history all inlined), which a browser opens from disk with no network. It shows the panels
// of the plot with zoom and pan over the whole drive, a time/location switch, a cursor that shows every value of
// the frame under it, and a list of trips, resets and stations that jumps to the frames before each.
#pragma once

#include <string>

#include "host/drive/drive_history.hpp"
#include "host/drive/drive_summary.hpp"

namespace atshost {

// The finished HTML document.
std::string reportHtml(const DriveHistory& history, const DriveSummary& summary, const std::string& title);

// The history as the JSON the report's script reads (exposed for the tests).
std::string reportData(const DriveHistory& history, const DriveSummary& summary, const std::string& title);

}  // namespace atshost

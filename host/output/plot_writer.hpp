// The plot of a drive, an SVG document drawn from its history: the summary, with why the drive ended early where it
// did; speed with the supervised limit, the driver's target speeds (on a location axis) and each beacon check's
// limit at its beacon; the returned brake beside the driver's brake handle and the returned power below; the
// stretches under ATS brake; trips labelled with their causes; stations, beacons, keys, doors and resets as labelled
// markers whose labels never overlap and lie over the lines; and a row for every lamp and sound of the plug-in's
// profile (or for each of the drive's `plot` lines, by the name it gives) showing when it is lit or sounding.
#pragma once

#include <string>

#include "host/drive/drive_history.hpp"
#include "host/drive/drive_summary.hpp"

namespace atshost {

// The finished SVG document. The axis is the history's: time or location.
std::string plotSvg(const DriveHistory& history, const DriveSummary& summary, const std::string& title);

}  // namespace atshost

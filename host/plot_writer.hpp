// The plot of a drive: speed along the line with the target speeds, the returned brake and power notches below
// it, and markers for beacons, stations, trips and the stretches under ATS brake. The frames are thinned as they
// come into a bounded list of points (flat memory on any drive length); notch changes are always kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/drive.hpp"
#include "host/drive_summary.hpp"

namespace atshost {

class PlotRecorder {
public:
    PlotRecorder(const Drive& drive, std::string title);

    void frame(double location, double speed, const ATS_HANDLES& handles, bool atsBrake, const std::int32_t* panel);
    void trip(double location, double speed);

    // The finished SVG document.
    std::string svg(const DriveSummary& summary) const;

    std::size_t pointCount() const noexcept { return points_.size(); }
    static constexpr std::size_t capacity = 16384;

private:
    struct Point {
        double x;
        float v;
        std::int16_t brake;
        std::int16_t power;
        bool ats;
        std::uint8_t lamps;  // bit k: drive.lamps[k] is not 0
    };
    void thin();

    const Drive& drive_;
    std::string title_;
    std::vector<Point> points_;
    std::vector<Point> trips_;
    std::size_t tripCount_ = 0;
    Point last_{};
    bool haveLast_ = false;
    double dx_;
    double dv_ = 0.5;
};

}  // namespace atshost

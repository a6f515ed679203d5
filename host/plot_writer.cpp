#include "host/plot_writer.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace atshost {
namespace {

constexpr std::size_t maxTripMarkers = 200;

std::int16_t clampNotch(std::int32_t n) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(n, -1000, 1000));
}

// Works byte by byte, which leaves UTF-8 sequences intact since the four replaced characters are
// ASCII. Text must pass through here exactly once: "a<b" becomes "a&lt;b", and a second pass would
// turn that into "a&amp;lt;b". Widths are measured on the text before escaping, because that is
// what the reader sees.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A round step for about `count` ticks over `span`.
double tickStep(double span, int count) {
    // The span must be above zero, as the logarithm below has no finite value for zero; plotSvg
    // widens an empty axis before it calls this. For a span of 1280 and 10 ticks, raw is 128 and
    // magnitude 100; 1 * 100 is too small, so the step is 2 * 100 = 200.
    const double raw = span / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= m * magnitude) return m * magnitude;
    }
    // Reached only if rounding in the logarithm or the power leaves raw slightly above ten times
    // the magnitude.
    return 10.0 * magnitude;
}

}  // namespace

PlotRecorder::PlotRecorder(const Drive& drive, std::string title)
    : drive_(drive), title_(std::move(title)), dx_((drive.length - drive.startLocation) / 4000.0) {
    points_.reserve(capacity);
    trips_.reserve(maxTripMarkers);
}

void PlotRecorder::frame(double location, double speed, const ATS_HANDLES& handles, bool atsBrake,
                         const std::int32_t* panel) {
    std::uint8_t lamps = 0;
    for (std::size_t k = 0; k < drive_.lamps.size(); ++k) {
        if (panel[drive_.lamps[k].slot] != 0) lamps = static_cast<std::uint8_t>(lamps | (1u << k));
    }
    const Point p{location, static_cast<float>(speed), clampNotch(handles.brake), clampNotch(handles.power), atsBrake,
                  lamps};
    last_ = p;
    haveLast_ = true;
    if (!points_.empty()) {
        const Point& q = points_.back();
        const bool changed = p.brake != q.brake || p.power != q.power || p.ats != q.ats || p.lamps != q.lamps;
        if (!changed && std::fabs(p.x - q.x) < dx_ && std::fabs(p.v - q.v) < dv_) return;
    }
    if (points_.size() == capacity) thin();
    points_.push_back(p);
}

void PlotRecorder::trip(double location, double speed) {
    tripCount_ += 1;
    if (trips_.size() < maxTripMarkers) trips_.push_back(Point{location, static_cast<float>(speed), 0, 0, true, 0});
}

// Drops every other point that carries no change of notch or ATS brake, and coarsens the thresholds; if that
// frees too little, drops every other point whatever it carries.
void PlotRecorder::thin() {
    dx_ *= 2.0;
    dv_ *= 2.0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const bool change = i == 0 || points_[i].brake != points_[i - 1].brake ||
                            points_[i].power != points_[i - 1].power || points_[i].ats != points_[i - 1].ats ||
                            points_[i].lamps != points_[i - 1].lamps;
        if (change || i % 2 == 0) points_[kept++] = points_[i];
    }
    points_.resize(kept);
    if (points_.size() > capacity * 3 / 4) {
        kept = 0;
        for (std::size_t i = 0; i < points_.size(); i += 2) points_[kept++] = points_[i];
        points_.resize(kept);
    }
}

std::string PlotRecorder::svg(const DriveSummary& summary) const {
    std::vector<Point> pts = points_;
    if (haveLast_) pts.push_back(last_);
    constexpr double W = 1280, left = 70, right = 1250;
    constexpr double speedTop = 80, speedBottom = 420, notchTop = 455, notchBottom = 600, stripTop = 632,
                     stripBottom = 690;
    const double lampTop = 700;
    const double legendY = lampTop + 18.0 * static_cast<double>(drive_.lamps.size()) + 22;
    const double H = legendY + 16;
    const double x0 = drive_.startLocation;
    double x1 = drive_.length;
    for (const auto& p : pts) x1 = std::max(x1, p.x);
    double vmax = summary.topSpeed;
    for (const auto& t : drive_.targets) vmax = std::max(vmax, t.speed);
    vmax = std::max(20.0, std::ceil((vmax + 5.0) / 20.0) * 20.0);
    int nmax = drive_.train.brakeNotches + 1;
    for (const auto& p : pts) nmax = std::max<int>(nmax, std::max(p.brake, p.power));
    nmax = std::max(nmax, drive_.train.powerNotches);

    auto X = [&](double x) { return left + (x - x0) / (x1 - x0) * (right - left); };
    auto VY = [&](double v) { return speedBottom - std::clamp(v, 0.0, vmax) / vmax * (speedBottom - speedTop); };
    auto NY = [&](double n) { return notchBottom - std::clamp(n, 0.0, double(nmax)) / nmax * (notchBottom - notchTop); };

    fmt::memory_buffer b;
    auto out = std::back_inserter(b);
    fmt::format_to(out,
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
                   "font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n",
                   W, H);
    fmt::format_to(out, "<text x=\"{}\" y=\"28\" font-size=\"18\" font-weight=\"bold\">{}</text>\n", left,
                   escape(title_));
    fmt::format_to(out,
                   "<text x=\"{}\" y=\"50\" fill=\"#333\">{:.0f} m in {:.1f} s, top speed {:.1f} km/h · {} trip{} · "
                   "{:.1f} s under ATS brake · {} station stop{}, {} missed · {} reset{} · ended: {}</text>\n",
                   left, summary.distance, summary.time, summary.topSpeed, summary.trips, summary.trips == 1 ? "" : "s",
                   summary.atsBrakeTime, summary.stations, summary.stations == 1 ? "" : "s", summary.missed,
                   summary.resets, summary.resets == 1 ? "" : "s",
                   endName(summary.end).text);

    // Stretches under ATS brake, over both panels.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        if (!pts[i].ats) continue;
        std::size_t j = i;
        while (j + 1 < pts.size() && pts[j].ats) ++j;
        const double a = X(std::min(pts[i].x, pts[j].x)), z = X(std::max(pts[i].x, pts[j].x));
        for (auto [top, bottom] : {std::pair{speedTop, speedBottom}, std::pair{notchTop, notchBottom}}) {
            fmt::format_to(out, "<rect x=\"{:.1f}\" y=\"{}\" width=\"{:.1f}\" height=\"{}\" fill=\"#e53935\" "
                                "fill-opacity=\"0.13\"/>\n",
                           a, top, std::max(1.0, z - a), bottom - top);
        }
        i = j;
    }

    // Grid and axes.
    const double xs = tickStep(x1 - x0, 10);
    for (double x = std::ceil(x0 / xs) * xs; x <= x1 + 1e-9; x += xs) {
        fmt::format_to(out, "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"#e6e6e6\"/>\n", X(x),
                       speedTop, notchBottom);
        fmt::format_to(out, "<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\" fill=\"#555\">{:g}</text>\n", X(x),
                       notchBottom + 15, x);
    }
    fmt::format_to(out, "<text x=\"{}\" y=\"{}\" text-anchor=\"end\" fill=\"#555\">location (m)</text>\n", right,
                   notchBottom + 29);
    for (double v = 0; v <= vmax + 1e-9; v += 20) {
        fmt::format_to(out, "<line x1=\"{0}\" x2=\"{2}\" y1=\"{1:.1f}\" y2=\"{1:.1f}\" stroke=\"#e6e6e6\"/>\n", left,
                       VY(v), right);
        fmt::format_to(out, "<text x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\" fill=\"#555\">{:g}</text>\n", left - 6,
                       VY(v) + 4, v);
    }
    fmt::format_to(out, "<text x=\"18\" y=\"{}\" transform=\"rotate(-90 18 {})\" text-anchor=\"middle\" "
                        "fill=\"#555\">speed (km/h)</text>\n",
                   (speedTop + speedBottom) / 2, (speedTop + speedBottom) / 2);
    for (int n = 0; n <= nmax; n += (nmax > 12 ? 2 : 1)) {
        fmt::format_to(out, "<line x1=\"{0}\" x2=\"{2}\" y1=\"{1:.1f}\" y2=\"{1:.1f}\" stroke=\"#eeeeee\"/>\n", left,
                       NY(n), right);
        fmt::format_to(out, "<text x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\" fill=\"#555\" font-size=\"10\">{}</text>\n",
                       left - 6, NY(n) + 3, n);
    }
    fmt::format_to(out, "<text x=\"18\" y=\"{}\" transform=\"rotate(-90 18 {})\" text-anchor=\"middle\" "
                        "fill=\"#555\">notch</text>\n",
                   (notchTop + notchBottom) / 2, (notchTop + notchBottom) / 2);
    const double eb = drive_.train.brakeNotches + 1;
    fmt::format_to(out, "<line x1=\"{0}\" x2=\"{2}\" y1=\"{1:.1f}\" y2=\"{1:.1f}\" stroke=\"#c62828\" "
                        "stroke-dasharray=\"2,3\"/><text x=\"{3}\" y=\"{4:.1f}\" fill=\"#c62828\" font-size=\"10\">"
                        "emergency</text>\n",
                   left, NY(eb), right, right - 52, NY(eb) - 3);
    for (double y : {speedBottom, notchBottom}) {
        fmt::format_to(out, "<line x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\" stroke=\"#999\"/>\n", left, right, y, y);
    }

    // Stations and beacons.
    for (const auto& s : drive_.stations) {
        if (s.at < x0 || s.at > x1) continue;
        fmt::format_to(out, "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"#2e7d32\" "
                            "stroke-width=\"2\"/>\n",
                       X(s.at), speedTop - 6, stripBottom);
        const double sx = X(s.at);
        fmt::format_to(out, "<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"{}\" fill=\"#2e7d32\" "
                            "font-weight=\"bold\">{} ({:g} s)</text>\n",
                       sx, speedTop - 10, sx > right - 120 ? "end" : sx < left + 120 ? "start" : "middle", escape(s.name.empty() ? "station" : s.name), s.dwell);
    }
    int row = 0;
    double lastLabel = -1e9;
    for (const auto& beacon : drive_.beacons) {
        if (beacon.at < x0 || beacon.at > x1) continue;
        const double bx = X(beacon.at);
        fmt::format_to(out, "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"#6a1b9a\" "
                            "stroke-opacity=\"0.5\" stroke-dasharray=\"3,3\"/>\n",
                       bx, speedTop, stripTop);
        row = bx - lastLabel < 70 ? (row + 1) % 4 : 0;
        lastLabel = bx;
        fmt::format_to(out, "<path d=\"M{0:.1f} {1} l-4 7 h8 z\" fill=\"#6a1b9a\"/><text x=\"{0:.1f}\" y=\"{2}\" "
                            "text-anchor=\"middle\" fill=\"#6a1b9a\" font-size=\"10\">{3}:{4}/{5}</text>\n",
                       bx, stripTop, stripTop + 19 + row * 12, beacon.data.type, beacon.data.signal,
                       beacon.data.value);
    }

    // Target speeds.
    {
        fmt::format_to(out, "<polyline fill=\"none\" stroke=\"#9e9e9e\" stroke-width=\"1.5\" stroke-dasharray=\"6,4\" "
                            "points=\"");
        double prev = drive_.targets.front().speed;
        fmt::format_to(out, "{:.1f},{:.1f} ", X(x0), VY(prev));
        for (const auto& t : drive_.targets) {
            if (t.at <= x0) {
                prev = t.speed;
                continue;
            }
            if (t.at > x1) break;
            fmt::format_to(out, "{0:.1f},{1:.1f} {0:.1f},{2:.1f} ", X(t.at), VY(prev), VY(t.speed));
            prev = t.speed;
        }
        fmt::format_to(out, "{:.1f},{:.1f}\"/>\n", X(x1), VY(prev));
    }

    // Speed, then the notches as steps.
    fmt::format_to(out, "<polyline fill=\"none\" stroke=\"#1565c0\" stroke-width=\"2\" points=\"");
    for (const auto& p : pts) fmt::format_to(out, "{:.1f},{:.1f} ", X(p.x), VY(p.v < 0 ? -p.v : p.v));
    fmt::format_to(out, "\"/>\n");
    for (int which = 0; which < 2; ++which) {
        fmt::format_to(out, "<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\" points=\"",
                       which == 0 ? "#c62828" : "#1e88e5");
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const double n = which == 0 ? pts[i].brake : pts[i].power;
            if (i > 0) {
                const double prev = which == 0 ? pts[i - 1].brake : pts[i - 1].power;
                fmt::format_to(out, "{:.1f},{:.1f} ", X(pts[i].x), NY(prev));
            }
            fmt::format_to(out, "{:.1f},{:.1f} ", X(pts[i].x), NY(n));
        }
        fmt::format_to(out, "\"/>\n");
    }

    // Trips; markers closer than a few pixels to the previous one are left out, and so are labels too close.
    double lastMarker = -1e9;
    double lastTripLabel = -1e9;
    for (const auto& t : trips_) {
        const double tx = X(t.x), ty = VY(t.v < 0 ? -t.v : t.v);
        if (tx - lastMarker < 12) continue;
        lastMarker = tx;
        fmt::format_to(out, "<path d=\"M{0:.1f} {1:.1f} l-6 -11 h12 z\" fill=\"#e53935\" stroke=\"#b71c1c\"/>\n", tx,
                       ty - 3);
        if (tx - lastTripLabel < 60) continue;
        lastTripLabel = tx;
        fmt::format_to(out, "<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"middle\" fill=\"#b71c1c\" "
                            "font-weight=\"bold\">ATS</text>\n",
                       tx, ty - 17);
    }
    if (tripCount_ > trips_.size()) {
        fmt::format_to(out, "<text x=\"{}\" y=\"{}\" text-anchor=\"end\" fill=\"#b71c1c\">{} more trips not marked"
                            "</text>\n",
                       right, speedTop + 14, tripCount_ - trips_.size());
    }

    // Panel slots as rows of stretches where they are lit.
    for (std::size_t k = 0; k < drive_.lamps.size(); ++k) {
        const double y = lampTop + 18.0 * static_cast<double>(k);
        fmt::format_to(out, "<line x1=\"{0}\" x2=\"{1}\" y1=\"{2}\" y2=\"{2}\" stroke=\"#eeeeee\" stroke-width=\"8\"/>\n",
                       left, right, y);
        fmt::format_to(out, "<text x=\"{}\" y=\"{}\" text-anchor=\"end\" font-size=\"10\" fill=\"#ef6c00\">"
                            "panel {}</text><text x=\"{}\" y=\"{}\" font-size=\"10\" fill=\"#ef6c00\">{}</text>\n",
                       left - 6, y + 3, drive_.lamps[k].slot, left + 4, y - 6, escape(drive_.lamps[k].name));
        const auto bit = static_cast<std::uint8_t>(1u << k);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            if ((pts[i].lamps & bit) == 0) continue;
            std::size_t j = i;
            while (j + 1 < pts.size() && (pts[j].lamps & bit) != 0) ++j;
            fmt::format_to(out, "<line x1=\"{0:.1f}\" x2=\"{1:.1f}\" y1=\"{2}\" y2=\"{2}\" stroke=\"#ef6c00\" "
                                "stroke-width=\"8\"/>\n",
                           X(std::min(pts[i].x, pts[j].x)), std::max(X(std::max(pts[i].x, pts[j].x)), X(pts[i].x) + 1), y);
            i = j;
        }
    }

    // Legend.
    struct Entry {
        const char* colour;
        const char* text;
        bool dashed;
    };
    const Entry legend[] = {{"#1565c0", "speed", false},
                            {"#e53935", "ATS began to brake", false},
                            {"#9e9e9e", "driver's target speed", true},
                            {"#c62828", "brake notch (returned)", false},
                            {"#1e88e5", "power notch (returned)", false},
                            {"#6a1b9a", "beacon type:signal/value", true},
                            {"#2e7d32", "station stop (dwell)", false}};
    double lx = left;
    for (const auto& e : legend) {
        if (std::string_view(e.text) == "ATS began to brake") {
            fmt::format_to(out, "<path d=\"M{0} {1} l-6 -11 h12 z\" fill=\"#e53935\" stroke=\"#b71c1c\"/>", lx + 11,
                           legendY + 6);
        } else {
            fmt::format_to(out, "<line x1=\"{0}\" x2=\"{1}\" y1=\"{4}\" y2=\"{4}\" stroke=\"{2}\" stroke-width=\"2.5\"{3}/>",
                           lx, lx + 22, e.colour, e.dashed ? " stroke-dasharray=\"5,3\"" : "", legendY);
        }
        fmt::format_to(out, "<text x=\"{}\" y=\"{}\" font-size=\"11\">{}</text>\n", lx + 27, legendY + 4, e.text);
        lx += 36 + 5.6 * static_cast<double>(std::string_view(e.text).size());
    }
    fmt::format_to(out, "<rect x=\"{0}\" y=\"{2}\" width=\"22\" height=\"12\" fill=\"#e53935\" fill-opacity=\"0.25\"/>"
                        "<text x=\"{1}\" y=\"{3}\" font-size=\"11\">under ATS brake</text>\n",
                   lx, lx + 27, legendY - 6, legendY + 4);
    fmt::format_to(out, "</svg>\n");
    return std::string(b.data(), b.size());
}

}  // namespace atshost

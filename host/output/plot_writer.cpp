#include "host/output/plot_writer.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "interface/sound.hpp"

namespace atshost {
namespace {

using Point = DriveHistory::Point;
using Event = DriveHistory::Event;
using EventKind = DriveHistory::EventKind;

// Colours, one per kind of thing, none shared.
constexpr const char* speedColour = "#1565c0";
constexpr const char* limitColour = "#6a1b9a";
constexpr const char* targetColour = "#9e9e9e";
constexpr const char* brakeColour = "#c62828";
constexpr const char* driverBrakeColour = "#ff8f00";
constexpr const char* powerColour = "#2e7d32";
constexpr const char* driverPowerColour = "#9ccc65";
constexpr const char* tripColour = "#e53935";
constexpr const char* beaconColour = "#00838f";
constexpr const char* stationColour = "#5d4037";
constexpr const char* keyColour = "#37474f";
constexpr const char* doorColour = "#8d6e63";
constexpr const char* resetColour = "#d81b60";
constexpr const char* lampColour = "#ef6c00";
constexpr const char* soundColour = "#3949ab";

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
    const double raw = span / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= m * magnitude) return m * magnitude;
    }
    return 10.0 * magnitude;
}

// The width of a label in pixels, at the plot's font sizes (a little generous, so that labels keep apart).
double textWidth(std::string_view text, double size) { return 0.6 * size * static_cast<double>(text.size()) + 4.0; }

// `text` in lines of at most `width` pixels at `size`, broken between words; at most `most` lines. What does not fit
// (more lines, or a word longer than a line, which ends the text) is left out, the last line ending in an ellipsis.
std::vector<std::string> wrap(std::string_view text, double width, double size, std::size_t most) {
    const auto fits = [&](std::string_view line) { return textWidth(line, size) <= width; };
    std::vector<std::string> lines;
    std::string line;
    bool cut = false;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        const std::string longer = line.empty() ? std::string(word) : fmt::format("{} {}", line, word);
        if (fits(longer)) {
            line = longer;
            continue;
        }
        if (!fits(word)) {
            line = longer;
            cut = true;
            break;
        }
        lines.push_back(line);
        line = word;
        if (lines.size() == most) {
            line.clear();
            cut = true;
            break;
        }
    }
    if (!line.empty()) lines.push_back(line);
    if (cut) {
        // Whole characters off the end (a UTF-8 sequence goes at once) until the ellipsis fits.
        std::string& last = lines.back();
        while (!last.empty() && !fits(last + "…")) {
            while (!last.empty() && (static_cast<unsigned char>(last.back()) & 0xC0) == 0x80) last.pop_back();
            if (!last.empty()) last.pop_back();
        }
        last += "…";
    }
    return lines;
}

// Labels in lanes: a label goes into the first lane whose last label ends before it starts; with every lane taken
// it is left out (its marker stays). No two labels overlap.
class Lanes {
public:
    explicit Lanes(int count) : ends_(static_cast<std::size_t>(count), -1e300) {}
    int place(double from, double to) {
        for (std::size_t i = 0; i < ends_.size(); ++i) {
            if (from >= ends_[i]) {
                ends_[i] = to + 4.0;
                used_ = std::max(used_, static_cast<int>(i) + 1);
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int used() const noexcept { return used_; }

private:
    std::vector<double> ends_;
    int used_ = 0;
};

// A label placed in a lane (-1: left out, its marker stays) at `x`, its left end.
struct Placed {
    double x;
    int lane;
    const Event* event;
};

// Where everything of a plot goes: the axis's range and scales, the labels placed in their lanes, and the heights
// of the plot's bands (title, speed panel, notch panel, keys and doors, rows, legend). Every section draws from it.
struct PlotLayout {
    const DriveHistory& record;
    const DriveSummary& summary;
    const Drive& drive;
    bool byTime;
    const std::vector<Point>& pts;
    double a0 = 0.0, a1 = 1.0;  // the axis's range
    double vmax = 20.0;          // km/h at the top of the speed panel
    int nmax = 1;                // the notch at the top of the notch panel
    std::vector<const DriveHistory::Column*> rows{};
    std::vector<std::string> why{};  // why the drive ended early, in lines
    std::vector<Placed> topLabels{};    // stations and beacons, above the speed panel
    std::vector<Placed> eventLabels{};  // keys, doors and resets, below the notch panel
    double speedTop = 0, speedBottom = 0, notchTop = 0, notchBottom = 0, eventTop = 0, rowTop = 0, rowsBottom = 0,
           legendTop = 0, H = 0;

    static constexpr double W = 1280, left = 200, right = 1250;
    static constexpr double fontSize = 11;
    static constexpr double rowHeight = 16;

    double at(double t, double x) const { return byTime ? t : x; }
    double X(double a) const { return left + (a - a0) / (a1 - a0) * (right - left); }
    double VY(double v) const { return speedBottom - std::clamp(v, 0.0, vmax) / vmax * (speedBottom - speedTop); }
    double NY(double n) const {
        return notchBottom - std::clamp(n, 0.0, double(nmax)) / nmax * (notchBottom - notchTop);
    }
};

// The events of `kinds`, each label centred on its marker and placed in the first free of `lanes` lanes; and how
// many lanes they took.
std::pair<std::vector<Placed>, int> placeLabels(const PlotLayout& L, std::initializer_list<EventKind> kinds, int lanes,
                                                double size) {
    Lanes placer(lanes);
    std::vector<Placed> out;
    for (const Event& e : L.record.events()) {
        if (std::find(kinds.begin(), kinds.end(), e.kind) == kinds.end()) continue;
        const double x = L.X(L.at(e.t, e.x));
        const double w = textWidth(e.text, size);
        const double from = std::clamp(x - w / 2, L.left - 40, L.right + 20 - w);
        out.push_back({from, placer.place(from, from + w), &e});
    }
    return {out, placer.used()};
}

PlotLayout layoutOf(const DriveHistory& record, const DriveSummary& summary) {
    PlotLayout L{record, summary, record.drive(), record.window().byTime, record.points()};
    const Drive& drive = L.drive;
    const bool byTime = L.byTime;
    const std::vector<Point>& pts = L.pts;
    const auto at = [&](double t, double x) { return L.at(t, x); };

    // The axis: the recorded part of the drive.
    double a0 = byTime ? 0.0 : drive.startLocation;
    double a1 = byTime ? summary.time : drive.length;
    if (!pts.empty()) {
        a0 = std::isfinite(record.window().from) ? at(pts.front().t, pts.front().x) : std::min(a0, at(pts.front().t, pts.front().x));
        a1 = at(pts.back().t, pts.back().x);
        if (!byTime) {
            for (const Point& p : pts) a1 = std::max(a1, p.x);
            if (!std::isfinite(record.window().to)) a1 = std::max(a1, drive.length);
        }
    }
    if (a1 <= a0) a1 = a0 + 1.0;
    L.a0 = a0;
    L.a1 = a1;

    double vmax = summary.topSpeed;
    for (const Point& p : pts) {
        vmax = std::max(vmax, static_cast<double>(std::fabs(p.v)));
        if (!std::isnan(p.limit)) vmax = std::max(vmax, static_cast<double>(p.limit));
    }
    if (!byTime) {
        for (const auto& t : drive.targets) vmax = std::max(vmax, t.speed);
    }
    L.vmax = std::max(20.0, std::ceil((vmax + 5.0) / 20.0) * 20.0);
    int nmax = std::max(drive.train.brakeNotches + 1, drive.train.powerNotches);
    for (const Point& p : pts) nmax = std::max(nmax, std::min(1000, std::max({p.brake, p.power, p.driverBrake, p.driverPower})));
    L.nmax = nmax;

    for (const auto& c : record.columns()) {
        if (c.row) L.rows.push_back(&c);
    }

    // Labels above the speed panel: stations and beacons.
    int topLanes = 0;
    std::tie(L.topLabels, topLanes) = placeLabels(L, {EventKind::Station, EventKind::Missed, EventKind::Beacon}, 4, 10);
    // Why a drive ended early, as the summary gives it, below the subtitle.
    if (!summary.reason.empty()) L.why = wrap("why: " + summary.reason, L.right - L.left, 11, 3);
    const double topStrip = 62 + 14.0 * static_cast<double>(L.why.size());
    L.speedTop = topStrip + 13.0 * std::max(1, topLanes) + 8;
    L.speedBottom = L.speedTop + 300;
    L.notchTop = L.speedBottom + 30;
    L.notchBottom = L.notchTop + 130;
    const double axisBottom = L.notchBottom + 34;
    int eventLanes = 0;
    std::tie(L.eventLabels, eventLanes) = placeLabels(L, {EventKind::Key, EventKind::Door, EventKind::Reset}, 4, 10);
    L.eventTop = axisBottom + 6;
    const double eventBottom = L.eventTop + 13.0 * std::max(1, eventLanes) + 6;
    L.rowTop = eventBottom + 10;
    L.rowsBottom = L.rowTop + L.rowHeight * static_cast<double>(L.rows.size());
    L.legendTop = L.rowsBottom + 16;
    L.H = L.legendTop + 66;
    return L;
}

// The plot's text as it is written: the lines and shapes, and the labels inside the panels, which go into a buffer
// of their own, drawn after every line and shading, each with a halo of the background's colour so that no line
// runs through its text.
struct PlotText {
    fmt::memory_buffer body;
    fmt::memory_buffer labelBuffer;
    std::back_insert_iterator<fmt::memory_buffer> out{body};
    std::back_insert_iterator<fmt::memory_buffer> labels{labelBuffer};
};

void drawHeader(const PlotLayout& L, PlotText& svg, const std::string& title) {
    const DriveSummary& summary = L.summary;
    auto out = svg.out;
    const double left = L.left;
    fmt::format_to(out,
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
                   "font-family=\"sans-serif\" font-size=\"{2}\">\n<rect width=\"100%\" height=\"100%\" "
                   "fill=\"white\"/>\n",
                   L.W, L.H, L.fontSize);
    fmt::format_to(out, "<text x=\"{}\" y=\"28\" font-size=\"18\" font-weight=\"bold\">{}</text>\n", left,
                   escape(title));
    fmt::format_to(out,
                   "<text x=\"{}\" y=\"48\" fill=\"#333\">{:.0f} m in {:.1f} s, top speed {:.1f} km/h · {} trip{} · "
                   "{:.1f} s under ATS brake · {} station stop{}, {} missed · {} reset{} · ended: {}</text>\n",
                   left, summary.distance, summary.time, summary.topSpeed, summary.trips,
                   summary.trips == 1 ? "" : "s", summary.atsBrakeTime, summary.stations,
                   summary.stations == 1 ? "" : "s", summary.missed, summary.resets, summary.resets == 1 ? "" : "s",
                   endName(summary.end).text);
    for (std::size_t i = 0; i < L.why.size(); ++i) {
        fmt::format_to(out, "<text x=\"{}\" y=\"{}\" fill=\"#b71c1c\">{}</text>\n", left,
                       62.0 + 14.0 * static_cast<double>(i), escape(L.why[i]));
    }
}

// Stretches under ATS brake, over both panels.
void drawAtsShading(const PlotLayout& L, PlotText& svg) {
    auto out = svg.out;
    const auto& pts = L.pts;
    const double speedTop = L.speedTop, speedBottom = L.speedBottom, notchTop = L.notchTop, notchBottom = L.notchBottom;

    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (!pts[i].ats) continue;
        std::size_t j = i;
        while (j + 1 < pts.size() && pts[j + 1].ats) ++j;
        const double end = j + 1 < pts.size() ? L.at(pts[j + 1].t, pts[j + 1].x) : L.at(pts[j].t, pts[j].x);
        const double a = L.X(std::min(L.at(pts[i].t, pts[i].x), end)), z = L.X(std::max(L.at(pts[i].t, pts[i].x), end));
        for (auto [top, bottom] : {std::pair{speedTop, speedBottom}, std::pair{notchTop, notchBottom}}) {
            fmt::format_to(out,
                           "<rect x=\"{:.1f}\" y=\"{}\" width=\"{:.1f}\" height=\"{}\" fill=\"{}\" "
                           "fill-opacity=\"0.13\"/>\n",
                           a, top, std::max(1.0, z - a), bottom - top, tripColour);
        }
        i = j;
    }
}

// Grid and axes.
void drawGrid(const PlotLayout& L, PlotText& svg) {
    auto out = svg.out;
    auto labels = svg.labels;
    const double a0 = L.a0, a1 = L.a1, vmax = L.vmax, left = L.left, right = L.right;
    const int nmax = L.nmax;
    const double speedTop = L.speedTop, speedBottom = L.speedBottom, notchTop = L.notchTop, notchBottom = L.notchBottom, rowsBottom = L.rowsBottom;
    const bool byTime = L.byTime;
    const Drive& drive = L.drive;

    const double step = tickStep(a1 - a0, 10);
    for (double a = std::ceil(a0 / step) * step; a <= a1 + 1e-9; a += step) {
        fmt::format_to(out, "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"#e6e6e6\"/>\n", L.X(a),
                       speedTop, rowsBottom);
        fmt::format_to(out, "<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\" fill=\"#555\">{:g}</text>\n", L.X(a),
                       notchBottom + 15, a);
    }
    fmt::format_to(out, "<text x=\"{}\" y=\"{}\" text-anchor=\"end\" fill=\"#555\">{}</text>\n", right,
                   notchBottom + 29, byTime ? "time (s)" : "location (m)");
    for (double v = 0; v <= vmax + 1e-9; v += 20) {
        fmt::format_to(out, "<line x1=\"{0}\" x2=\"{2}\" y1=\"{1:.1f}\" y2=\"{1:.1f}\" stroke=\"#e6e6e6\"/>\n", left,
                       L.VY(v), right);
        fmt::format_to(out, "<text x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\" fill=\"#555\">{:g}</text>\n", left - 6,
                       L.VY(v) + 4, v);
    }
    fmt::format_to(out,
                   "<text x=\"{0}\" y=\"{1}\" transform=\"rotate(-90 {0} {1})\" text-anchor=\"middle\" "
                   "fill=\"#555\">speed (km/h)</text>\n",
                   left - 40, (speedTop + speedBottom) / 2);
    for (int n = 0; n <= nmax; n += (nmax > 12 ? 2 : 1)) {
        fmt::format_to(out, "<line x1=\"{0}\" x2=\"{2}\" y1=\"{1:.1f}\" y2=\"{1:.1f}\" stroke=\"#eeeeee\"/>\n", left,
                       L.NY(n), right);
        fmt::format_to(out,
                       "<text x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\" fill=\"#555\" font-size=\"10\">{}</text>\n",
                       left - 6, L.NY(n) + 3, n);
    }
    fmt::format_to(out,
                   "<text x=\"{0}\" y=\"{1}\" transform=\"rotate(-90 {0} {1})\" text-anchor=\"middle\" "
                   "fill=\"#555\">notch</text>\n",
                   left - 40, (notchTop + notchBottom) / 2);
    const double eb = drive.train.brakeNotches + 1;
    fmt::format_to(out,
                   "<line x1=\"{0}\" x2=\"{2}\" y1=\"{1:.1f}\" y2=\"{1:.1f}\" stroke=\"{3}\" "
                   "stroke-dasharray=\"2,3\"/>\n",
                   left, L.NY(eb), right, brakeColour);
    fmt::format_to(labels, "<text x=\"{}\" y=\"{:.1f}\" fill=\"{}\" font-size=\"10\">emergency</text>\n", right - 52,
                   L.NY(eb) - 3, brakeColour);
    for (double y : {speedBottom, notchBottom}) {
        fmt::format_to(out, "<line x1=\"{}\" x2=\"{}\" y1=\"{}\" y2=\"{}\" stroke=\"#999\"/>\n", left, right, y, y);
    }
}

// Stations and beacons: a line at each, labels above the speed panel in lanes.
void drawStationsAndBeacons(const PlotLayout& L, PlotText& svg) {
    auto out = svg.out;
    auto labels = svg.labels;
    const double speedTop = L.speedTop, notchBottom = L.notchBottom;
    const auto& topLabels = L.topLabels;

    for (const Placed& p : topLabels) {
        const Event& e = *p.event;
        const double x = L.X(L.at(e.t, e.x));
        const bool beacon = e.kind == EventKind::Beacon;
        const char* colour = beacon ? beaconColour : stationColour;
        fmt::format_to(out,
                       "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"{3}\" stroke-opacity=\"{4}\""
                       "{5}/>\n",
                       x, speedTop, notchBottom, colour, beacon ? 0.5 : 0.9,
                       beacon ? " stroke-dasharray=\"3,3\"" : " stroke-width=\"2\"");
        if (beacon && e.limit) {
            fmt::format_to(out,
                           "<line x1=\"{0:.1f}\" x2=\"{1:.1f}\" y1=\"{2:.1f}\" y2=\"{2:.1f}\" stroke=\"{3}\" "
                           "stroke-width=\"3\"/>\n",
                           x - 7, x + 7, L.VY(*e.limit), beaconColour);
        }
        if (p.lane < 0) continue;
        const double y = speedTop - 8 - 13.0 * p.lane;
        fmt::format_to(out, "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1:.1f}\" y2=\"{2}\" stroke=\"{3}\" "
                            "stroke-opacity=\"0.35\"/>\n",
                       x, y + 2, speedTop, colour);
        fmt::format_to(labels, "<text x=\"{:.1f}\" y=\"{:.1f}\" fill=\"{}\" font-size=\"10\"{}>{}</text>\n", p.x + 2,
                       y, colour, beacon ? "" : " font-weight=\"bold\"", escape(e.text));
    }
}

// Target speeds, along the line only.
void drawLines(const PlotLayout& L, PlotText& svg) {
    auto out = svg.out;
    const auto& pts = L.pts;
    const double a0 = L.a0, a1 = L.a1;
    const bool byTime = L.byTime;
    const Drive& drive = L.drive;
    const DriveHistory& record = L.record;

    if (!byTime && !drive.targets.empty()) {
        fmt::format_to(out, "<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\" stroke-dasharray=\"6,4\" "
                            "points=\"",
                       targetColour);
        double prev = drive.targets.front().speed;
        for (const auto& t : drive.targets) {
            if (t.at <= a0) prev = t.speed;
        }
        fmt::format_to(out, "{:.1f},{:.1f} ", L.X(a0), L.VY(prev));
        for (const auto& t : drive.targets) {
            if (t.at <= a0) continue;
            if (t.at > a1) break;
            fmt::format_to(out, "{0:.1f},{1:.1f} {0:.1f},{2:.1f} ", L.X(t.at), L.VY(prev), L.VY(t.speed));
            prev = t.speed;
        }
        fmt::format_to(out, "{:.1f},{:.1f}\"/>\n", L.X(a1), L.VY(prev));
    }

    // The supervised limit as steps, where the panel shows one.
    if (record.hasLimit()) {
        bool open = false;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const double x = L.X(L.at(pts[i].t, pts[i].x));
            if (std::isnan(pts[i].limit)) {
                if (open) fmt::format_to(out, "\"/>\n");
                open = false;
                continue;
            }
            if (!open) {
                fmt::format_to(out, "<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\" points=\"",
                               limitColour);
                open = true;
            } else {
                fmt::format_to(out, "{:.1f},{:.1f} ", x, L.VY(pts[i - 1].limit));
            }
            fmt::format_to(out, "{:.1f},{:.1f} ", x, L.VY(pts[i].limit));
        }
        if (open) fmt::format_to(out, "\"/>\n");
    }

    // Speed, then the notches as steps: returned brake, the driver's brake handle, returned power.
    fmt::format_to(out, "<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"2\" points=\"", speedColour);
    for (const Point& p : pts) fmt::format_to(out, "{:.1f},{:.1f} ", L.X(L.at(p.t, p.x)), L.VY(std::fabs(p.v)));
    fmt::format_to(out, "\"/>\n");
    const auto steps = [&](const char* colour, const char* extra, auto value) {
        fmt::format_to(out, "<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"{} points=\"", colour, extra);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const double x = L.X(L.at(pts[i].t, pts[i].x));
            if (i > 0) fmt::format_to(out, "{:.1f},{:.1f} ", x, L.NY(value(pts[i - 1])));
            fmt::format_to(out, "{:.1f},{:.1f} ", x, L.NY(value(pts[i])));
        }
        fmt::format_to(out, "\"/>\n");
    };
    steps(driverPowerColour, " stroke-dasharray=\"5,3\"", [](const Point& p) { return double(p.driverPower); });
    steps(powerColour, "", [](const Point& p) { return double(p.power); });
    steps(brakeColour, "", [](const Point& p) { return double(p.brake); });
    steps(driverBrakeColour, " stroke-dasharray=\"5,3\"", [](const Point& p) { return double(p.driverBrake); });
}

// Trips: a triangle at each, the cause beside it in lanes inside the speed panel.
void drawTripsAndTicks(const PlotLayout& L, PlotText& svg) {
    auto out = svg.out;
    auto labels = svg.labels;
    const double left = L.left, right = L.right, fontSize = L.fontSize;
    const double speedTop = L.speedTop, notchBottom = L.notchBottom, eventTop = L.eventTop;
    const DriveHistory& record = L.record;
    const auto& eventLabels = L.eventLabels;

    {
        Lanes placer(6);
        for (const Event& e : record.events()) {
            if (e.kind != EventKind::Trip) continue;
            const double x = L.X(L.at(e.t, e.x));
            const double y = L.VY(std::fabs(e.v));
            fmt::format_to(out, "<path d=\"M{0:.1f} {1:.1f} l-6 -11 h12 z\" fill=\"{2}\" stroke=\"#b71c1c\"/>\n", x,
                           y - 3, tripColour);
            const std::string label = "trip: " + e.text;
            const double w = textWidth(label, fontSize);
            const double from = std::clamp(x - w / 2, left, right - w);
            const int lane = placer.place(from, from + w);
            if (lane < 0) continue;
            const double ly = speedTop + 14 + 14.0 * lane;
            fmt::format_to(out,
                           "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1:.1f}\" y2=\"{2:.1f}\" stroke=\"{3}\" "
                           "stroke-opacity=\"0.5\"/>\n",
                           x, ly + 3, y - 14, tripColour);
            fmt::format_to(labels, "<text x=\"{:.1f}\" y=\"{:.1f}\" fill=\"#b71c1c\" font-weight=\"bold\">{}</text>\n",
                           from + 2, ly, escape(label));
        }
    }

    // Keys, doors and resets: ticks on the axis, labels in lanes below it.
    for (const Placed& p : eventLabels) {
        const Event& e = *p.event;
        const double x = L.X(L.at(e.t, e.x));
        const char* colour = e.kind == EventKind::Reset ? resetColour : e.kind == EventKind::Door ? doorColour : keyColour;
        fmt::format_to(out, "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"{3}\"/>\n", x,
                       notchBottom, notchBottom + 6, colour);
        if (p.lane < 0) continue;
        const double y = eventTop + 10 + 13.0 * p.lane;
        fmt::format_to(labels, "<text x=\"{:.1f}\" y=\"{:.1f}\" fill=\"{}\" font-size=\"10\">{}</text>\n", p.x + 2,
                       y, colour, escape(e.text));
    }
}

// The rows: lamps lit, sounds sounding.
void drawRows(const PlotLayout& L, PlotText& svg) {
    auto out = svg.out;
    const double a0 = L.a0, a1 = L.a1, left = L.left, right = L.right, rowTop = L.rowTop, rowHeight = L.rowHeight;
    const Drive& drive = L.drive;
    const DriveHistory& record = L.record;
    const auto& rows = L.rows;

    const double endA = a1;
    const bool namedRows = !drive.lamps.empty();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& c = *rows[k];
        const double y = rowTop + rowHeight * static_cast<double>(k) + rowHeight / 2;
        const bool sound = c.kind == SlotKind::Sound;
        const char* colour = sound ? soundColour : lampColour;
        fmt::format_to(out, "<line x1=\"{0}\" x2=\"{1}\" y1=\"{2}\" y2=\"{2}\" stroke=\"#f0f0f0\" stroke-width=\"10\"/>\n",
                       left, right, y);
        // A row of a drive's `plot` line carries the name that line gives it, the trace column and the profile's
        // text in its tooltip; a profile's row the trace column, the profile's text in its tooltip.
        std::string label = c.name;
        std::string tip = c.label;
        if (namedRows) {
            label = c.label;
            tip = c.name;
            const NamedSlot* named = record.profile() != nullptr ? record.profile()->panelSlot(c.slot) : nullptr;
            if (named != nullptr && !named->text.empty()) tip += ": " + named->text;
        }
        fmt::format_to(out, "<text x=\"{}\" y=\"{}\" text-anchor=\"end\" font-size=\"10\" fill=\"{}\"><title>{}"
                            "</title>{}</text>\n",
                       left - 6, y + 3, colour, escape(tip), escape(label));
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            const auto& ch = c.changes[i];
            const double from = L.at(ch.t, ch.x);
            const double to = i + 1 < c.changes.size() ? L.at(c.changes[i + 1].t, c.changes[i + 1].x) : endA;
            const double xa = L.X(std::max(from, a0)), xb = L.X(std::min(std::max(to, from), endA));
            if (sound) {
                if (ch.value == ats::SoundStop) continue;
                if (ch.value == ats::SoundOnce) {
                    fmt::format_to(out, "<circle cx=\"{:.1f}\" cy=\"{}\" r=\"3.5\" fill=\"{}\"/>\n", xa, y, colour);
                    continue;
                }
                const bool loop = ch.value == ats::SoundLoop;
                fmt::format_to(out,
                               "<line x1=\"{0:.1f}\" x2=\"{1:.1f}\" y1=\"{2}\" y2=\"{2}\" stroke=\"{3}\" "
                               "stroke-width=\"{4}\" stroke-opacity=\"{5}\"/>\n",
                               xa, std::max(xb, xa + 1), y, colour, loop ? 10 : 4, loop ? 1.0 : 0.5);
            } else {
                if (ch.value == 0) continue;
                fmt::format_to(out,
                               "<line x1=\"{0:.1f}\" x2=\"{1:.1f}\" y1=\"{2}\" y2=\"{2}\" stroke=\"{3}\" "
                               "stroke-width=\"10\"/>\n",
                               xa, std::max(xb, xa + 1), y, colour);
            }
        }
    }
}

// What the record left out, and from where.
void drawCut(const PlotLayout& L, PlotText& svg) {
    auto out = svg.out;
    const double right = L.right, speedTop = L.speedTop, rowsBottom = L.rowsBottom, legendTop = L.legendTop;
    const bool byTime = L.byTime;
    const DriveHistory& record = L.record;
    if (record.droppedChanges() > 0 || record.droppedEvents() > 0) {
        // Where the repeated events stop being drawn: a line across the panels, and the text says from where.
        std::string where;
        if (const auto& cut = record.eventsCut()) {
            const double x = L.X(L.at(cut->t, cut->x));
            fmt::format_to(out, "<line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{1}\" y2=\"{2}\" stroke=\"#b71c1c\" "
                                "stroke-dasharray=\"2,4\"/>\n",
                           x, speedTop, rowsBottom);
            where = byTime ? fmt::format(" from {:.1f} s on", cut->t) : fmt::format(" from {:.0f} m on", cut->x);
        }
        fmt::format_to(out, "<text x=\"{}\" y=\"{}\" text-anchor=\"end\" fill=\"#b71c1c\">{} slot changes and {} "
                            "key, door, handle and beacon events{} not drawn (every trip, reset and station is)</text>\n",
                       right, legendTop - 4, record.droppedChanges(), record.droppedEvents(), where);
    }
}

// Legend, in two lines.
void drawLegend(const PlotLayout& L, PlotText& svg) {
    auto out = svg.out;
    const double left = L.left, right = L.right, legendTop = L.legendTop;
    const bool byTime = L.byTime;
    const DriveHistory& record = L.record;
    const auto& rows = L.rows;

    struct Entry {
        const char* colour;
        const char* text;
        int shape;  // 0 line, 1 dashed line, 2 triangle, 3 box, 4 thick bar, 5 dot
        bool shown = true;  // only what the plot can show
    };
    const bool anySound = std::any_of(rows.begin(), rows.end(), [](const auto* c) { return c->kind == SlotKind::Sound; });
    const bool anyLamp = std::any_of(rows.begin(), rows.end(), [](const auto* c) { return c->kind != SlotKind::Sound; });
    const Entry legend[] = {{speedColour, "speed", 0},
                            {limitColour, "supervised limit as the panel shows it", 0, record.hasLimit()},
                            {beaconColour, "beacon, its check's limit", 4},
                            {targetColour, "driver's target speed", 1, !byTime},
                            {tripColour, "trip and its cause", 2},
                            {tripColour, "under ATS brake", 3},
                            {stationColour, "station stop", 0},
                            {brakeColour, "brake returned", 0},
                            {driverBrakeColour, "driver's brake handle", 1},
                            {powerColour, "power returned", 0},
                            {driverPowerColour, "driver's power handle", 1},
                            {keyColour, "key", 0},
                            {doorColour, "doors", 0},
                            {resetColour, "reset", 0},
                            {lampColour, "lamp lit", 4, anyLamp},
                            {soundColour, "sound: loop, once, continue", 5, anySound}};
    double lx = left;
    double ly = legendTop + 6;
    for (const Entry& e : legend) {
        if (!e.shown) continue;
        const double w = 34 + textWidth(e.text, 11);
        if (lx + w > right) {
            lx = left;
            ly += 20;
        }
        switch (e.shape) {
            case 2:
                fmt::format_to(out, "<path d=\"M{0} {1} l-6 -11 h12 z\" fill=\"{2}\" stroke=\"#b71c1c\"/>", lx + 11,
                               ly + 6, e.colour);
                break;
            case 3:
                fmt::format_to(out, "<rect x=\"{}\" y=\"{}\" width=\"22\" height=\"12\" fill=\"{}\" "
                                    "fill-opacity=\"0.25\"/>",
                               lx, ly - 6, e.colour);
                break;
            case 4:
                fmt::format_to(out, "<line x1=\"{0}\" x2=\"{1}\" y1=\"{2}\" y2=\"{2}\" stroke=\"{3}\" "
                                    "stroke-width=\"6\"/>",
                               lx, lx + 22, ly, e.colour);
                break;
            case 5:
                fmt::format_to(out, "<line x1=\"{0}\" x2=\"{1}\" y1=\"{2}\" y2=\"{2}\" stroke=\"{3}\" "
                                    "stroke-width=\"6\"/><circle cx=\"{4}\" cy=\"{2}\" r=\"3\" fill=\"{3}\"/>",
                               lx, lx + 12, ly, e.colour, lx + 19);
                break;
            default:
                fmt::format_to(out, "<line x1=\"{0}\" x2=\"{1}\" y1=\"{4}\" y2=\"{4}\" stroke=\"{2}\" "
                                    "stroke-width=\"2.5\"{3}/>",
                               lx, lx + 22, e.colour, e.shape == 1 ? " stroke-dasharray=\"5,3\"" : "", ly);
        }
        fmt::format_to(out, "<text x=\"{}\" y=\"{}\" font-size=\"11\">{}</text>\n", lx + 27, ly + 4, e.text);
        lx += w;
    }
}

}  // namespace

std::string plotSvg(const DriveHistory& record, const DriveSummary& summary, const std::string& title) {
    const PlotLayout layout = layoutOf(record, summary);
    PlotText svg;
    drawHeader(layout, svg, title);
    drawAtsShading(layout, svg);
    drawGrid(layout, svg);
    drawStationsAndBeacons(layout, svg);
    drawLines(layout, svg);
    drawTripsAndTicks(layout, svg);
    drawRows(layout, svg);
    fmt::format_to(svg.out,
                   "<g stroke=\"white\" stroke-width=\"5\" stroke-linejoin=\"round\" paint-order=\"stroke\">\n{}</g>\n",
                   std::string_view(svg.labelBuffer.data(), svg.labelBuffer.size()));
    drawCut(layout, svg);
    drawLegend(layout, svg);
    fmt::format_to(svg.out, "</svg>\n");
    return std::string(svg.body.data(), svg.body.size());
}

}  // namespace atshost

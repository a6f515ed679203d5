#include "host/output/report_writer.hpp"

#include <cmath>

#include <fmt/format.h>

#include "host/output/report_assets.hpp"
#include "host/output/trace_writer.hpp"

namespace atshost {
namespace {

using Buffer = fmt::memory_buffer;

// A JSON string; <, > and & as escapes too, so that nothing in it can end the script element it sits in.
void appendString(Buffer& b, std::string_view text) {
    b.push_back('"');
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            b.push_back('\\');
            b.push_back(c);
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            fmt::format_to(std::back_inserter(b), "\\u{:04x}", u);
        } else {
            b.push_back(c);
        }
    }
    b.push_back('"');
}

// Numbers with three decimals, as the trace writes them (the cursor shows the trace's values).
void appendFixed(Buffer& b, double value) {
    if (!std::isfinite(value)) {
        b.append(std::string_view("null"));
        return;
    }
    char text[400];
    b.append(text, appendFixed3(text, value));
}

template <class Get>
void appendArray(Buffer& b, const std::vector<DriveHistory::Point>& points, const char* name, Get get) {
    fmt::format_to(std::back_inserter(b), "\"{}\":[", name);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) b.push_back(',');
        get(points[i]);
    }
    b.append(std::string_view("],"));
}

}  // namespace

std::string reportData(const DriveHistory& record, const DriveSummary& summary, const std::string& title) {
    Buffer b;
    auto out = std::back_inserter(b);
    const auto& pts = record.points();
    b.append(std::string_view("{\"title\":"));
    appendString(b, title);
    fmt::format_to(out,
                   ",\"byTime\":{},\"hasLimit\":{},\"plotLines\":{},\"brakeNotches\":{},\"powerNotches\":{},"
                   "\"summary\":{{\"distance\":{:.1f},\"time\":{:.2f},\"topSpeed\":{:.2f},\"trips\":{},"
                   "\"atsBrakeTime\":{:.2f},\"stations\":{},\"missed\":{},\"resets\":{},\"beacons\":{},\"end\":",
                   record.window().byTime, record.hasLimit(), !record.drive().lamps.empty(),
                   record.drive().train.brakeNotches, record.drive().train.powerNotches, summary.distance,
                   summary.time, summary.topSpeed, summary.trips, summary.atsBrakeTime, summary.stations,
                   summary.missed, summary.resets, summary.beacons);
    appendString(b, endName(summary.end).text);
    // Why a drive ended early, as the console's `why:` line has it (empty for a drive that ran to its end).
    b.append(std::string_view(",\"why\":"));
    appendString(b, summary.reason);
    fmt::format_to(out, "}},\"dropped\":{{\"events\":{},\"changes\":{}", record.droppedEvents(),
                   record.droppedChanges());
    // Where the repeated events (keys, doors, handles, beacons) stop being kept; every trip, reset and station is.
    if (const auto& cut = record.eventsCut()) fmt::format_to(out, ",\"cutT\":{:.3f},\"cutX\":{:.3f}", cut->t, cut->x);
    fmt::format_to(out, "}},\"points\":{{");
    using P = DriveHistory::Point;
    appendArray(b, pts, "t", [&](const P& p) { fmt::format_to(out, "{:.3f}", p.t); });
    appendArray(b, pts, "x", [&](const P& p) { appendFixed(b, p.x); });
    appendArray(b, pts, "v", [&](const P& p) { appendFixed(b, static_cast<double>(p.v)); });
    appendArray(b, pts, "limit", [&](const P& p) {
        if (std::isnan(p.limit)) {
            b.append(std::string_view("null"));
        } else {
            fmt::format_to(out, "{:g}", p.limit);
        }
    });
    appendArray(b, pts, "time", [&](const P& p) { fmt::format_to(out, "{}", p.time); });
    appendArray(b, pts, "brake", [&](const P& p) { fmt::format_to(out, "{}", p.brake); });
    appendArray(b, pts, "power", [&](const P& p) { fmt::format_to(out, "{}", p.power); });
    appendArray(b, pts, "reverser", [&](const P& p) { fmt::format_to(out, "{}", p.reverser); });
    appendArray(b, pts, "driverBrake", [&](const P& p) { fmt::format_to(out, "{}", p.driverBrake); });
    appendArray(b, pts, "driverPower", [&](const P& p) { fmt::format_to(out, "{}", p.driverPower); });
    appendArray(b, pts, "driverReverser", [&](const P& p) { fmt::format_to(out, "{}", p.driverReverser); });
    appendArray(b, pts, "ats", [&](const P& p) { b.push_back(p.ats ? '1' : '0'); });
    b.resize(b.size() - 1);  // the last comma
    b.append(std::string_view("},\"columns\":["));
    bool first = true;
    for (const auto& c : record.columns()) {
        if (!first) b.push_back(',');
        first = false;
        b.append(std::string_view("{\"name\":"));
        appendString(b, c.name);
        b.append(std::string_view(",\"label\":"));
        appendString(b, c.label);
        fmt::format_to(out, ",\"slot\":{},\"sound\":{},\"kind\":\"{}\",\"row\":{},\"t\":[", c.slot, c.sound,
                       slotKindName(c.kind), c.row);
        for (std::size_t i = 0; i < c.changes.size(); ++i) fmt::format_to(out, "{}{:.3f}", i ? "," : "", c.changes[i].t);
        b.append(std::string_view("],\"x\":["));
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            if (i > 0) b.push_back(',');
            appendFixed(b, c.changes[i].x);
        }
        b.append(std::string_view("],\"v\":["));
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            fmt::format_to(out, "{}{}", i ? "," : "", c.changes[i].value);
        }
        b.append(std::string_view("]}"));
    }
    b.append(std::string_view("],\"events\":["));
    first = true;
    for (const auto& e : record.events()) {
        if (!first) b.push_back(',');
        first = false;
        fmt::format_to(out, "{{\"t\":{:.3f},\"x\":", e.t);
        appendFixed(b, e.x);
        fmt::format_to(out, ",\"v\":{:.1f},\"kind\":\"{}\",\"text\":", std::fabs(e.v), DriveHistory::kindName(e.kind));
        appendString(b, e.text);
        if (e.limit) fmt::format_to(out, ",\"limit\":{:g}", *e.limit);
        b.push_back('}');
    }
    b.append(std::string_view("]}"));
    return std::string(b.data(), b.size());
}

std::string reportHtml(const DriveHistory& record, const DriveSummary& summary, const std::string& title) {
    const ReportAssets& assets = reportAssets();
    Buffer b;
    auto out = std::back_inserter(b);
    std::string escapedTitle;
    for (char c : title) {
        if (c == '<') escapedTitle += "&lt;";
        else if (c == '&') escapedTitle += "&amp;";
        else escapedTitle += c;
    }
    fmt::format_to(out,
                   "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                   "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                   "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n"
                   "<title>{}</title>\n<style>\n{}\n{}\n</style>\n</head>\n<body>\n"
                   "<script type=\"application/json\" id=\"drive-data\">",
                   escapedTitle, assets.chartStyle, assets.pageStyle);
    b.append(reportData(record, summary, title));
    fmt::format_to(out, "</script>\n<script>\n{}\n</script>\n<script>\n{}\n</script>\n</body>\n</html>\n",
                   assets.chartScript, assets.pageScript);
    return std::string(b.data(), b.size());
}

}  // namespace atshost

#include "host/drive_summary.hpp"

#include <array>

#include <fmt/format.h>


namespace atshost {
namespace {

constexpr std::array<SummaryValue, 10> values{{
    {"distance", [](const DriveSummary& s) { return s.distance; }, "distance: {:.1f} m\n", false},
    {"time", [](const DriveSummary& s) { return s.time; }, "time: {:.2f} s\n", false},
    {"frames", [](const DriveSummary& s) { return static_cast<double>(s.frames); }, "frames: {:.0f}\n", true},
    {"topSpeed", [](const DriveSummary& s) { return s.topSpeed; }, "top speed: {:.2f} km/h\n", false},
    {"trips", [](const DriveSummary& s) { return static_cast<double>(s.trips); }, "trips: {:.0f}\n", true},
    {"atsBrakeTime", [](const DriveSummary& s) { return s.atsBrakeTime; }, "ats brake time: {:.2f} s\n", false},
    {"stations", [](const DriveSummary& s) { return static_cast<double>(s.stations); }, "stations: {:.0f} stopped, ",
     true},
    {"missed", [](const DriveSummary& s) { return static_cast<double>(s.missed); }, "{:.0f} missed\n", true},
    {"resets", [](const DriveSummary& s) { return static_cast<double>(s.resets); }, "resets: {:.0f}\n", true},
    {"beacons", [](const DriveSummary& s) { return static_cast<double>(s.beacons); }, "beacons: {:.0f}\n", true},
}};

constexpr std::array<EndName, 4> ends{{
    {DriveEnd::EndOfLine, "line", "end of line"},
    {DriveEnd::TimeLimit, "time", "time limit"},
    {DriveEnd::DriverGaveUp, "gaveUp", "driver gave up"},
    {DriveEnd::StoodStill, "stood", "train stood still"},
}};

}  // namespace

std::span<const SummaryValue> summaryValues() { return values; }
std::span<const EndName> endNames() { return ends; }

const EndName& endName(DriveEnd end) noexcept {
    for (const EndName& e : ends) {
        if (e.end == end) return e;
    }
    // The four DriveEnd values all have a row; an enumerator added without one would be shown as
    // end of line.
    return ends.front();
}

std::vector<std::string> summaryNames() {
    std::vector<std::string> names;
    for (const SummaryValue& v : values) names.emplace_back(v.name);
    names.emplace_back("end");
    return names;
}

std::string formatSummary(const DriveSummary& s) {
    std::string out;
    for (const SummaryValue& v : values) fmt::format_to(std::back_inserter(out), fmt::runtime(v.text), v.of(s));
    fmt::format_to(std::back_inserter(out), "ended: {} at {:.1f} m\n", endName(s.end).text, s.endLocation);
    if (!s.reason.empty()) fmt::format_to(std::back_inserter(out), "why: {}\n", s.reason);
    return out;
}

std::vector<std::string> checkSummary(const std::string& file, const std::vector<SummaryExpect>& expects,
                                      const DriveSummary& s) {
    std::vector<std::string> failures;
    for (const SummaryExpect& e : expects) {
        if (e.name == "end") {
            const std::string_view actual = endName(s.end).name;
            if (e.text != actual) {
                failures.push_back(
                    fmt::format("{}:{}: expected end={}, got end={}", file, e.line, e.text, actual));
            }
            continue;
        }
        for (const SummaryValue& v : values) {
            if (v.name != e.name) continue;
            const double actual = v.of(s);
            if (compareHolds(e.op, actual, e.value)) continue;
            failures.push_back(fmt::format("{}:{}: expected {}{}{}, got {}={}", file, e.line, e.name,
                                           compareText(e.op), e.text, e.name,
                                           v.count ? fmt::format("{:.0f}", actual) : fmt::format("{:.2f}", actual)));
        }
    }
    return failures;
}

}  // namespace atshost

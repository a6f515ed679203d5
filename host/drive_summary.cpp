#include "host/drive_summary.hpp"

#include <array>

#include <fmt/format.h>

#include "host/drive.hpp"

namespace atshost {
namespace {

constexpr std::array<SummaryValue, 10> values{{
    {"distance", [](const DriveSummary& s) { return s.distance; }, "distance: {:.1f} m\n"},
    {"time", [](const DriveSummary& s) { return s.time; }, "time: {:.2f} s\n"},
    {"frames", [](const DriveSummary& s) { return static_cast<double>(s.frames); }, "frames: {:.0f}\n"},
    {"topSpeed", [](const DriveSummary& s) { return s.topSpeed; }, "top speed: {:.2f} km/h\n"},
    {"trips", [](const DriveSummary& s) { return static_cast<double>(s.trips); }, "trips: {:.0f}\n"},
    {"atsBrakeTime", [](const DriveSummary& s) { return s.atsBrakeTime; }, "ats brake time: {:.2f} s\n"},
    {"stations", [](const DriveSummary& s) { return static_cast<double>(s.stations); }, "stations: {:.0f} stopped, "},
    {"missed", [](const DriveSummary& s) { return static_cast<double>(s.missed); }, "{:.0f} missed\n"},
    {"resets", [](const DriveSummary& s) { return static_cast<double>(s.resets); }, "resets: {:.0f}\n"},
    {"beacons", [](const DriveSummary& s) { return static_cast<double>(s.beacons); }, "beacons: {:.0f}\n"},
}};

constexpr std::array<EndName, 3> ends{{
    {DriveEnd::EndOfLine, "line", "end of line"},
    {DriveEnd::TimeLimit, "time", "time limit"},
    {DriveEnd::DriverGaveUp, "gaveUp", "driver gave up"},
}};

}  // namespace

std::span<const SummaryValue> summaryValues() { return values; }
std::span<const EndName> endNames() { return ends; }

const EndName& endName(DriveEnd end) noexcept {
    for (const EndName& e : ends) {
        if (e.end == end) return e;
    }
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
    return out;
}

std::vector<std::string> checkSummary(const Drive& drive, const DriveSummary& s) {
    std::vector<std::string> failures;
    for (const SummaryExpect& e : drive.expects) {
        if (e.name == "end") {
            const std::string_view actual = endName(s.end).name;
            if (e.text != actual) {
                failures.push_back(
                    fmt::format("{}:{}: expected end={}, got end={}", drive.path, e.line, e.text, actual));
            }
            continue;
        }
        double actual = 0.0;
        for (const SummaryValue& v : values) {
            if (v.name == e.name) actual = v.of(s);
        }
        if (!compareHolds(e.op, actual, e.value)) {
            failures.push_back(fmt::format("{}:{}: expected {}{}{}, got {}={:.2f}", drive.path, e.line, e.name,
                                           compareText(e.op), e.text, e.name, actual));
        }
    }
    return failures;
}

}  // namespace atshost

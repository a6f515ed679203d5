#include "host/drive/drive_summary.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>


namespace atshost {
namespace {

constexpr std::array<SummaryValue, 10> values{{
    {"distance", [](const DriveSummary& s) { return s.distance; }, "distance: {} m\n", 1},
    {"time", [](const DriveSummary& s) { return s.time; }, "time: {} s\n", 2},
    {"frames", [](const DriveSummary& s) { return static_cast<double>(s.frames); }, "frames: {}\n", 0},
    {"topSpeed", [](const DriveSummary& s) { return s.topSpeed; }, "top speed: {} km/h\n", 2},
    {"trips", [](const DriveSummary& s) { return static_cast<double>(s.trips); }, "trips: {}\n", 0},
    {"atsBrakeTime", [](const DriveSummary& s) { return s.atsBrakeTime; }, "ats brake time: {} s\n", 2},
    {"stations", [](const DriveSummary& s) { return static_cast<double>(s.stations); }, "stations: {} stopped, ",
     0},
    {"missed", [](const DriveSummary& s) { return static_cast<double>(s.missed); }, "{} missed\n", 0},
    {"resets", [](const DriveSummary& s) { return static_cast<double>(s.resets); }, "resets: {}\n", 0},
    {"beacons", [](const DriveSummary& s) { return static_cast<double>(s.beacons); }, "beacons: {}\n", 0},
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
    return ends.front();
}

std::vector<std::string> summaryNames() {
    std::vector<std::string> names;
    for (const SummaryValue& v : values) names.emplace_back(v.name);
    names.emplace_back("end");
    return names;
}

std::string summaryNumber(const SummaryValue& value, const DriveSummary& summary) {
    return fmt::format("{:.{}f}", value.of(summary), value.decimals);
}

double shownNumber(double value, int decimals) noexcept {
    constexpr double scales[] = {1.0, 10.0, 100.0, 1000.0};
    const double scale = scales[decimals < 0 ? 0 : decimals > 3 ? 3 : decimals];
    const double p = value * scale;
    // Beyond 2^52 every double is a whole number of units at these scales: there is nothing to round.
    if (!(std::fabs(p) < 0x1p52)) return value;
    // The exact product is p + e (Dekker's product: the scale has few enough bits that both partial products are
    // exact), so that the rounding below sees the exact value, not p.
    const double split = 134217729.0 * value;  // 2^27 + 1
    const double high = split - (split - value);
    const double low = value - high;
    const double e = (high * scale - p) + low * scale;
    // Round p + e to a whole number, ties to even: the sign of (p - floor(p) - 0.5) + e decides, and a sum of two
    // doubles has the sign of its exact value.
    double whole = std::floor(p);
    const double past = ((p - whole) - 0.5) + e;
    if (past > 0.0 || (past == 0.0 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    // Both are exact, so the quotient is the double nearest to the decimal.
    return whole / scale;
}

std::string formatSummary(const DriveSummary& s) {
    std::string out;
    for (const SummaryValue& v : values) {
        fmt::format_to(std::back_inserter(out), fmt::runtime(v.text), summaryNumber(v, s));
    }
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
            // The value at the summary's precision, so that `topSpeed=80.54` holds for the 80.5412 that prints as
            // 80.54: the double nearest to the printed decimal, as the expected value is the one nearest to its text.
            if (compareHolds(e.op, shownNumber(v.of(s), v.decimals), e.value)) continue;
            const std::string printed = summaryNumber(v, s);
            failures.push_back(fmt::format("{}:{}: expected {}{}{}, got {}={}", file, e.line, e.name,
                                           compareText(e.op), e.text, e.name, printed));
        }
    }
    return failures;
}

}  // namespace atshost

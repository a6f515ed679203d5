// What a drive came to: the summary that `atshost drive` prints, that a drive's `expect` lines check and that the
// plot and the demo show. One table names every value: its name in an expect line, how the summary prints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/expectation.hpp"

namespace atshost {

enum class DriveEnd : std::uint8_t { EndOfLine, TimeLimit, DriverGaveUp, StoodStill };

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
    std::string reason;         // why the drive ended early (gave up, stood still), or empty
};

// One number of the summary.
struct SummaryValue {
    std::string_view name;                  // in an expect line: `expect trips=1`
    double (*of)(const DriveSummary&);
    std::string_view text;                  // how the summary prints it, a format for the number's text
    int decimals;                           // the decimals it is printed with; 0 for a count (trips=3)
};
std::span<const SummaryValue> summaryValues();

// The number as the summary prints it: with the value's decimals.
std::string summaryNumber(const SummaryValue& value, const DriveSummary& summary);
// The same number as a double: the one nearest to the decimal the summary prints for `value` at `decimals` places
// (0 to 3), which rounds the exact binary value to the nearest, ties to even. Worked out in arithmetic, with no text.
double shownNumber(double value, int decimals) noexcept;

// How a drive ended: its name in `expect end=...` and its text.
struct EndName {
    DriveEnd end;
    std::string_view name;  // line, time, gaveUp, stood
    std::string_view text;  // end of line, time limit, driver gave up, train stood still
};
const EndName& endName(DriveEnd end) noexcept;
std::span<const EndName> endNames();

// One `expect` item of a drive, checked against the summary.
struct SummaryExpect {
    int line = 0;
    std::string name;
    Compare op = Compare::Equal;
    double value = 0.0;
    std::string text;  // the value as written
};

// The names an `expect` line of a drive may use: every summary value, then `end`.
std::vector<std::string> summaryNames();

// The summary as "name: value" lines.
std::string formatSummary(const DriveSummary& summary);

// A drive's expect items against its summary: one "file:line: expected ..., got ..." per failing item. An item is
// checked against the value as the summary prints it (topSpeed at two decimals, distance at one, counts whole), so
// that the printed value holds for `=`; the message gives that value.
std::vector<std::string> checkSummary(const std::string& file, const std::vector<SummaryExpect>& expects,
                                      const DriveSummary& summary);

}  // namespace atshost

// The summary's values as they are checked: the double nearest to the decimal the summary prints, and a drive's
// expect lines checked against the summary.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/drive/drive.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/input/text_input.hpp"

namespace {

// What the printed text reads back as: the reference the arithmetic of shownNumber must meet exactly.
double readBack(double value, int decimals) {
    const std::string printed = fmt::format("{:.{}f}", value, decimals);
    double shown = 0.0;
    std::from_chars(printed.data(), printed.data() + printed.size(), shown);
    return shown;
}

void expectSame(double value, int decimals) {
    const double shown = atshost::shownNumber(value, decimals);
    const double reference = readBack(value, decimals);
    EXPECT_TRUE(shown == reference || (std::isnan(shown) && std::isnan(reference)))
        << fmt::format("{:.17g} at {} decimals: {:.17g}, printed {:.{}f}", value, decimals, shown, value, decimals);
}

// Exact ties go to the even neighbour, as the printed text does (0.125 prints 0.12, 0.375 prints 0.38); values a
// hair either side of a tie, whole numbers, negatives, and what is not finite.
TEST(SummaryNumbers, AreTheDoublesOfThePrintedText) {
    const double cases[] = {0.0,     -0.0,    0.125,   0.375,    2.5,       3.5,        -2.5,     0.005,
                            80.545,  80.5412, 1e-300,  -1e-300,  123456.5,  0.0049999,  1e15,     4.5e13,
                            7.25e12, -0.0001, INFINITY, -INFINITY, NAN,     std::nextafter(0.125, 1.0),
                            std::nextafter(0.125, 0.0), std::nextafter(2.5, 3.0), std::nextafter(2.5, 2.0)};
    for (const double value : cases) {
        for (int decimals = 0; decimals <= 3; ++decimals) expectSame(value, decimals);
    }
}

// Many values of every magnitude a drive's summary can reach, and ties of each scale.
TEST(SummaryNumbers, AgreeWithThePrintedTextOverMagnitudes) {
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 200000; ++i) {
        const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;  // [0, 1)
        const double magnitude = std::ldexp(1.0, static_cast<int>(next() % 60) - 20);
        const double value = (next() % 2 == 0 ? 1.0 : -1.0) * unit * magnitude;
        const int decimals = static_cast<int>(next() % 4);
        expectSame(value, decimals);
        // A tie at the value's scale: a whole number of half units, exact in binary where the half unit is.
        expectSame(std::floor(value * 8.0) / 8.0, decimals);
        if (HasFailure()) return;
    }
}

// A drive's expect items are checked against the summary as it prints it: the printed value holds for `=` (the
// speed of 80.5412 km/h prints as 80.54), and a failure shows a value that differs from the expected one.
TEST(DriveExpects, CheckedAsTheSummaryPrintsThem) {
    atshost::DriveSummary summary;
    summary.topSpeed = 80.5412;
    summary.atsBrakeTime = 17.2333333;
    summary.distance = 4199.96;
    summary.time = 317.149999;
    summary.trips = 1;
    const struct {
        const char* items;
        std::string failure;  // "" when every item holds
    } cases[] = {
        {"topSpeed=80.54 atsBrakeTime=17.23 distance=4200.0 distance=4200 time=317.15 trips=1", ""},
        {"topSpeed<=80.54 topSpeed>=80.54 topSpeed<80.55 topSpeed>80.53 topSpeed!=80.5 trips<2", ""},
        {"topSpeed=80.5", "d.drive:3: expected topSpeed=80.5, got topSpeed=80.54"},
        {"topSpeed=80.541", "d.drive:3: expected topSpeed=80.541, got topSpeed=80.54"},
        {"topSpeed<80.54", "d.drive:3: expected topSpeed<80.54, got topSpeed=80.54"},
        {"distance<4200", "d.drive:3: expected distance<4200, got distance=4200.0"},
        {"trips=2", "d.drive:3: expected trips=2, got trips=1"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("line length=500\ntarget at=0 speed=40\nexpect ") + c.items + "\n";
        const auto drive = atshost::parseDrive(atshost::splitInput("d.drive", text));
        const std::vector<std::string> failures = atshost::checkSummary("d.drive", drive.expects, summary);
        EXPECT_EQ(failures.empty() ? std::string() : failures.front(), c.failure) << c.items;
        EXPECT_LE(failures.size(), 1u) << c.items;
    }
}

}  // namespace

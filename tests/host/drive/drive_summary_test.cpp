// A drive's expect lines checked against its summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drive/drive.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/input/text_input.hpp"

namespace {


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

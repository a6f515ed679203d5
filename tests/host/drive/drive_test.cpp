// Drive files read into a drive: the line sorted, calls read with the train, names in UTF-8.
#include <gtest/gtest.h>

#include "host/drive/drive.hpp"
#include "host/input/text_input.hpp"

namespace {

using atshost::Entry;


TEST(Drives, SortsTheLineAndReadsCallsWithTheTrain) {
    const auto drive = atshost::parseDrive(atshost::splitInput("d.drive",
                                                               "step 1/50\n"
                                                               "train brakeNotches=4 deceleration=1,2,3,4\n"
                                                               "line length=900\n"
                                                               "beacon at=700 type=1 signal=0 value=0\n"
                                                               "beacon at=200 type=9 signal=0 value=60\n"
                                                               "station at=800 dwell=10 name=End\n"
                                                               "target at=0 speed=50\n"
                                                               "at location=100 SetBrake emergency\n"
                                                               "reset KeyDown 4\n"
                                                               "expect trips=1 distance>=899 end=line\n"
                                                               "plot panel=13 name=pattern\n"));
    EXPECT_DOUBLE_EQ(drive.step, 0.02);
    ASSERT_EQ(drive.beacons.size(), 2u);
    EXPECT_EQ(drive.beacons[0].data.type, 9);
    ASSERT_EQ(drive.timedCalls.size(), 1u);
    EXPECT_TRUE(drive.timedCalls[0].byLocation);
    EXPECT_EQ(drive.timedCalls[0].call.value, 5);
    ASSERT_EQ(drive.resetCalls.size(), 1u);
    EXPECT_EQ(drive.resetCalls[0].entry, Entry::KeyDown);
    ASSERT_EQ(drive.expects.size(), 3u);
    EXPECT_EQ(drive.expects[1].op, atshost::Compare::GreaterEqual);
    ASSERT_EQ(drive.lamps.size(), 1u);
    EXPECT_EQ(drive.lamps[0].slot, 13u);
}

// Names may hold any other character of UTF-8, spaces included; the bad ones are in the bad-input table.
TEST(Drives, NamesHoldAnyOtherUtf8) {
    const auto drive = atshost::parseDrive(atshost::splitInput("d.drive",
                                                               "line length=900\n"
                                                               "target at=0 speed=50\n"
                                                               "station at=800 name=\"Café Nord-Süd (2) / 北\"\n"
                                                               "plot panel=2 name=\"trip: 'A' & <B>\"\n"));
    ASSERT_EQ(drive.stations.size(), 1u);
    EXPECT_EQ(drive.stations[0].name, "Café Nord-Süd (2) / 北");
    EXPECT_EQ(drive.lamps[0].name, "trip: 'A' & <B>");
}

}  // namespace

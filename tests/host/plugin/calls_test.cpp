// Call lines read into calls: bare and named arguments, notches named after the vehicle, Elapse's frames.
#include <gtest/gtest.h>

#include <string>

#include "host/input/text_input.hpp"
#include "host/plugin/calls.hpp"

namespace {

using atshost::Call;
using atshost::CallContext;

Call parseLine(const std::string& line, atshost::CallContext& context) {
    return atshost::parseCall(atshost::splitWords(line), 0, context);
}


TEST(Calls, BareAndNamedArgumentsAreTheSame) {
    CallContext context;
    EXPECT_EQ(parseLine("KeyDown 4", context).value, 4);
    EXPECT_EQ(parseLine("KeyDown key=4", context).value, 4);
    EXPECT_EQ(parseLine("SetReverser position=-1", context).value, -1);
    EXPECT_THROW(parseLine("KeyDown 4 key=4", context), atshost::ParseFailure);
    EXPECT_THROW(parseLine("KeyDown", context), atshost::ParseFailure);
    EXPECT_THROW(parseLine("DoorOpen now", context), atshost::ParseFailure);
}

TEST(Calls, EmergencyAndServiceFollowTheLatestVehicleSpec) {
    CallContext context;
    EXPECT_THROW(parseLine("SetBrake emergency", context), atshost::ParseFailure);
    parseLine("SetVehicleSpec brakeNotches=8 cars=10", context);
    EXPECT_EQ(parseLine("SetBrake emergency", context).value, 9);
    EXPECT_EQ(parseLine("SetBrake service", context).value, 8);
    parseLine("SetVehicleSpec brakeNotches=4", context);
    EXPECT_EQ(parseLine("SetBrake notch=emergency", context).value, 5);
}

TEST(Calls, ElapseKeepsWhatItLeavesOutAndRepeatsFrames) {
    CallContext context;
    const Call first = parseLine("Elapse speed=36 time=1000 location=100 frames=11 step=100", context);
    EXPECT_EQ(first.frames, 11);
    EXPECT_EQ(first.state.time, 1000);
    const Call next = parseLine("Elapse", context);
    EXPECT_EQ(next.state.speed, 36.0f);
    EXPECT_EQ(next.state.time, 2000);                // the last of the 11 frames
    EXPECT_DOUBLE_EQ(next.state.location, 110.0);     // 36 km/h for one second
    const Call beacon = parseLine("SetBeaconData type=9 signal=0 value=60 host=7", context);
    EXPECT_EQ(beacon.beacon.type, 9);
    EXPECT_EQ(beacon.beacon.value, 60);
    EXPECT_EQ(beacon.beacon.hostValue, 7);
    EXPECT_EQ(atshost::formatCall(beacon), "SetBeaconData type=9 signal=0 value=60");
}

}  // namespace

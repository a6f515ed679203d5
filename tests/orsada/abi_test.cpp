// The standard and governor plug-ins at the boundary: what they answer and what they never read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/orsada/orsada_cab.hpp"

namespace {

using atstest::Frame;
using atstest::FreshPlugin;
using atstest::OrsadaCab;

class OrsadaAbi : public testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Variants, OrsadaAbi, testing::Values(PLUGIN_orsadastd, PLUGIN_orsadagov),
                         [](const auto& info) { return info.index == 0 ? "standard" : "governor"; });

TEST_P(OrsadaAbi, VersionBeforeAndAfterAnyOtherCall) {
    FreshPlugin plugin(GetParam());
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
    plugin.api().Load();
    plugin.vehicleSpec(8);
    plugin.api().Initialize(0);
    plugin.elapse(10.0f);
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
    plugin.api().Dispose();
}

// One scripted run, played twice with different values in every field the plug-in must not read: the outputs of
// the two runs are identical frame by frame.
struct UnreadFields {
    std::int32_t specValue;
    std::int32_t stateValue;
    std::int32_t beaconValue;
    double location;
    std::int32_t time;
};

std::vector<Frame> playRun(const std::string& path, const UnreadFields& unread) {
    FreshPlugin plugin(path);
    plugin.api().Load();
    ATS_VEHICLESPEC spec{8, unread.specValue, unread.specValue, unread.specValue, 10};
    plugin.api().SetVehicleSpec(spec);
    plugin.api().Initialize(0);
    std::vector<Frame> frames;
    auto frame = [&](float speed) {
        ATS_VEHICLESTATE state{};
        state.location = unread.location;
        state.speed = speed;
        state.time = unread.time;
        for (std::int32_t& v : state.hostValues) v = unread.stateValue;
        frames.push_back(plugin.elapse(state));
    };
    plugin.api().KeyDown(0);
    plugin.api().SetPower(3);
    plugin.api().DoorClose();
    frame(40.0f);
    plugin.beacon(0, 1, 0);
    ATS_BEACONDATA beacon{9, 0, unread.beaconValue, 30};
    plugin.api().SetBeaconData(beacon);
    frame(40.0f);
    plugin.api().KeyUp(0);
    frame(0.0f);
    return frames;
}

TEST_P(OrsadaAbi, FieldsThatNoPlugInReadsChangeNoOutput) {
    const std::vector<Frame> a = playRun(GetParam(), {0, 0, 0, 0.0, 0});
    const std::vector<Frame> b = playRun(GetParam(), {-1, INT32_MAX, INT32_MIN, 1e300, INT32_MIN});
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].panel, b[i].panel) << "frame " << i;
        EXPECT_EQ(a[i].sound, b[i].sound) << "frame " << i;
        EXPECT_EQ(std::tie(a[i].handles.brake, a[i].handles.power, a[i].handles.reverser, a[i].handles.constantSpeed),
                  std::tie(b[i].handles.brake, b[i].handles.power, b[i].handles.reverser, b[i].handles.constantSpeed))
            << "frame " << i;
    }
}

TEST_P(OrsadaAbi, EmergencyBrakeIsBrakeNotchesPlusOne) {
    for (std::int32_t notches : {8, 0, -1, INT32_MAX}) {
        OrsadaCab cab(GetParam(), notches, 1);
        // Held at INT32_MAX: a wrapped sum would be a negative notch that no host reads as braking.
        const std::int32_t emergency = notches == INT32_MAX ? INT32_MAX : notches + 1;
        EXPECT_EQ(cab.frame().handles.brake, emergency) << notches << " notches";
    }
}

}  // namespace

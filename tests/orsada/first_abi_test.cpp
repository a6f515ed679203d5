// orsadafirst at the boundary: its export names, what it answers and what it never reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "tests/orsada/first_cab.hpp"

namespace {

using atstest::Frame;
using atstest::FreshPlugin;

const std::string first = PLUGIN_orsadafirst;

TEST(FirstAbi, VersionBeforeAndAfterAnyOtherCall) {
    FreshPlugin plugin(first);
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
    plugin.api().Load();
    plugin.vehicleSpec(8);
    plugin.api().Initialize(0);
    plugin.elapse(10.0f);
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
    plugin.api().Dispose();
}

// Each pair of host names leads to one routine; the prefixed routine names stay inside the library.
TEST(FirstAbi, SharedRoutinesAndNoPrefixedNames) {
    FreshPlugin plugin(first);
    EXPECT_EQ(plugin.library().find("Load"), plugin.library().find("Dispose"));
    EXPECT_EQ(plugin.library().find("HornBlow"), plugin.library().find("SetSignal"));
    EXPECT_NE(plugin.library().find("Load"), plugin.library().find("HornBlow"));
    for (const char* hidden : {"atsLoad", "atsDispose", "atsElapse", "atsHornBlow", "atsSetSignal"}) {
        EXPECT_EQ(plugin.library().find(hidden), nullptr) << hidden;
    }
}

// A run with a grip trip, a beacon trip and the reset; `extra` calls HornBlow and SetSignal with the given argument
// between all other calls.
std::vector<Frame> playRun(const std::string& path, const ATS_VEHICLESPEC& spec, const ATS_VEHICLESTATE& base,
                           std::int32_t beaconHostValue, const std::int32_t* extra) {
    FreshPlugin plugin(path);
    const auto noise = [&] {
        if (extra == nullptr) return;
        plugin.api().HornBlow(*extra);
        plugin.api().SetSignal(*extra);
    };
    std::vector<Frame> frames;
    const auto frame = [&](float speed) {
        ATS_VEHICLESTATE state = base;
        state.speed = speed;
        frames.push_back(plugin.elapse(state));
        noise();
    };
    plugin.api().Load();
    plugin.api().SetVehicleSpec(spec);
    noise();
    plugin.api().Initialize(0);
    noise();
    plugin.api().KeyDown(5);
    plugin.api().SetBrake(0);
    plugin.api().DoorClose();
    plugin.api().KeyDown(0);
    plugin.api().SetReverser(1);
    plugin.api().SetPower(2);
    noise();
    frame(30.0f);
    plugin.api().KeyUp(0);
    frame(30.0f);
    plugin.api().SetBrake(8);
    frame(30.0f);
    ATS_BEACONDATA beacon{9, 0, beaconHostValue, 20};
    plugin.api().SetBeaconData(beacon);
    noise();
    frame(30.0f);
    plugin.api().SetBrake(9);
    frame(0.0f);
    plugin.api().KeyDown(4);
    noise();
    frame(0.0f);
    plugin.api().DoorOpen();
    plugin.api().KeyDown(4);
    frame(7.0f);
    return frames;
}

void expectSameFrames(const std::vector<Frame>& a, const std::vector<Frame>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].panel, b[i].panel) << "frame " << i;
        EXPECT_EQ(a[i].sound, b[i].sound) << "frame " << i;
        EXPECT_EQ(std::tie(a[i].handles.brake, a[i].handles.power, a[i].handles.reverser, a[i].handles.constantSpeed),
                  std::tie(b[i].handles.brake, b[i].handles.power, b[i].handles.reverser, b[i].handles.constantSpeed))
            << "frame " << i;
    }
}

TEST(FirstAbi, FieldsThatNoPlugInReadsChangeNoOutput) {
    ATS_VEHICLESPEC spec{8, 0, 0, 0, 10};
    ATS_VEHICLESTATE state{};
    const std::vector<Frame> plain = playRun(first, spec, state, 0, nullptr);

    spec = ATS_VEHICLESPEC{8, -1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 10};
    state.location = 1e300;
    state.time = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t& v : state.hostValues) v = std::numeric_limits<std::int32_t>::max();
    expectSameFrames(plain, playRun(first, spec, state, std::numeric_limits<std::int32_t>::min(), nullptr));
}

TEST(FirstAbi, HornBlowAndSetSignalChangeNothing) {
    const ATS_VEHICLESPEC spec{8, 0, 0, 0, 10};
    const ATS_VEHICLESTATE state{};
    const std::vector<Frame> plain = playRun(first, spec, state, 0, nullptr);
    for (std::int32_t argument : {0, 1, 4, -1, std::numeric_limits<std::int32_t>::min()}) {
        expectSameFrames(plain, playRun(first, spec, state, 0, &argument));
    }
}

// The run of playRun, checked frame by frame: the grip trip demands full service and is acknowledged by the
// handle, the beacon trip demands emergency, key 4 at standstill clears both.
TEST(FirstAbi, OneRunThroughTheEntryPoints) {
    const std::vector<Frame> f = playRun(first, ATS_VEHICLESPEC{8, 0, 0, 0, 10}, ATS_VEHICLESTATE{}, 0, nullptr);
    ASSERT_EQ(f.size(), 7u);
    struct Expect {
        std::int32_t brake, power, panel1, panel2, panel5, bell;
    };
    const Expect expected[] = {
        {0, 2, 0, 0, 0, ats::SoundOnce},  // ATS on, driving
        {8, 2, 1, 1, 1, ats::SoundLoop},  // grip released: full service, alarm, bell
        {8, 0, 1, 1, 0, ats::SoundStop},  // handle at full service: acknowledged, power cut by the handle
        {9, 0, 1, 1, 0, ats::SoundStop},  // type 9 value 20 at 30 km/h: emergency
        {9, 0, 1, 1, 1, ats::SoundLoop},  // handle at emergency: no acknowledgement, the trip condition lasts
        {8, 0, 1, 1, 1, ats::SoundLoop},  // key 4 cleared all, but the grip is still released with a handle set
        {9, 0, 0, 0, 0, ats::SoundLoop},  // doors open, key 4 again: the driver's handle; key 4 left the bell
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        const Expect& e = expected[i];
        EXPECT_EQ(f[i].handles.brake, e.brake) << "frame " << i;
        EXPECT_EQ(f[i].handles.power, e.power) << "frame " << i;
        EXPECT_EQ(f[i].panel[1], e.panel1) << "frame " << i;
        EXPECT_EQ(f[i].panel[2], e.panel2) << "frame " << i;
        EXPECT_EQ(f[i].panel[5], e.panel5) << "frame " << i;
        EXPECT_EQ(f[i].sound[0], e.bell) << "frame " << i;
    }
}

TEST(FirstAbi, DifferentArraysInEveryFrameGiveTheSameOutputs) {
    atstest::FirstCab cab(atstest::Backend::Plugin);
    cab.key(5);
    cab.doorsClose();
    std::vector<std::int32_t> panelA(10, 7), soundA(10, 7), panelB(10, -7), soundB(10, -7);
    ATS_VEHICLESTATE state{};
    state.speed = 20.0f;
    cab.calls->elapse(state, panelA.data(), soundA.data());
    cab.calls->elapse(state, panelB.data(), soundB.data());
    panelB[7] = panelA[7];
    for (std::size_t s = 4; s <= 8; ++s) soundB[s] = soundA[s];
    EXPECT_EQ(panelA, panelB);
    EXPECT_EQ(soundA, soundB);
}

}  // namespace

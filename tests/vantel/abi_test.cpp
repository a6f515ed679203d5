// The built Ats through its exported entry points, as the host calls them; every test loads a fresh copy.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "interface/sound.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace {

using atstest::Frame;
using atstest::FreshPlugin;

constexpr std::int32_t serviceBrake = 8;
constexpr std::int32_t emergencyBrake = 9;
constexpr std::size_t atsSlots = 33;

using IgnoringFn = void(ATS_CALL*)(std::int32_t);

// Brings a loaded plug-in to a running state. The doors count as open after Load, which holds the
// reverser at 0, so DoorClose belongs to the start as well.
void startRun(const FreshPlugin& plugin) {
    plugin.api().Load();
    plugin.vehicleSpec(serviceBrake);
    plugin.api().Initialize(0);
    plugin.api().DoorClose();
}

TEST(AtsExports, EighteenNames) {
    FreshPlugin plugin(PLUGIN_Ats);
    for (const char* name : {"Load", "Dispose", "GetPluginVersion", "SetVehicleSpec", "Initialize", "Elapse",
                             "SetPower", "SetBrake", "SetReverser", "KeyDown", "KeyUp", "HornBlow", "DoorOpen",
                             "DoorClose", "SetSignal", "SetBeaconData", "MasconKeyLoc", "CabSelectSWChanged"}) {
        EXPECT_NE(plugin.library().find(name), nullptr) << name;
    }
    // Internal names must not be exported, nor the decorated form that 32-bit stdcall gives a
    // function: the host looks entry points up by their plain names.
    for (const char* name : {"atsPluginState", "processBeacon", "checkStopPattern", "_Elapse@52"}) {
        EXPECT_EQ(plugin.library().find(name), nullptr) << name;
    }
}

// The version must be readable before Load and must not change once a run has begun.
TEST(AtsExports, VersionBeforeAndAfterOtherCalls) {
    FreshPlugin plugin(PLUGIN_Ats);
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
    startRun(plugin);
    plugin.elapse(0.0f);
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
}

TEST(AtsSlots, WritesSlotsZeroTo32Only) {
    FreshPlugin plugin(PLUGIN_Ats);
    plugin.api().Load();
    plugin.vehicleSpec(serviceBrake);
    Frame frame = plugin.elapse(0.0f);
    // The limit is 0 until the first Initialize, so the train is held: slots 7 and 9 lit.
    for (std::size_t slot = 0; slot < atsSlots; ++slot) {
        EXPECT_EQ(frame.panel[slot], slot == 7 || slot == 9 ? 1 : 0) << slot;
        EXPECT_EQ(frame.sound[slot], 0) << "before the first Initialize, slot " << slot;
    }
    plugin.api().Initialize(0);
    plugin.api().DoorClose();
    for (std::int32_t time = 100; time <= 500; time += 100) {
        frame = plugin.elapse(50.0f, time, time / 10.0);
        for (std::size_t slot = 0; slot < atsSlots; ++slot) {
            if (slot == 7) continue;  // the door-closing chime (station code high 0)
            EXPECT_EQ(frame.sound[slot], ats::SoundStop) << slot;
        }
        for (const std::size_t dark : {6u, 12u, 18u, 22u, 23u, 24u, 30u, 31u, 32u}) EXPECT_EQ(frame.panel[dark], 0);
        // Slots 33 to 255 must still hold the fill value that elapse() put there, which proves
        // that the plug-in writes nothing past slot 32.
        for (std::size_t slot = atsSlots; slot < atstest::slotCount; ++slot) {
            EXPECT_EQ(frame.panel[slot], atstest::untouched) << slot;
            EXPECT_EQ(frame.sound[slot], atstest::untouched) << slot;
        }
        EXPECT_EQ(frame.handles.constantSpeed, 0);
    }
}

TEST(AtsSupervision, HysteresisAndEmergencyBrakePositions) {
    FreshPlugin plugin(PLUGIN_Ats);
    startRun(plugin);
    // The rows depend on their order. Reaching 117 starts the service brake, 111.0 still holds it
    // and 110.9 releases it. At 116.0 the brake stays off because the limit is back at 117.
    const struct { float speed; std::int32_t brake; std::int32_t emergencyLamp; } frames[] = {
        {116.9f, 0, 0}, {117.0f, serviceBrake, 0}, {111.0f, serviceBrake, 0}, {110.9f, 0, 0}, {116.0f, 0, 0},
    };
    std::int32_t time = 0;
    for (const auto& f : frames) {
        const Frame frame = plugin.elapse(f.speed, time += 100);
        EXPECT_EQ(frame.handles.brake, f.brake) << f.speed;
        EXPECT_EQ(frame.panel[7], f.emergencyLamp);
        EXPECT_EQ(frame.panel[9], f.brake == 0 ? 0 : 1);
    }
    plugin.beacon(1, 0, 0);  // speed code: limit 0
    // Speed 0 already reaches limit 0, so even a standing train is braked, here with the emergency
    // notch 9 and lamp 7 instead of the service brake.
    const Frame held = plugin.elapse(0.0f, time += 100);
    EXPECT_EQ(held.handles.brake, emergencyBrake);
    EXPECT_EQ(held.panel[0], 1);
    EXPECT_EQ(held.panel[7], 1);
}

TEST(AtsSupervision, TimedSpeedCheckBetweenTwoBeacons) {
    FreshPlugin plugin(PLUGIN_Ats);
    startRun(plugin);
    plugin.elapse(95.0f, 10000, 500.0);
    plugin.beacon(0, 0, 2000);
    plugin.elapse(95.0f, 11500, 550.0);
    plugin.beacon(0, 0, 2000);
    EXPECT_EQ(plugin.elapse(95.0f, 11550, 552.0).handles.brake, serviceBrake);
    EXPECT_EQ(plugin.elapse(89.9f, 11600, 554.0).handles.brake, 0);
}

// Key 4 is pressed after the frame at 1000 ms, and its restriction still holds at 31000 ms. The
// frame at 31001 ms must come before the second speed code, because the plug-in learns the time
// from frames. That code then lifts the limit, lamp 4 replaces lamp 5, and 16 km/h no longer
// brakes.
TEST(AtsSupervision, RestrictedRunningKey) {
    FreshPlugin plugin(PLUGIN_Ats);
    startRun(plugin);
    plugin.elapse(10.0f, 1000);
    plugin.api().KeyDown(4);
    Frame frame = plugin.elapse(16.0f, 1100);
    EXPECT_EQ(frame.handles.brake, emergencyBrake);
    EXPECT_EQ(frame.panel[4], 0);
    EXPECT_EQ(frame.panel[5], 1);
    plugin.beacon(1, 4, 0);  // ignored for 30 s
    EXPECT_EQ(plugin.elapse(16.0f, 31000).handles.brake, emergencyBrake);
    plugin.elapse(10.0f, 31001);
    plugin.beacon(1, 4, 0);
    frame = plugin.elapse(16.0f, 31100);
    EXPECT_EQ(frame.handles.brake, 0);
    EXPECT_EQ(frame.panel[4], 1);
    EXPECT_EQ(frame.panel[5], 0);
}

// Power notch 5 comes out as 4 until key 5 is pressed; after that notch 4 comes out as 5. The
// reverser is passed on only once the doors are closed.
TEST(AtsHandles, NotchSubstitutionAndDoorInterlock) {
    FreshPlugin plugin(PLUGIN_Ats);
    plugin.api().Load();
    plugin.vehicleSpec(serviceBrake);
    plugin.api().Initialize(0);
    plugin.api().SetReverser(1);
    plugin.api().SetPower(5);
    Frame frame = plugin.elapse(0.0f);
    EXPECT_EQ(frame.handles.reverser, 0) << "doors open since load";
    EXPECT_EQ(frame.handles.power, 4);
    plugin.api().DoorClose();
    plugin.api().SetPower(0);
    plugin.api().KeyDown(5);
    plugin.api().SetPower(4);
    frame = plugin.elapse(0.0f);
    EXPECT_EQ(frame.handles.reverser, 1);
    EXPECT_EQ(frame.handles.power, 5);
}

// A station stop from the beacons announcing it to the doors closing again.
TEST(AtsStation, StopWithPatternAndDisplays) {
    FreshPlugin plugin(PLUGIN_Ats);
    startRun(plugin);
    plugin.elapse(60.0f, 0, 0.0);
    plugin.beacon(2, 0, 1000);    // stop location of the next stop
    // The number is read as three two-digit groups, 12, 03 and 05, which appear in slots 25 to 27
    // once the doors open at the stop.
    plugin.beacon(3, 0, 120305);  // station codes
    plugin.beacon(4, 0, 42);      // two-digit display
    plugin.beacon(5, 0, 3);       // door display code
    plugin.beacon(6, 0, 1235);    // odd number
    Frame frame = plugin.elapse(60.0f, 100, 10.0);
    EXPECT_EQ(frame.panel[20], 4);
    EXPECT_EQ(frame.panel[21], 2);
    EXPECT_EQ((std::vector<std::int32_t>{frame.panel[14], frame.panel[15], frame.panel[16], frame.panel[17]}),
              (std::vector<std::int32_t>{1, 2, 3, 5}));

    // This must come after the type-2 beacon and before the type-7 one, or the pattern would be
    // armed without the new stop location.
    plugin.api().DoorOpen();  // the previous stop: takes over the stop location at 1000 m
    plugin.api().DoorClose();
    plugin.elapse(60.0f, 200, 800.0);
    plugin.beacon(7, 0, 0);   // arms the pattern: 200 m to go, 65.5 km/h
    frame = plugin.elapse(60.0f, 250, 800.0);
    // The chime is started by one frame only; the next frame already returns SoundContinue for the
    // same slot.
    EXPECT_EQ(frame.sound[6], ats::SoundOnce);
    EXPECT_EQ(frame.panel[13], 0);
    EXPECT_EQ(frame.panel[29], 3);
    // 50 km/h is above the 46.9 of the pattern, so lamp 13 lights and sound 1 loops. At 10 m, 15
    // km/h is below 16.2 and both end.
    frame = plugin.elapse(50.0f, 300, 900.0);  // 100 m: 46.9 km/h
    EXPECT_EQ(frame.sound[6], ats::SoundContinue);
    EXPECT_EQ(frame.panel[13], 1);
    EXPECT_EQ(frame.sound[1], ats::SoundLoop);
    EXPECT_EQ(frame.handles.brake, 0) << "the pattern never brakes";
    frame = plugin.elapse(15.0f, 350, 990.0);  // 10 m: 16.2 km/h
    EXPECT_EQ(frame.panel[13], 0);
    EXPECT_EQ(frame.sound[1], ats::SoundStop);
    // The pattern was armed at 60 km/h, so the change comes below 30.
    EXPECT_EQ(frame.panel[29], 38) << "below half the arming speed";

    plugin.api().DoorOpen();
    frame = plugin.elapse(0.0f, 400, 1000.0);
    EXPECT_EQ(frame.handles.reverser, 0);
    EXPECT_EQ(frame.panel[11], 3);
    EXPECT_EQ((std::vector<std::int32_t>{frame.panel[25], frame.panel[26], frame.panel[27], frame.panel[28]}),
              (std::vector<std::int32_t>{12, 3, 5, 1}));
    EXPECT_EQ(frame.panel[29], 3);
    EXPECT_EQ(frame.sound[6], ats::SoundStop);

    plugin.api().DoorClose();
    frame = plugin.elapse(0.0f, 500, 1000.0);
    EXPECT_EQ(frame.panel[29], 38);
    EXPECT_EQ(frame.sound[7], ats::SoundContinue) << "station code high 12: no new chime";
}

// One drive as a list of calls; every Elapse is recorded.
std::vector<Frame> drive(const FreshPlugin& plugin, const std::function<void(std::int32_t)>& extra,
                         std::int32_t hostNoise) {
    std::vector<Frame> frames;
    ATS_VEHICLESPEC spec{8, hostNoise, hostNoise, hostNoise, 10};
    plugin.api().Load();
    plugin.api().SetVehicleSpec(spec);
    plugin.api().Initialize(0);
    extra(1);
    plugin.api().DoorClose();
    plugin.api().SetReverser(1);
    plugin.api().SetPower(3);
    for (std::int32_t step = 0; step < 40; ++step) {
        ATS_VEHICLESTATE state{};
        state.location = 25.0 * step;
        // The speed falls from 90 to 12 km/h while the train covers 975 m.
        state.speed = 90.0f - 2.0f * static_cast<float>(step);
        state.time = 1000 + 100 * step;
        for (std::int32_t& v : state.hostValues) v = hostNoise ^ step;
        extra(step);
        // The stop location has to arrive before the doors open in step 4, which takes it over for
        // the pattern armed in step 12.
        if (step == 3) plugin.api().SetBeaconData(ATS_BEACONDATA{2, 0, hostNoise, 900});
        if (step == 4) {
            plugin.api().DoorOpen();
            plugin.api().DoorClose();
        }
        // Signal 2 sets the limit to 46 while the train runs at 70 km/h, so the drive also covers
        // braking.
        if (step == 10) plugin.api().SetBeaconData(ATS_BEACONDATA{1, 2, hostNoise, 0});
        if (step == 12) plugin.api().SetBeaconData(ATS_BEACONDATA{7, 0, hostNoise, 0});
        if (step == 20) plugin.api().KeyDown(4);
        frames.push_back(plugin.elapse(state));
    }
    return frames;
}

// Compares exactly, including the slots left unwritten, which hold the same fill value in both
// drives. The size check comes first because the loop indexes both lists.
bool sameOutputs(const std::vector<Frame>& a, const std::vector<Frame>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ATS_HANDLES& x = a[i].handles;
        const ATS_HANDLES& y = b[i].handles;
        if (x.brake != y.brake || x.power != y.power || x.reverser != y.reverser || x.constantSpeed != y.constantSpeed ||
            a[i].panel != b[i].panel || a[i].sound != b[i].sound) {
            return false;
        }
    }
    return true;
}

// Two separate copies are driven, so neither sees the state of the other. The second gets extra
// calls between the scripted ones, and its frames must still match the first.
TEST(AtsIgnoredCalls, ChangeNoOutput) {
    FreshPlugin reference(PLUGIN_Ats);
    const std::vector<Frame> expected = drive(reference, [](std::int32_t) {}, 0);

    FreshPlugin plugin(PLUGIN_Ats);
    // The looked-up address is cast to a type carrying ATS_CALL, because a call with the wrong
    // convention could corrupt the stack in a 32-bit build.
    const auto masconKeyLoc = reinterpret_cast<IgnoringFn>(plugin.library().find("MasconKeyLoc"));
    const auto cabSelect = reinterpret_cast<IgnoringFn>(plugin.library().find("CabSelectSWChanged"));
    ASSERT_NE(masconKeyLoc, nullptr);
    ASSERT_NE(cabSelect, nullptr);
    const std::vector<Frame> actual = drive(plugin, [&](std::int32_t step) {
        masconKeyLoc(step - 20);
        cabSelect(-step);
        plugin.api().HornBlow(step);
        plugin.api().SetSignal(step % 6);
        plugin.api().KeyUp(step % 8);
        plugin.api().KeyDown(step % 2 == 0 ? 2 : 7);
        // Over the drive the types run from 8 to 47, just above the acting types 0 to 7.
        plugin.api().SetBeaconData(ATS_BEACONDATA{8 + step, 0, 0, step});
        // Dispose in the middle of a run must not reset anything, or the later frames would
        // differ.
        plugin.api().Dispose();
        plugin.api().GetPluginVersion();
    }, 0);
    EXPECT_TRUE(sameOutputs(actual, expected));
}

TEST(AtsIgnoredCalls, UnreadRecordFieldsChangeNoOutput) {
    FreshPlugin reference(PLUGIN_Ats);
    const std::vector<Frame> expected = drive(reference, [](std::int32_t) {}, 0);
    FreshPlugin plugin(PLUGIN_Ats);
    // The script is the same as in the reference drive and only the noise differs, so a differing
    // frame means that one of the noise fields influenced an output.
    const std::vector<Frame> actual = drive(plugin, [](std::int32_t) {}, 0x7f00ff01);
    EXPECT_TRUE(sameOutputs(actual, expected));
}

}  // namespace

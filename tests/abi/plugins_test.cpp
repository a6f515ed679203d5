// Every built plug-in at the boundary, through its exported entry points: the names it exports, the version it
// answers, the slots it writes, and the inputs it must not read. Each plug-in is a row of the table below; every
// check plays the same run of host calls on fresh copies of the library and compares the frames with one comparer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fresh_plugin.hpp"

namespace {

using atstest::Frame;
using atstest::FreshPlugin;
using atstest::slotCount;

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

std::vector<std::size_t> slots(std::size_t first, std::size_t last, std::vector<std::size_t> more = {}) {
    for (std::size_t slot = first; slot <= last; ++slot) more.push_back(slot);
    return more;
}

struct PluginAbi {
    const char* name;
    const char* path;
    std::vector<const char*> extraExports;                        // beyond the host's sixteen names
    std::vector<std::pair<const char*, const char*>> sameRoutine;  // names that lead to one routine
    std::vector<std::pair<const char*, const char*>> otherRoutine; // names that lead to different routines
    std::vector<std::size_t> panelWritten;                        // written in every frame; no other slot is
    std::vector<std::size_t> soundWritten;
    bool readsTimeAndLocation;
    bool readsCars;
};
void PrintTo(const PluginAbi& p, std::ostream* os) { *os << p.name; }

const PluginAbi plugins[] = {
    {"orsadastd", PLUGIN_orsadastd, {}, {{"Load", "Dispose"}, {"HornBlow", "SetSignal"}}, {},
     slots(0, 9), slots(0, 1), false, true},
    {"orsadagov", PLUGIN_orsadagov, {}, {{"Load", "Dispose"}, {"HornBlow", "SetSignal"}}, {},
     slots(0, 9), slots(0, 1), false, true},
    {"orsadafirst", PLUGIN_orsadafirst, {}, {{"Load", "Dispose"}, {"HornBlow", "SetSignal"}}, {{"Load", "HornBlow"}},
     slots(0, 6, {8, 9}), slots(0, 3, {9}), false, true},
    {"Ats", PLUGIN_Ats, {"MasconKeyLoc", "CabSelectSWChanged"}, {}, {}, slots(0, 32), slots(0, 32), true, false},
};

const char* const hostNames[] = {"Load",        "Dispose",  "GetPluginVersion", "SetVehicleSpec", "Initialize",
                                 "Elapse",      "SetPower", "SetBrake",         "SetReverser",    "KeyDown",
                                 "KeyUp",       "HornBlow", "DoorOpen",         "DoorClose",      "SetSignal",
                                 "SetBeaconData"};

// Names that no plug-in exports: its state, its internal routines, the prefixed routine names of orsadafirst and
// a decorated 32-bit name.
const char* const hiddenNames[] = {"atsPluginState", "processBeacon", "checkStopPattern", "checkBeacon",
                                   "atsLoad",        "atsDispose",    "atsElapse",        "atsHornBlow",
                                   "atsSetSignal",   "_Elapse@52",    "pluginLibraryEntry"};

using IgnoringFn = void(ATS_CALL*)(std::int32_t);

// What a run varies: the values of the fields the plug-in must not read, what the arrays hold before each Elapse,
// and calls that must change nothing, made after every other call.
struct RunInputs {
    std::int32_t hostValue = 0;      // vehicle spec host values, beacon host value, vehicle state host values
    bool unreadTimeAndLocation = false;  // time and location replaced by extreme values in every frame
    std::int32_t cars = 10;
    std::int32_t fill = atstest::untouched;
    std::function<void(const FreshPlugin&)> noise;
};

struct Recording {
    std::int32_t fill;
    std::vector<Frame> frames;
};

// One run of host calls that reaches the main rules of every plug-in: a frame before Initialize, the ATS switched
// on, driving with the grip held, station beacons, a timed check, a grip released, an armed stop pattern, trips and
// resets at standstill, the doors opened and closed, a second Initialize and frames beyond the top speed.
Recording play(const PluginAbi& abi, const RunInputs& in) {
    FreshPlugin plugin(abi.path);
    const atshost::PluginApi& api = plugin.api();
    Recording run{in.fill, {}};
    const auto noise = [&] {
        if (in.noise) in.noise(plugin);
    };
    const auto frame = [&](float speed, std::int32_t time, double location) {
        ATS_VEHICLESTATE state{};
        state.speed = speed;
        state.time = in.unreadTimeAndLocation ? int32Min + static_cast<std::int32_t>(run.frames.size()) : time;
        state.location = in.unreadTimeAndLocation ? 1e300 : location;
        for (std::size_t i = 0; i < 6; ++i) {
            state.hostValues[i] = in.hostValue ^ static_cast<std::int32_t>(run.frames.size() * 6 + i);
        }
        Frame f;
        f.panel.fill(in.fill);
        f.sound.fill(in.fill);
        f.handles = api.Elapse(state, f.panel.data(), f.sound.data());
        run.frames.push_back(f);
        noise();
    };
    const auto beacon = [&](std::int32_t type, std::int32_t signal, std::int32_t value) {
        api.SetBeaconData(ATS_BEACONDATA{type, signal, in.hostValue, value});
        noise();
    };
    const auto call = [&](auto entry, auto... arguments) {
        entry(arguments...);
        noise();
    };

    noise();
    call(api.Load);
    call(api.SetVehicleSpec, ATS_VEHICLESPEC{8, in.hostValue, in.hostValue, in.hostValue, in.cars});
    frame(0.0f, 0, 0.0);
    call(api.Initialize, 0);
    frame(0.0f, 100, 0.0);
    call(api.KeyDown, 5);
    call(api.SetBrake, 0);
    call(api.DoorClose);
    call(api.KeyDown, 0);
    call(api.SetReverser, 1);
    call(api.SetPower, 2);
    frame(30.0f, 1000, 10.0);
    beacon(2, 0, 1000);
    beacon(3, 0, 120305);
    beacon(4, 0, 42);
    beacon(5, 0, 3);
    beacon(6, 0, 1235);
    frame(30.0f, 1100, 20.0);
    beacon(0, 0, 2000);
    frame(95.0f, 1500, 60.0);
    beacon(0, 0, 2000);
    call(api.KeyUp, 0);
    frame(95.0f, 1600, 70.0);
    call(api.SetBrake, 8);
    frame(60.0f, 1700, 800.0);
    beacon(7, 0, 0);
    beacon(9, 0, 20);
    frame(60.0f, 1800, 850.0);
    frame(50.0f, 1900, 900.0);
    frame(20.0f, 2000, 950.0);
    beacon(1, 2, 0);
    call(api.KeyDown, 4);
    call(api.SetBrake, 9);
    frame(0.0f, 2100, 1000.0);
    call(api.KeyDown, 4);
    call(api.KeyDown, 3);
    call(api.KeyDown, 8);
    call(api.SetPower, 5);
    call(api.DoorOpen);
    frame(0.0f, 2200, 1000.0);
    call(api.DoorClose);
    call(api.KeyDown, 0);
    frame(7.0f, 2300, 1001.0);
    call(api.Initialize, 1);
    frame(130.0f, 2400, 1100.0);
    frame(110.0f, 2500, 1200.0);
    frame(-20.0f, 2600, 1150.0);
    return run;
}

bool written(const std::vector<std::size_t>& set, std::size_t slot) {
    return std::find(set.begin(), set.end(), slot) != set.end();
}

// The one frame comparer: same handles and the same value in every slot the plug-in writes; every other slot holds
// what its own run's arrays held before the call.
void expectSameOutputs(const PluginAbi& abi, const Recording& a, const Recording& b) {
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const Frame& x = a.frames[i];
        const Frame& y = b.frames[i];
        EXPECT_EQ(x.handles.brake, y.handles.brake);
        EXPECT_EQ(x.handles.power, y.handles.power);
        EXPECT_EQ(x.handles.reverser, y.handles.reverser);
        EXPECT_EQ(x.handles.constantSpeed, y.handles.constantSpeed);
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            if (written(abi.panelWritten, slot)) {
                EXPECT_EQ(x.panel[slot], y.panel[slot]) << "panel slot " << slot;
            } else {
                EXPECT_EQ(x.panel[slot], a.fill) << "panel slot " << slot;
                EXPECT_EQ(y.panel[slot], b.fill) << "panel slot " << slot;
            }
            if (written(abi.soundWritten, slot)) {
                EXPECT_EQ(x.sound[slot], y.sound[slot]) << "sound slot " << slot;
            } else {
                EXPECT_EQ(x.sound[slot], a.fill) << "sound slot " << slot;
                EXPECT_EQ(y.sound[slot], b.fill) << "sound slot " << slot;
            }
        }
    }
}

class PluginBoundary : public testing::TestWithParam<PluginAbi> {};

INSTANTIATE_TEST_SUITE_P(Plugins, PluginBoundary, testing::ValuesIn(plugins),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PluginBoundary, ExportsTheHostNamesAndHidesItsOwn) {
    const PluginAbi& abi = GetParam();
    FreshPlugin plugin(abi.path);
    for (const char* name : hostNames) EXPECT_NE(plugin.library().find(name), nullptr) << name;
    for (const char* name : abi.extraExports) EXPECT_NE(plugin.library().find(name), nullptr) << name;
    for (const char* name : hiddenNames) EXPECT_EQ(plugin.library().find(name), nullptr) << name;
    for (const auto& [a, b] : abi.sameRoutine) {
        EXPECT_EQ(plugin.library().find(a), plugin.library().find(b)) << a << " and " << b;
    }
    for (const auto& [a, b] : abi.otherRoutine) {
        EXPECT_NE(plugin.library().find(a), plugin.library().find(b)) << a << " and " << b;
    }
}

TEST_P(PluginBoundary, AnswersVersion131072BeforeAndAfterAnyOtherCall) {
    FreshPlugin plugin(GetParam().path);
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
    plugin.api().Load();
    plugin.vehicleSpec(8);
    plugin.api().Initialize(0);
    plugin.elapse(10.0f);
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
    plugin.api().Dispose();
    EXPECT_EQ(plugin.api().GetPluginVersion(), 131072);
}

TEST_P(PluginBoundary, WritesExactlyItsSlotsInEveryFrame) {
    const PluginAbi& abi = GetParam();
    const Recording run = play(abi, {});
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const Frame& f = run.frames[i];
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            EXPECT_EQ(f.panel[slot] != atstest::untouched, written(abi.panelWritten, slot)) << "panel slot " << slot;
            EXPECT_EQ(f.sound[slot] != atstest::untouched, written(abi.soundWritten, slot)) << "sound slot " << slot;
        }
        EXPECT_EQ(f.handles.constantSpeed, 0);
    }
}

TEST_P(PluginBoundary, WhatTheArraysHeldChangesNoOutput) {
    const PluginAbi& abi = GetParam();
    for (const std::int32_t fill : {0, -1, 7, -7, int32Min, int32Max}) {
        SCOPED_TRACE(testing::Message() << "arrays filled with " << fill);
        RunInputs in;
        in.fill = fill;
        expectSameOutputs(abi, play(abi, {}), play(abi, in));
    }
}

TEST_P(PluginBoundary, FieldsItDoesNotReadChangeNoOutput) {
    const PluginAbi& abi = GetParam();
    const Recording plain = play(abi, {});
    for (const std::int32_t hostValue : {-1, int32Max, int32Min, 0x7f00ff01}) {
        SCOPED_TRACE(testing::Message() << "host values " << hostValue);
        RunInputs in;
        in.hostValue = hostValue;
        in.unreadTimeAndLocation = !abi.readsTimeAndLocation;
        if (!abi.readsCars) in.cars = hostValue;
        expectSameOutputs(abi, plain, play(abi, in));
    }
}

// HornBlow, SetSignal, Dispose and GetPluginVersion (and the extra routines that take one integer) after every
// other call.
TEST_P(PluginBoundary, CallsItIgnoresChangeNoOutput) {
    const PluginAbi& abi = GetParam();
    const Recording plain = play(abi, {});
    for (const std::int32_t argument : {0, 1, 4, -1, int32Min, int32Max}) {
        SCOPED_TRACE(testing::Message() << "argument " << argument);
        RunInputs in;
        in.noise = [&](const FreshPlugin& plugin) {
            plugin.api().HornBlow(argument);
            plugin.api().SetSignal(argument);
            plugin.api().Dispose();
            plugin.api().GetPluginVersion();
            for (const char* name : abi.extraExports) {
                reinterpret_cast<IgnoringFn>(plugin.library().find(name))(argument);
            }
        };
        expectSameOutputs(abi, plain, play(abi, in));
    }
}

}  // namespace

// Every built plug-in at the boundary, through its exported entry points: the names it exports, the version it
// answers, the slots it writes, and the inputs it must not read. Each plug-in is a row of the table below; every
// check plays the same run of host calls on fresh copies of the library and compares the frames with one comparer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/plugin/call_plugin.hpp"
#include "host/script/call_script.hpp"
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
    std::optional<std::int32_t> cars;    // replaces the run's number of cars
    std::int32_t fill = atstest::untouched;
    std::function<void(const FreshPlugin&)> noise;
};

struct Recording {
    std::int32_t fill;
    std::vector<Frame> frames;
};

// The run of host calls of boundary_run.script, read once with the host's call-script reader.
const std::vector<atshost::ScriptStep>& boundaryRun() {
    static const atshost::CallScript script =
        atshost::parseCallScript(atshost::readInputFile(BOUNDARY_RUN), {.anyOrder = true});
    return script.steps;
}

// Plays the run on a fresh copy of the library, with the inputs' values in the fields the plug-in must not read and
// the noise after every call.
Recording play(const PluginAbi& abi, const RunInputs& in) {
    FreshPlugin plugin(abi.path);
    Recording run{in.fill, {}};
    const auto noise = [&] {
        if (in.noise) in.noise(plugin);
    };
    noise();
    for (const atshost::ScriptStep& step : boundaryRun()) {
        atshost::Call call = step.call;
        call.spec.hostValue1 = call.spec.hostValue2 = call.spec.hostValue3 = in.hostValue;
        if (in.cars) call.spec.cars = *in.cars;
        call.beacon.hostValue = in.hostValue;
        if (call.entry == atshost::Entry::Elapse) {
            ATS_VEHICLESTATE& state = call.state;
            if (in.unreadTimeAndLocation) {
                state.time = int32Min + static_cast<std::int32_t>(run.frames.size());
                state.location = 1e300;
            }
            for (std::size_t i = 0; i < 6; ++i) {
                state.hostValues[i] = in.hostValue ^ static_cast<std::int32_t>(run.frames.size() * 6 + i);
            }
            Frame f;
            f.panel.fill(in.fill);
            f.sound.fill(in.fill);
            f.handles = atshost::callPlugin(plugin.api(), call, f.panel.data(), f.sound.data()).handles;
            run.frames.push_back(f);
        } else {
            atshost::callPlugin(plugin.api(), call, nullptr, nullptr);
        }
        noise();
    }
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

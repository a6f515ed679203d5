// A long, busy run of one plug-in: every entry point, called many times in the host's order with arguments drawn
// from the values that lead into every branch (keys, beacon types and start modes outside the acted-on sets,
// extreme integers, NaN, infinities and signed zeros), frames and event calls interleaved. It allocates nothing
// and calls nothing but the plug-in, so whatever a counter sees while it runs comes from the plug-in.
#pragma once

#include <cstdint>
#include <limits>

#include "host/plugin/call_plugin.hpp"

namespace atstest {

class CallStorm {
public:
    static constexpr int defaultFrames = 20000;

    // Plays the whole run, from Load to Dispose, on the given host arrays (256 slots each).
    static void play(const atshost::PluginApi& api, std::int32_t* panel, std::int32_t* sound,
                     int frames = defaultFrames) noexcept {
        CallStorm storm{api, panel, sound};
        storm.call(callOf(Entry::Load));
        storm.call(callOf(Entry::GetPluginVersion));
        storm.call({.entry = Entry::SetVehicleSpec, .spec = storm.vehicleSpec()});
        storm.call(callOf(Entry::Initialize, 0));
        for (int frame = 0; frame < frames; ++frame) {
            const int events = static_cast<int>(storm.next() % 4);
            for (int e = 0; e < events; ++e) storm.event();
            storm.call({.entry = Entry::Elapse, .state = storm.vehicleState(frame)});
        }
        storm.call(callOf(Entry::Dispose));
    }

private:
    using Call = atshost::Call;
    using Entry = atshost::Entry;

    CallStorm(const atshost::PluginApi& api, std::int32_t* panel, std::int32_t* sound) noexcept
        : api_(api), panel_(panel), sound_(sound) {}

    const atshost::PluginApi& api_;
    std::int32_t* panel_;
    std::int32_t* sound_;
    std::uint32_t seed_ = 12345;
    volatile std::int32_t sinkValue_ = 0;

    static Call callOf(Entry entry, std::int32_t value = 0) noexcept { return {.entry = entry, .value = value}; }

    // Makes the call; what it gives back goes to the sink, so that no call's result is dropped unseen.
    void call(const Call& c) noexcept {
        const atshost::CallResult result = atshost::callPlugin(api_, c, panel_, sound_);
        if (c.entry == Entry::GetPluginVersion) sink(result.version);
        if (c.entry == Entry::Elapse) sink(result.handles.brake ^ result.handles.power ^ result.handles.reverser);
    }

    void sink(std::int32_t value) noexcept { sinkValue_ = value; }

    std::uint32_t next() noexcept {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 8;
    }

    template <class T, std::size_t n>
    T pick(const T (&values)[n]) noexcept {
        return values[next() % n];
    }

    std::int32_t integer() noexcept {
        static constexpr std::int32_t values[] = {
            -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 60, 100, 255, 256, 1000, 121212, 123456,
            std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()};
        return pick(values);
    }

    float speed() noexcept {
        static constexpr float values[] = {
            0.0f, -0.0f, 4.9f, 5.0f, 5.1f, 25.9f, 26.0f, 60.0f, 70.0f, 105.0f, 109.0f, 111.0f, 117.0f, 120.0f,
            -30.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
        return pick(values);
    }

    ATS_VEHICLESPEC vehicleSpec() noexcept {
        ATS_VEHICLESPEC spec{};
        spec.brakeNotches = next() % 2 == 0 ? 8 : integer();
        spec.hostValue1 = integer();
        spec.cars = next() % 2 == 0 ? 10 : integer();
        return spec;
    }

    ATS_VEHICLESTATE vehicleState(int frame) noexcept {
        ATS_VEHICLESTATE state{};
        static constexpr double locations[] = {0.0, 900.0, 1000.0, 1e300, -1e300,
                                               std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity()};
        // Mostly a train running along the line with the clock going on; now and then a value from the edges.
        state.location = next() % 8 == 0 ? pick(locations) : frame * 0.5;
        state.speed = speed();
        state.time = next() % 8 == 0 ? integer() : frame * 16;
        for (std::int32_t& value : state.hostValues) value = integer();
        return state;
    }

    ATS_BEACONDATA beacon() noexcept {
        ATS_BEACONDATA data{};
        data.type = static_cast<std::int32_t>(next() % 13) - 1;  // -1 to 11
        if (next() % 8 == 0) data.type = integer();
        data.signal = next() % 2 == 0 ? static_cast<std::int32_t>(next() % 6) : integer();
        data.hostValue = integer();
        data.value = integer();
        return data;
    }

    void event() noexcept {
        switch (next() % 16) {
            case 0: call(callOf(Entry::SetPower, integer())); break;
            case 1: call(callOf(Entry::SetBrake, integer())); break;
            case 2: call(callOf(Entry::SetReverser, integer())); break;
            case 3: case 4: call(callOf(Entry::KeyDown, integer())); break;
            case 5: call(callOf(Entry::KeyUp, integer())); break;
            case 6: call(callOf(Entry::HornBlow, integer())); break;
            case 7: call(callOf(Entry::DoorOpen)); break;
            case 8: call(callOf(Entry::DoorClose)); break;
            case 9: call(callOf(Entry::SetSignal, integer())); break;
            case 10: case 11: case 12: call({.entry = Entry::SetBeaconData, .beacon = beacon()}); break;
            case 13: if (next() % 16 == 0) call(callOf(Entry::Initialize, integer())); break;
            case 14: if (next() % 16 == 0) call({.entry = Entry::SetVehicleSpec, .spec = vehicleSpec()}); break;
            default: call(callOf(Entry::GetPluginVersion)); break;
        }
    }
};

}  // namespace atstest

// A long, busy run of one plug-in: every entry point, called many times in the host's order with arguments drawn
// from the values that lead into every branch (keys, beacon types and start modes outside the acted-on sets,
// extreme integers, NaN, infinities and signed zeros), frames and event calls interleaved. It allocates nothing
// and calls nothing but the plug-in, so whatever a counter sees while it runs comes from the plug-in.
#pragma once

#include <cstdint>
#include <limits>

#include "host/plugin_library.hpp"

namespace atstest {

class CallStorm {
public:
    static constexpr int defaultFrames = 20000;

    // Plays the whole run, from Load to Dispose, on the given host arrays (256 slots each).
    static void play(const atshost::PluginApi& api, std::int32_t* panel, std::int32_t* sound,
                     int frames = defaultFrames) noexcept {
        CallStorm storm;
        api.Load();
        storm.sink(api.GetPluginVersion());
        api.SetVehicleSpec(storm.vehicleSpec());
        api.Initialize(0);
        for (int frame = 0; frame < frames; ++frame) {
            const int events = static_cast<int>(storm.next() % 4);
            for (int e = 0; e < events; ++e) storm.event(api);
            const ATS_HANDLES handles = api.Elapse(storm.vehicleState(frame), panel, sound);
            storm.sink(handles.brake ^ handles.power ^ handles.reverser);
        }
        api.Dispose();
    }

private:
    std::uint32_t seed_ = 12345;
    volatile std::int32_t sinkValue_ = 0;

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

    void event(const atshost::PluginApi& api) noexcept {
        switch (next() % 16) {
            case 0: api.SetPower(integer()); break;
            case 1: api.SetBrake(integer()); break;
            case 2: api.SetReverser(integer()); break;
            case 3: case 4: api.KeyDown(integer()); break;
            case 5: api.KeyUp(integer()); break;
            case 6: api.HornBlow(integer()); break;
            case 7: api.DoorOpen(); break;
            case 8: api.DoorClose(); break;
            case 9: api.SetSignal(integer()); break;
            case 10: case 11: case 12: api.SetBeaconData(beacon()); break;
            case 13: if (next() % 16 == 0) api.Initialize(integer()); break;
            case 14: if (next() % 16 == 0) api.SetVehicleSpec(vehicleSpec()); break;
            default: sink(api.GetPluginVersion()); break;
        }
    }
};

}  // namespace atstest

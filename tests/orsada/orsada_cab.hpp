// A cab of the standard or governor plug-in, loaded fresh, with the host's calls as short verbs.
#pragma once

#include <cstdint>
#include <string>

#include "interface/sound.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace atstest {

struct OrsadaCab {
    // Loads the plug-in and starts a run as a host does: Load, SetVehicleSpec, Initialize(mode).
    explicit OrsadaCab(const std::string& path, std::int32_t brakeNotches = 8, std::int32_t mode = 0,
                       std::int32_t cars = 10)
        : plugin(path) {
        plugin.api().Load();
        plugin.vehicleSpec(brakeNotches, cars);
        plugin.api().Initialize(mode);
    }

    Frame frame(float speed = 0.0f) const { return plugin.elapse(speed); }
    void key(std::int32_t k) const { plugin.api().KeyDown(k); }
    void releaseKey(std::int32_t k) const { plugin.api().KeyUp(k); }
    void power(std::int32_t n) const { plugin.api().SetPower(n); }
    void brake(std::int32_t n) const { plugin.api().SetBrake(n); }
    void reverser(std::int32_t n) const { plugin.api().SetReverser(n); }
    void doorsClose() const { plugin.api().DoorClose(); }
    void doorsOpen() const { plugin.api().DoorOpen(); }
    void beacon(std::int32_t type, std::int32_t signal, std::int32_t value) const { plugin.beacon(type, signal, value); }

    // Grip held, a handle set, grip released, doors closed: the deadman condition.
    void releaseGripWithReverserSet() const {
        key(0);
        reverser(1);
        releaseKey(0);
        doorsClose();
    }

    FreshPlugin plugin;
};

}  // namespace atstest

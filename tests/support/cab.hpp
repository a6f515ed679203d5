// A cab: the host's calls as short verbs, played either on a fresh core object or through the exported entry points
// of a freshly loaded copy of the built library. Behaviour tests are written once over Cab<Target> and run on both
// targets, so every rule is checked in the core and at the boundary without writing it twice.
//
// A plug-in is described by a small struct of the test folder:
//     struct Orsadastd {
//         using Core = orsada::StandardCore;           // the core type of the plug-in
//         static constexpr const char* path = PLUGIN_orsadastd;
//         static constexpr const char* name = "standard";
//     };
// and a test picks its target with OnCore<Orsadastd> or OnLibrary<Orsadastd> (Targets<Orsadastd> for a typed test).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "interface/ats_records.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace atstest {

// The calls go straight to a fresh core object, which has the routines of a core (interface/entry_points.hpp).
template <class Plugin>
class OnCore {
public:
    using Described = Plugin;
    static constexpr const char* where = "core";

    typename Plugin::Core& routines() { return core_; }

    // For the few core-only tests: whole states compared, or a state that no sequence of calls reaches in a test's
    // time.
    typename Plugin::Core& core() { return core_; }

private:
    typename Plugin::Core core_{};
};

// The exported entry points of a loaded library under the names of a core's routines.
class LibraryRoutines {
public:
    explicit LibraryRoutines(const atshost::PluginApi& api) : api_(&api) {}

    void load() const { api_->Load(); }
    void setVehicleSpec(const ATS_VEHICLESPEC& spec) const { api_->SetVehicleSpec(spec); }
    void initialize(std::int32_t mode) const { api_->Initialize(mode); }
    ATS_HANDLES elapse(const ATS_VEHICLESTATE& state, std::int32_t* panel, std::int32_t* sound) const {
        return api_->Elapse(state, panel, sound);
    }
    void setPower(std::int32_t n) const { api_->SetPower(n); }
    void setBrake(std::int32_t n) const { api_->SetBrake(n); }
    void setReverser(std::int32_t n) const { api_->SetReverser(n); }
    void keyDown(std::int32_t k) const { api_->KeyDown(k); }
    void keyUp(std::int32_t k) const { api_->KeyUp(k); }
    void doorOpen() const { api_->DoorOpen(); }
    void doorClose() const { api_->DoorClose(); }
    void setBeaconData(const ATS_BEACONDATA& beacon) const { api_->SetBeaconData(beacon); }

private:
    const atshost::PluginApi* api_;
};

// The calls go through the entry points of a fresh copy of the built library, loaded when the target is made.
template <class Plugin>
class OnLibrary {
public:
    using Described = Plugin;
    static constexpr const char* where = "library";

    OnLibrary() : plugin_(std::make_unique<FreshPlugin>(Plugin::path)), routines_(plugin_->api()) {}

    const LibraryRoutines& routines() const { return routines_; }

private:
    std::unique_ptr<FreshPlugin> plugin_;  // on the heap, so that routines_ stays valid when the target moves
    LibraryRoutines routines_;
};

template <class Target>
class Cab {
public:
    // A host's start of a run: Load, SetVehicleSpec, Initialize(mode).
    void start(std::int32_t brakeNotches = 8, std::int32_t mode = 0, std::int32_t cars = 10) {
        load();
        vehicleSpec(brakeNotches, cars);
        initialize(mode);
    }

    Frame frame(float speed = 0.0f, std::int32_t time = 0, double location = 0.0) {
        ATS_VEHICLESTATE state{};
        state.speed = speed;
        state.time = time;
        state.location = location;
        return frame(state);
    }
    // The host's arrays hold `untouched` in every slot before the call.
    Frame frame(const ATS_VEHICLESTATE& state) {
        Frame f;
        f.panel.fill(untouched);
        f.sound.fill(untouched);
        f.handles = target.routines().elapse(state, f.panel.data(), f.sound.data());
        return f;
    }

    void load() { target.routines().load(); }
    void vehicleSpec(std::int32_t brakeNotches, std::int32_t cars = 10) {
        ATS_VEHICLESPEC spec{};
        spec.brakeNotches = brakeNotches;
        spec.cars = cars;
        target.routines().setVehicleSpec(spec);
    }
    void initialize(std::int32_t mode = 0) { target.routines().initialize(mode); }
    void key(std::int32_t k) { target.routines().keyDown(k); }
    void releaseKey(std::int32_t k) { target.routines().keyUp(k); }
    void power(std::int32_t n) { target.routines().setPower(n); }
    void brake(std::int32_t n) { target.routines().setBrake(n); }
    void reverser(std::int32_t n) { target.routines().setReverser(n); }
    void doorsOpen() { target.routines().doorOpen(); }
    void doorsClose() { target.routines().doorClose(); }
    void beacon(std::int32_t type, std::int32_t signal, std::int32_t value) {
        ATS_BEACONDATA b{};
        b.type = type;
        b.signal = signal;
        b.value = value;
        target.routines().setBeaconData(b);
    }

    Target target;
};

// A cab whose run has started (see Cab::start).
template <class Target>
Cab<Target> startedCab(std::int32_t brakeNotches = 8, std::int32_t mode = 0, std::int32_t cars = 10) {
    Cab<Target> cab;
    cab.start(brakeNotches, mode, cars);
    return cab;
}

// The two targets of a plug-in, for typed tests: TYPED_TEST_SUITE(Suite, Targets<P>, TargetName).
template <class Plugin>
using Targets = testing::Types<OnCore<Plugin>, OnLibrary<Plugin>>;

// Test names such as "standard_core" and "standard_library".
struct TargetName {
    template <class Target>
    static std::string GetName(int) {
        return std::string(Target::Described::name) + "_" + Target::where;
    }
};

}  // namespace atstest

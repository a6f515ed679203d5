// A cab of orsadafirst with the host's calls as short verbs, played either on a fresh FirstCore object or through
// the exported entry points of a fresh copy of the built library. Behaviour tests run on both, so the rules are
// checked in the core and at the boundary without writing them twice.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "interface/arithmetic.hpp"
#include "interface/ats_records.hpp"
#include "interface/sound.hpp"
#include "orsada/first_core.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace atstest {

// The calls that reach the plug-in's logic.
class FirstCalls {
public:
    // FirstCab deletes its backend through a FirstCalls pointer, so the destructor must be virtual
    // for the core or the loaded plug-in to be destroyed properly.
    virtual ~FirstCalls() = default;
    virtual void setVehicleSpec(const ATS_VEHICLESPEC& spec) = 0;
    virtual void initialize(std::int32_t mode) = 0;
    // The caller owns both arrays, and the implementation writes into them during the call. The
    // handles come back by value.
    virtual ATS_HANDLES elapse(const ATS_VEHICLESTATE& state, std::int32_t* panel, std::int32_t* sound) = 0;
    virtual void setPower(std::int32_t n) = 0;
    virtual void setBrake(std::int32_t n) = 0;
    virtual void setReverser(std::int32_t n) = 0;
    virtual void keyDown(std::int32_t k) = 0;
    virtual void keyUp(std::int32_t k) = 0;
    virtual void doorOpen() = 0;
    virtual void doorClose() = 0;
    virtual void setBeaconData(const ATS_BEACONDATA& beacon) = 0;
};

// Forwards to a FirstCore held by value, so two cabs on this backend share no state through it.
class CoreCalls final : public FirstCalls {
public:
    void setVehicleSpec(const ATS_VEHICLESPEC& spec) override { core.setVehicleSpec(spec); }
    void initialize(std::int32_t mode) override { core.initialize(mode); }
    ATS_HANDLES elapse(const ATS_VEHICLESTATE& state, std::int32_t* panel, std::int32_t* sound) override {
        return core.elapse(state, panel, sound);
    }
    void setPower(std::int32_t n) override { core.setPower(n); }
    void setBrake(std::int32_t n) override { core.setBrake(n); }
    void setReverser(std::int32_t n) override { core.setReverser(n); }
    void keyDown(std::int32_t k) override { core.keyDown(k); }
    void keyUp(std::int32_t k) override { core.keyUp(k); }
    void doorOpen() override { core.doorOpen(); }
    void doorClose() override { core.doorClose(); }
    void setBeaconData(const ATS_BEACONDATA& beacon) override { core.setBeaconData(beacon); }

    orsada::FirstCore core{};
};

class PluginCalls final : public FirstCalls {
public:
    // Load runs here, right after the library is opened, so it comes before the SetVehicleSpec and
    // Initialize that FirstCab sends. The core backend has no matching step.
    explicit PluginCalls(const std::string& path) : plugin(path) { plugin.api().Load(); }
    void setVehicleSpec(const ATS_VEHICLESPEC& spec) override { plugin.api().SetVehicleSpec(spec); }
    void initialize(std::int32_t mode) override { plugin.api().Initialize(mode); }
    ATS_HANDLES elapse(const ATS_VEHICLESTATE& state, std::int32_t* panel, std::int32_t* sound) override {
        return plugin.api().Elapse(state, panel, sound);
    }
    void setPower(std::int32_t n) override { plugin.api().SetPower(n); }
    void setBrake(std::int32_t n) override { plugin.api().SetBrake(n); }
    void setReverser(std::int32_t n) override { plugin.api().SetReverser(n); }
    void keyDown(std::int32_t k) override { plugin.api().KeyDown(k); }
    void keyUp(std::int32_t k) override { plugin.api().KeyUp(k); }
    void doorOpen() override { plugin.api().DoorOpen(); }
    void doorClose() override { plugin.api().DoorClose(); }
    void setBeaconData(const ATS_BEACONDATA& beacon) override { plugin.api().SetBeaconData(beacon); }

    // Held by value, so the plug-in lives as long as this object and its entry points stay usable
    // for each forwarded call.
    FreshPlugin plugin;
};

// Where the calls of a test go.
enum class Backend { Core, Plugin };

// Lets a failure message or a test name show the backend as a word instead of a number.
inline std::ostream& operator<<(std::ostream& os, Backend b) { return os << (b == Backend::Core ? "core" : "plugin"); }

// Each call builds a new backend, so a test can hold two cabs side by side without one changing
// the other.
inline std::unique_ptr<FirstCalls> makeFirstCalls(Backend backend) {
    if (backend == Backend::Core) return std::make_unique<CoreCalls>();
    return std::make_unique<PluginCalls>(PLUGIN_orsadafirst);
}

// The methods are const although they change the run: the state sits behind the calls pointer, and
// the cab's own fields stay as the constructor set them.
struct FirstCab {
    // Starts a run as a host does: SetVehicleSpec, then Initialize(mode). Service brake 8, emergency 9.
    explicit FirstCab(Backend backend, std::int32_t brakeNotches = 8, std::int32_t mode = 0, std::int32_t cars = 10)
        : calls(makeFirstCalls(backend)), service(brakeNotches), emergency(ats::wrappingAdd(brakeNotches, 1)) {
        // Value-initialized, so the fields not set below reach the plug-in as zero.
        ATS_VEHICLESPEC spec{};
        spec.brakeNotches = brakeNotches;
        spec.cars = cars;
        calls->setVehicleSpec(spec);
        calls->initialize(mode);
    }

    // Shorthand for tests that care about speed alone; the other fields of the vehicle state are
    // zero.
    Frame frame(float speed = 0.0f) const {
        ATS_VEHICLESTATE state{};
        state.speed = speed;
        return frame(state);
    }
    Frame frame(const ATS_VEHICLESTATE& state) const {
        Frame f;
        // The marker must go in before elapse. A slot that still holds it afterwards was not
        // written, which a zero-filled array could not tell from a written 0.
        f.panel.fill(untouched);
        f.sound.fill(untouched);
        f.handles = calls->elapse(state, f.panel.data(), f.sound.data());
        return f;
    }
    void key(std::int32_t k) const { calls->keyDown(k); }
    void releaseKey(std::int32_t k) const { calls->keyUp(k); }
    void power(std::int32_t n) const { calls->setPower(n); }
    void brake(std::int32_t n) const { calls->setBrake(n); }
    void reverser(std::int32_t n) const { calls->setReverser(n); }
    void doorsClose() const { calls->doorClose(); }
    void doorsOpen() const { calls->doorOpen(); }
    // Starts another run on the same backend without repeating SetVehicleSpec, so a test can see
    // what one run leaves to the next.
    void initialize(std::int32_t mode = 0) const { calls->initialize(mode); }
    // Three integers of one type: swapped arguments still compile, so keep to type, signal, value.
    // What is not set here stays zero.
    void beacon(std::int32_t type, std::int32_t signal, std::int32_t value) const {
        ATS_BEACONDATA b{};
        b.type = type;
        b.signal = signal;
        b.value = value;
        calls->setBeaconData(b);
    }

    // ATS on (key 5 with the handle still at emergency), brake released, doors closed, grip held.
    void readyToDrive() const {
        // Must come before brake(0), which moves the handle away from the emergency position that
        // key 5 relies on.
        key(5);
        brake(0);
        doorsClose();
        key(0);
    }

    std::unique_ptr<FirstCalls> calls;
    // Both positions are computed once from the constructor's notch count, 8 giving 8 and 9. A
    // later setVehicleSpec sent through calls does not update them.
    std::int32_t service;
    std::int32_t emergency;
};

}  // namespace atstest

// A library for the tests of atshost's own checks, not a train-protection plug-in: what it returns and writes is
// what the host told it, so that a test sets every value a check looks at.
//   - Elapse returns the driver's brake, power and reverser; while key 1 is down, the emergency notch
//     (brakeNotches + 1) in place of the brake: an ATS brake that the host sees in the frame it begins; while key 2
//     is down, a notch beyond it (brakeNotches + 2), harder than any handle position.
//   - KeyDown 4 releases the brake of key 1. After SetBeaconData type=3 value=MM, the brake of key 1 comes back
//     once the train has run MM millimetres since it was last released (or since the call): a plug-in whose
//     brake a reset releases only for a while.
//   - SetBeaconData type=0 signal=S value=V writes V into panel slot S in every frame from then on, type=1 into sound
//     slot S, type=2 makes V the returned constant speed. Every other slot stays untouched.
#include <array>
#include <cstddef>
#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/entry_points.hpp"

namespace {

constexpr std::int32_t untouched = 0x5a5a5a5a;
constexpr std::size_t slots = 256;

struct EchoCore : ats::IgnoredCalls {
    std::int32_t brakeNotches = 8;
    std::int32_t brake = 0;
    std::int32_t power = 0;
    std::int32_t reverser = 0;
    std::int32_t constantSpeed = 0;
    bool atsBrake = false;
    bool beyond = false;
    double rebrakeAfter = 0.0;  // m; 0: never
    double releasedAt = 0.0;    // m
    double location = 0.0;      // of the latest frame
    std::array<std::int32_t, slots> panel{};
    std::array<std::int32_t, slots> sound{};

    void load() noexcept {
        *this = EchoCore{};
        panel.fill(untouched);
        sound.fill(untouched);
    }
    void setVehicleSpec(const ATS_VEHICLESPEC& spec) noexcept { brakeNotches = spec.brakeNotches; }
    void initialize(std::int32_t) noexcept {}
    ATS_HANDLES elapse(const ATS_VEHICLESTATE& state, std::int32_t* panelOut, std::int32_t* soundOut) noexcept {
        location = state.location;
        if (rebrakeAfter > 0.0 && location - releasedAt >= rebrakeAfter) atsBrake = true;
        for (std::size_t s = 0; s < slots; ++s) {
            panelOut[s] = panel[s];
            soundOut[s] = sound[s];
        }
        const std::int32_t returned = beyond ? brakeNotches + 2 : atsBrake ? brakeNotches + 1 : brake;
        return {returned, power, reverser, constantSpeed};
    }
    void setPower(std::int32_t notch) noexcept { power = notch; }
    void setBrake(std::int32_t notch) noexcept { brake = notch; }
    void setReverser(std::int32_t position) noexcept { reverser = position; }
    void keyDown(std::int32_t key) noexcept {
        if (key == 1) atsBrake = true;
        if (key == 2) beyond = true;
        if (key == 4) {
            atsBrake = false;
            releasedAt = location;
        }
    }
    void keyUp(std::int32_t key) noexcept {
        if (key == 1) atsBrake = false;
        if (key == 2) beyond = false;
    }
    void doorOpen() noexcept {}
    void doorClose() noexcept {}
    void setBeaconData(const ATS_BEACONDATA& beacon) noexcept {
        const auto slot = static_cast<std::size_t>(static_cast<std::uint32_t>(beacon.signal) % slots);
        if (beacon.type == 0) panel[slot] = beacon.value;
        if (beacon.type == 1) sound[slot] = beacon.value;
        if (beacon.type == 2) constantSpeed = beacon.value;
        if (beacon.type == 3) {
            rebrakeAfter = beacon.value / 1000.0;
            releasedAt = location;
        }
    }
};

}  // namespace

ATS_PLUGIN_ENTRY_POINTS(EchoCore, );

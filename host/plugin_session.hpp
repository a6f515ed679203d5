// One loaded plug-in as the host drives it: Load and the version check on opening, Dispose on closing, the host's
// panel and sound arrays, and every call routed through checkedCall.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/calls.hpp"
#include "host/expectation.hpp"
#include "host/plugin_library.hpp"
#include "host/stack_check.hpp"

namespace atshost {

// Fills n slots with untouchedSlot. Out of line on purpose: the library's memset is several times faster on
// these 1 KiB arrays than the string instruction the compiler inlines for a fill of known size.
void fillUntouched(std::int32_t* slots, std::size_t n) noexcept;

class PluginSession {
public:
    // Loads and binds the library, calls Load and checks GetPluginVersion. Throws LoadError.
    explicit PluginSession(const std::string& path);
    // Calls Dispose, once; a plug-in that breaks the calling convention there is reported like any other call.
    void dispose();
    // Calls Dispose if dispose() was not called (a run cut short by an error); a failure there is not reported,
    // since the error that cut the run short is the one to report.
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    const std::string& path() const noexcept { return library_.path(); }
    bool hasEntry(const char* name) const noexcept { return library_.find(name) != nullptr; }

    // One frame: fills both arrays with untouchedSlot, calls Elapse, keeps the handles.
    const ATS_HANDLES& elapse(const ATS_VEHICLESTATE& state) {
        fillUntouched(panel_.data(), panel_.size());
        fillUntouched(sound_.data(), sound_.size());
        handles_ = checkedCall("Elapse", api_.Elapse, state, panel_.data(), sound_.data());
        return handles_;
    }

    void setVehicleSpec(const ATS_VEHICLESPEC& spec) { checkedCall("SetVehicleSpec", api_.SetVehicleSpec, spec); }
    void initialize(std::int32_t mode) { checkedCall("Initialize", api_.Initialize, mode); }
    void setPower(std::int32_t notch) { checkedCall("SetPower", api_.SetPower, notch); }
    void setBrake(std::int32_t notch) { checkedCall("SetBrake", api_.SetBrake, notch); }
    void setReverser(std::int32_t position) { checkedCall("SetReverser", api_.SetReverser, position); }
    void keyDown(std::int32_t key) { checkedCall("KeyDown", api_.KeyDown, key); }
    void keyUp(std::int32_t key) { checkedCall("KeyUp", api_.KeyUp, key); }
    void doorOpen() { checkedCall("DoorOpen", api_.DoorOpen); }
    void doorClose() { checkedCall("DoorClose", api_.DoorClose); }
    void setBeaconData(const ATS_BEACONDATA& beacon) { checkedCall("SetBeaconData", api_.SetBeaconData, beacon); }
    std::int32_t version() { return version_ = checkedCall("GetPluginVersion", api_.GetPluginVersion); }

    // Any call but Elapse (which needs the frame loop of its caller). Throws LoadError for an optional entry
    // point the library does not export.
    void event(const Call& call);

    const ATS_HANDLES& handles() const noexcept { return handles_; }
    const std::int32_t* panel() const noexcept { return panel_.data(); }
    const std::int32_t* sound() const noexcept { return sound_.data(); }
    std::int32_t lastVersion() const noexcept { return version_; }

private:
    PluginLibrary library_;
    PluginApi api_;
    IntFn masconKeyLoc_ = nullptr;
    IntFn cabSelectSWChanged_ = nullptr;
    ATS_HANDLES handles_{};
    std::int32_t version_ = 0;
    bool disposed_ = false;
    alignas(64) std::array<std::int32_t, slotCount> panel_{};
    alignas(64) std::array<std::int32_t, slotCount> sound_{};
};

}  // namespace atshost

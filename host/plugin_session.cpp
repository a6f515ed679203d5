#include "host/plugin_session.hpp"

#include <cstring>

#include <fmt/format.h>

#include "interface/version.hpp"

namespace atshost {

static_assert(untouchedSlot == 0x5a5a5a5a, "the fill value is one byte repeated, so memset can write it");

void fillUntouched(std::int32_t* slots, std::size_t n) noexcept { std::memset(slots, 0x5a, n * sizeof(std::int32_t)); }

PluginSession::PluginSession(const std::string& path) : library_(path), api_(library_.api()) {
    masconKeyLoc_ = reinterpret_cast<IntFn>(library_.find("MasconKeyLoc"));
    cabSelectSWChanged_ = reinterpret_cast<IntFn>(library_.find("CabSelectSWChanged"));
    fillUntouched(panel_.data(), panel_.size());
    fillUntouched(sound_.data(), sound_.size());
    checkedCall("Load", api_.Load);
    const std::int32_t answer = version();
    if (answer != ats::PluginVersion) {
        throw LoadError(fmt::format("{}: answers interface version {} to GetPluginVersion, expected {}", path, answer,
                                    ats::PluginVersion));
    }
}

void PluginSession::dispose() {
    if (disposed_) return;
    // Set before the call, so that a Dispose that throws is not made again by the destructor.
    disposed_ = true;
    checkedCall("Dispose", api_.Dispose);
}

PluginSession::~PluginSession() {
    try {
        dispose();
    } catch (...) {
    }
}

void PluginSession::event(const Call& call) {
    switch (call.entry) {
        case Entry::SetVehicleSpec: setVehicleSpec(call.spec); break;
        case Entry::Initialize: initialize(call.value); break;
        case Entry::SetPower: setPower(call.value); break;
        case Entry::SetBrake: setBrake(call.value); break;
        case Entry::SetReverser: setReverser(call.value); break;
        case Entry::KeyDown: keyDown(call.value); break;
        case Entry::KeyUp: keyUp(call.value); break;
        case Entry::HornBlow: checkedCall("HornBlow", api_.HornBlow, call.value); break;
        case Entry::DoorOpen: doorOpen(); break;
        case Entry::DoorClose: doorClose(); break;
        case Entry::SetSignal: checkedCall("SetSignal", api_.SetSignal, call.value); break;
        case Entry::SetBeaconData: setBeaconData(call.beacon); break;
        case Entry::GetPluginVersion: version(); break;
        case Entry::MasconKeyLoc:
            if (masconKeyLoc_ == nullptr) throw LoadError(fmt::format("{}: missing entry point MasconKeyLoc", path()));
            checkedCall("MasconKeyLoc", masconKeyLoc_, call.value);
            break;
        case Entry::CabSelectSWChanged:
            if (cabSelectSWChanged_ == nullptr) {
                throw LoadError(fmt::format("{}: missing entry point CabSelectSWChanged", path()));
            }
            checkedCall("CabSelectSWChanged", cabSelectSWChanged_, call.value);
            break;
        case Entry::Elapse: elapse(call.state); break;
    }
}

}  // namespace atshost

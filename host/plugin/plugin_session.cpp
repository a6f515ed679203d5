#include "host/plugin/plugin_session.hpp"

#include "host/plugin/call_plugin.hpp"

#include <cstring>

#include <fmt/format.h>

#include "interface/version.hpp"

namespace atshost {

static_assert(untouchedSlot == 0x5a5a5a5a, "the fill value is one byte repeated, so memset can write it");

void fillUntouched(std::int32_t* slots, std::size_t n) noexcept { std::memset(slots, 0x5a, n * sizeof(std::int32_t)); }

PluginSession::PluginSession(const std::string& path) : library_(path), api_(library_.api()) {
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
    disposed_ = true;
    checkedCall("Dispose", api_.Dispose);
}

PluginSession::~PluginSession() {
    try {
        dispose();
    } catch (...) {
    }
}

std::int32_t PluginSession::version() { return version_ = checkedCall("GetPluginVersion", api_.GetPluginVersion); }

void PluginSession::call(Entry entry, std::int32_t value) {
    Call c;
    c.entry = entry;
    c.value = value;
    call(c);
}

void PluginSession::call(const Call& call) {
    if (!api_.has(call.entry)) {
        throw LoadError(fmt::format("{}: missing entry point {}", path(), entryName(call.entry)));
    }
    if (call.entry == Entry::Elapse) {
        elapse(call.state);
        return;
    }
    withRoutine(api_, call.entry, [&](const char* name, auto fn) {
        const auto checked = [name](auto routine, auto... arguments) {
            return checkedCall(name, routine, arguments...);
        };
        const CallResult result = callWith(fn, call, panel_.data(), sound_.data(), checked);
        if (call.entry == Entry::GetPluginVersion) version_ = result.version;
    });
    if (call.entry == Entry::SetBrake) driver_.brake = call.value;
    if (call.entry == Entry::SetPower) driver_.power = call.value;
    if (call.entry == Entry::SetReverser) driver_.reverser = call.value;
    pendingCalls_.push_back(call);
    if (observer_ != nullptr) observer_->call(call);
}

}  // namespace atshost

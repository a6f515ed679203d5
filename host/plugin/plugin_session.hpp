// One loaded plug-in as the host drives it, and the host's record of what it has said to it.
//
// The session opens the library (Load and the version check), routes every call through checkedCall, and keeps
// what a host knows between frames: the driver's latest brake, power and reverser, the vehicle state of the latest
// frame with what the plug-in returned and wrote, and the calls made before that frame since the one before, in
// script syntax. Writers (trace, plot) take a frame from the session alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/plugin/calls.hpp"
#include "host/plugin/plugin_library.hpp"
#include "host/plugin/stack_check.hpp"

namespace atshost {

// Fills n slots with untouchedSlot. Out of line on purpose: the library's memset is several times faster on
// these 1 KiB arrays than the string instruction the compiler inlines for a fill of known size.
void fillUntouched(std::int32_t* slots, std::size_t n) noexcept;

class PluginSession;

// Sees every call a session makes after Load and the version check, in order: `atshost lock` writes them down.
class CallObserver {
public:
    virtual void call(const Call& call) = 0;            // any call but Elapse, once the plug-in has returned
    virtual void frame(const PluginSession& session) = 0;  // each frame, once Elapse has returned
protected:
    ~CallObserver() = default;
};

// The driver's handle positions as the host last reported them (0 before the first report).
struct DriverHandles {
    std::int32_t brake = 0;
    std::int32_t power = 0;
    std::int32_t reverser = 0;
};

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
    bool exports(Entry entry) const noexcept { return api_.has(entry); }

    // One frame: fills both arrays with untouchedSlot, calls Elapse, keeps the state and the handles. The calls
    // made since the previous frame become this frame's calls.
    const ATS_HANDLES& elapse(const ATS_VEHICLESTATE& state) {
        fillUntouched(panel_.data(), panel_.size());
        fillUntouched(sound_.data(), sound_.size());
        state_ = state;
        handles_ = checkedCall("Elapse", api_.Elapse, state, panel_.data(), sound_.data());
        frameCalls_.swap(pendingCalls_);
        pendingCalls_.clear();
        if (observer_ != nullptr) observer_->frame(*this);
        return handles_;
    }

    // Any call but Elapse (which is made frame by frame by its caller), noted in the record. Throws LoadError for
    // an optional entry point the library does not export.
    void call(const Call& call);
    // A call with one int32 argument, or none.
    void call(Entry entry, std::int32_t value = 0);

    // `observer` sees the calls from now on (nullptr: none); it must outlive the session or be taken away first.
    void observe(CallObserver* observer) noexcept { observer_ = observer; }

    // The record.
    const DriverHandles& driver() const noexcept { return driver_; }
    const ATS_VEHICLESTATE& state() const noexcept { return state_; }
    const ATS_HANDLES& handles() const noexcept { return handles_; }
    const std::int32_t* panel() const noexcept { return panel_.data(); }
    const std::int32_t* sound() const noexcept { return sound_.data(); }
    std::int32_t lastVersion() const noexcept { return version_; }
    // The calls made before the latest frame since the frame before it, "; " between them.
    std::string_view frameCalls() const noexcept { return frameCalls_; }

private:
    std::int32_t version();

    PluginLibrary library_;
    PluginApi api_;
    DriverHandles driver_;
    ATS_VEHICLESTATE state_{};
    ATS_HANDLES handles_{};
    std::int32_t version_ = 0;
    bool disposed_ = false;
    CallObserver* observer_ = nullptr;
    std::string pendingCalls_;
    std::string frameCalls_;
    alignas(64) std::array<std::int32_t, slotCount> panel_{};
    alignas(64) std::array<std::int32_t, slotCount> sound_{};
};

}  // namespace atshost

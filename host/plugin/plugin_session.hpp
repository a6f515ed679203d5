// One loaded plug-in as the host drives it, and what the host knows of the latest frame.
//
// The session opens the library (Load and the version check), routes every call through checkedCall, and keeps
// what a host knows between frames: the driver's latest brake, power and reverser, the vehicle state of the latest
// frame with what the plug-in returned and wrote, the calls made before that frame since the one before (as Calls,
// every field the host sent), and the host's marks on it (a trip, a reset, a station stop). Writers (trace, plot,
// report, cab) take a frame from the session alone, as data: none of them reads text another part wrote.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // Each call but Elapse, once the plug-in has returned; Elapse, whether made by elapse() or passed to call(),
    // comes to frame() instead.
    virtual void call(const Call& call) = 0;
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

// What the host notes about a frame beside its calls: the trace shows it as "[trip]", "[station NAME]", ...
struct HostMark {
    enum class Kind : std::uint8_t { Station, Missed, Reset, Trip };
    Kind kind = Kind::Trip;
    std::string_view name;  // Station, Missed: the station's name (may be empty); it lives in the drive
};

// One frame as the host knows it once Elapse has returned: what the writers take. The session hands out its
// latest; a test may build one of its own.
struct SessionFrame {
    ATS_VEHICLESTATE state{};
    DriverHandles driver;
    ATS_HANDLES handles{};
    const std::int32_t* panel = nullptr;  // slotCount slots each
    const std::int32_t* sound = nullptr;
    std::span<const Call> calls;      // made before the frame since the one before, in order
    std::span<const HostMark> marks;  // in the order the host noted them

    bool marked(HostMark::Kind kind) const noexcept {
        for (const HostMark& m : marks) {
            if (m.kind == kind) return true;
        }
        return false;
    }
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
    // made since the previous frame become this frame's calls; the previous frame's marks go.
    const ATS_HANDLES& elapse(const ATS_VEHICLESTATE& state) {
        fillUntouched(panel_.data(), panel_.size());
        fillUntouched(sound_.data(), sound_.size());
        state_ = state;
        handles_ = checkedCall("Elapse", api_.Elapse, state, panel_.data(), sound_.data());
        frameCalls_.swap(pendingCalls_);
        pendingCalls_.clear();
        marks_.clear();
        if (observer_ != nullptr) observer_->frame(*this);
        return handles_;
    }

    // Any call. Elapse makes a frame (elapse()); any other call goes to the plug-in as it is and is kept as a call
    // of the next frame. Throws LoadError for an optional entry point the library does not export.
    void call(const Call& call);
    // A call with one int32 argument, or none.
    void call(Entry entry, std::int32_t value = 0);

    // `observer` sees the calls from now on (nullptr: none); it must outlive the session or be taken away first.
    void observe(CallObserver* observer) noexcept { observer_ = observer; }

    // Notes a mark of the host's on the latest frame (after its elapse(), before the writers take it).
    void mark(HostMark mark) { marks_.push_back(mark); }

    // What the host knows of the latest frame.
    const DriverHandles& driver() const noexcept { return driver_; }
    const ATS_VEHICLESTATE& state() const noexcept { return state_; }
    const ATS_HANDLES& handles() const noexcept { return handles_; }
    const std::int32_t* panel() const noexcept { return panel_.data(); }
    const std::int32_t* sound() const noexcept { return sound_.data(); }
    std::int32_t lastVersion() const noexcept { return version_; }
    // The calls made before the latest frame since the frame before it, in order.
    std::span<const Call> frameCalls() const noexcept { return frameCalls_; }
    std::span<const HostMark> marks() const noexcept { return marks_; }
    // All of it as the writers take it.
    SessionFrame frame() const noexcept {
        return {state_, driver_, handles_, panel_.data(), sound_.data(), frameCalls_, marks_};
    }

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
    std::vector<Call> pendingCalls_;
    std::vector<Call> frameCalls_;
    std::vector<HostMark> marks_;
    alignas(64) std::array<std::int32_t, slotCount> panel_{};
    alignas(64) std::array<std::int32_t, slotCount> sound_{};
};

}  // namespace atshost

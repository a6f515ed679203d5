// The recorder: a plug-in to the host and a host to the protection plug-in it wraps. It forwards every call to the
// plug-in unchanged and gives the host exactly what the plug-in gives, and it writes everything the plug-in receives
// from its Load to its Dispose (every run and restart, and the calls before the first run) as one call script with
// what the plug-in answered, through the locked-script writer of `atshost lock`. The script replays with
// `atshost run PLUGIN SCRIPT` from a freshly loaded plug-in, as the recording began.
//
// Safe inside a host: in a frame it allocates nothing and makes no system call. The text goes into a ring in memory
// that the recorder's writer thread writes out, whole lines at a time, at least every 200 ms (recording_stream.hpp);
// no call throws. What goes wrong is written to atsrecord.log beside the recorder. The protection outlives every
// fault of recording: whenever the settings name a plug-in that loads, it runs, and a fault of the other settings or
// of the output leaves the run unrecorded. Only a plug-in that is not named or does not load leaves the recorder
// without one: it then answers as one that writes no slot and returns the driver's own handles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/plugin/calls.hpp"
#include "host/plugin/plugin_library.hpp"
#include "host/script/script_writer.hpp"
#include "recorder/recording_stream.hpp"

namespace atsrecord {

class Recorder {
public:
    // A host that unloads the recorder or ends without Dispose: the recording is written to its end (the plug-in is
    // not called nor unloaded, see library_).
    ~Recorder();
    void load() noexcept;
    void dispose() noexcept;
    std::int32_t version() const noexcept;
    // Any call but Load, Dispose, GetPluginVersion and Elapse.
    void call(const atshost::Call& call) noexcept;
    ATS_HANDLES elapse(const ATS_VEHICLESTATE& state, std::int32_t* panel, std::int32_t* sound) noexcept;

    // The most frames of a stand that one Elapse line of a recording holds: half a second at 60 frames a second.
    static constexpr std::int32_t runLimit = 30;

private:
    static constexpr std::size_t bufferSize = 1 << 14;

    void loadPlugin();
    void startRecording() noexcept;
    void endRecording() noexcept;
    void notRecorded(const std::string& why) noexcept;  // from here on, and logged
    void fault(const std::string& what) noexcept;
    static void logLine(void* self, const std::string& line) noexcept;
    static bool writeOut(void* self, std::string_view text) noexcept;

    std::string folder_;  // of atsrecord, ending in a separator
    std::string output_;  // the folder for the recordings, as the settings name it
    std::string pluginFile_;
    // The plug-in, unloaded only in Dispose: never when the host unloads the recorder without one, from inside the
    // system's loader, where unloading another library is not safe.
    atshost::PluginLibrary* library_ = nullptr;
    atshost::PluginApi api_{};
    bool loading_ = false;
    bool loadedItself_ = false;

    ATS_HANDLES driver_{};  // what Elapse returns without a plug-in: the handles as the host last reported them

    // The recording of this load: nothing is written before its first frame, and a load without a frame leaves none.
    bool recording_ = false;
    bool framed_ = false;
    bool specGiven_ = false;
    bool initialized_ = false;
    bool sinkMayWrite_ = false;  // at the end, off the frames: a full ring is written out on this thread
    std::array<char, bufferSize> buffer_{};
    atshost::ScriptWriter writer_{buffer_, writeOut, this};
    RecordingStream stream_;
    std::array<std::int32_t, atshost::slotCount> panelBefore_{};
    std::array<std::int32_t, atshost::slotCount> soundBefore_{};
};

}  // namespace atsrecord

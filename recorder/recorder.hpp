// The recorder: a plug-in to the host and a host to the protection plug-in it wraps. It forwards every call to the
// plug-in unchanged and gives the host exactly what the plug-in gives, and it writes each run (Initialize to the
// next Initialize or Dispose) as a call script with what the plug-in answered, through the locked-script writer of
// `atshost lock`. The scripts replay with `atshost run PLUGIN SCRIPT`.
//
// Safe inside a host: in a frame of the steady state it allocates nothing and makes no system call (the text goes
// into a fixed buffer that is written out when full); no call throws. What goes wrong (the settings, a plug-in that
// does not load or answers another interface version, a recording that cannot be written) is written to
// atsrecord.log beside the recorder. Without a plug-in the recorder answers as one that writes no slot and returns
// the driver's own handles; when a recording cannot be written, it stops recording and goes on forwarding.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/plugin/calls.hpp"
#include "host/plugin/plugin_library.hpp"
#include "host/script/script_writer.hpp"
#include "recorder/recorder_files.hpp"

namespace atsrecord {

class Recorder {
public:
    // A host that unloads the recorder or ends without Dispose: the run is written to its end (the plug-in is not
    // called nor unloaded, see library_).
    ~Recorder();
    void load() noexcept;
    void dispose() noexcept;
    std::int32_t version() const noexcept;
    // Any call but Load, Dispose, GetPluginVersion and Elapse.
    void call(const atshost::Call& call) noexcept;
    ATS_HANDLES elapse(const ATS_VEHICLESTATE& state, std::int32_t* panel, std::int32_t* sound) noexcept;

private:
    static constexpr std::size_t bufferSize = 1 << 18;
    static constexpr std::size_t lineSize = 1 << 15;  // longer than any line of a script

    void loadPlugin();
    void startRun() noexcept;
    void endRun() noexcept;
    void stopRecording() noexcept;  // the recording cannot be written
    void fault(const std::string& what) noexcept;
    static bool writeOut(void* self, std::string_view text) noexcept;
    bool writeLines(std::string_view text) noexcept;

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
    atshost::Call spec_{};  // the latest SetVehicleSpec
    bool specGiven_ = false;

    int sequence_ = 0;  // of the latest recording's name
    std::string script_;  // its name as messages give it
    std::string scriptPath_;  // its path
    NewFile out_;
    bool recording_ = false;
    std::array<char, bufferSize> buffer_{};
    atshost::ScriptWriter writer_{buffer_, writeOut, this};
    // The line begun at the end of the text written out so far: the file ends at a line end after every write.
    std::array<char, lineSize> line_{};
    std::size_t lineUsed_ = 0;
    std::array<std::int32_t, atshost::slotCount> panelBefore_{};
    std::array<std::int32_t, atshost::slotCount> soundBefore_{};
};

}  // namespace atsrecord

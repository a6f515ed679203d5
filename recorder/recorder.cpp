#include "recorder/recorder.hpp"

#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "host/input/text_input.hpp"
#include "host/plugin/call_plugin.hpp"
#include "interface/version.hpp"
#include "recorder/recorder_config.hpp"

namespace atsrecord {

using atshost::Call;
using atshost::Entry;
using atshost::clip;

void Recorder::fault(const std::string& what) noexcept {
    try {
        if (!folder_.empty()) appendLine(folder_ + "atsrecord.log", what);
    } catch (...) {
    }
}

void Recorder::logLine(void* self, const std::string& line) noexcept { static_cast<Recorder*>(self)->fault(line); }

Recorder::~Recorder() { endRecording(); }

// --- Load and Dispose --------------------------------------------------------------------------------------------

void Recorder::load() noexcept {
    if (loading_) {
        loadedItself_ = true;  // the settings name the recorder itself: see loadPlugin
        return;
    }
    dispose();
    try {
        loadPlugin();
    } catch (const std::exception& e) {
        // Messages name the plug-in by its path; the part of it that is the recorder's folder says nothing, and the
        // rest is quoted as every value, cut when long.
        std::string what = e.what();
        for (const std::string& path : {loadablePath(besides(folder_, pluginFile_)), besides(folder_, pluginFile_)}) {
            if (!what.starts_with(path)) continue;
            what = clip(besides("", pluginFile_)) + what.substr(path.size());
            break;
        }
        // A library of another width or system comes with the advice to take the atshost that loads it, which is
        // no advice inside the simulator: the log says what the library is.
        if (const std::size_t use = what.rfind(": use "); use != std::string::npos &&
                                                          what.find("atshost", use) != std::string::npos) {
            what.erase(use);
        }
        fault(what + "; atsrecord runs without a plug-in");
    } catch (...) {
        fault("the plug-in could not be loaded; atsrecord runs without a plug-in");
    }
}

void Recorder::loadPlugin() {
    folder_ = ownFolder();
    std::string bytes;
    if (!readWhole(folder_ + "atsrecord.ini", bytes)) {
        fault("atsrecord.ini: cannot open: " + lastError() + "; atsrecord runs without a plug-in");
        return;
    }
    const ConfigText text = decodeConfig(bytes);
    if (!text.error.empty()) {
        fault(text.error + "; atsrecord runs without a plug-in");
        return;
    }
    const ConfigRead read = parseConfig(text.text);
    if (read.config.plugin.empty()) {
        fault(read.error + "; atsrecord runs without a plug-in");
        return;
    }
    pluginFile_ = read.config.plugin;
    const std::string shownPlugin = clip(besides("", pluginFile_));
    // A copy of the recorder is a library of its own, which would read these settings and find itself: the
    // recording would be one of no plug-in.
    const std::string pluginPath = besides(folder_, pluginFile_);
    if (sameContents(ownFile(), pluginPath)) {
        fault("atsrecord.ini: plugin " + shownPlugin + " is atsrecord itself; atsrecord runs without a plug-in");
        return;
    }
    auto library = std::make_unique<atshost::PluginLibrary>(loadablePath(pluginPath));
    const atshost::PluginApi& api = library->api();
    loading_ = true;
    api.Load();
    loading_ = false;
    if (loadedItself_) {
        loadedItself_ = false;
        fault("atsrecord.ini: plugin " + shownPlugin + " is atsrecord itself; atsrecord runs without a plug-in");
        return;
    }
    const std::int32_t version = api.GetPluginVersion();
    if (version != ats::PluginVersion) {
        api.Dispose();
        fault(shownPlugin + ": answers interface version " + std::to_string(version) + " to GetPluginVersion, expected " +
              std::to_string(ats::PluginVersion) + "; atsrecord runs without it");
        return;
    }
    api_ = api;
    library_ = library.release();
    // The plug-in runs from here on, whatever becomes of the recording.
    if (!read.error.empty()) {
        fault(read.error + "; the run is not recorded");
        return;
    }
    output_ = read.config.output;
    startRecording();
}

void Recorder::dispose() noexcept {
    endRecording();
    if (library_ != nullptr) {
        api_.Dispose();
        delete library_;
        library_ = nullptr;
    }
    api_ = {};
    driver_ = {};
}

std::int32_t Recorder::version() const noexcept { return ats::PluginVersion; }

// --- Calls and frames --------------------------------------------------------------------------------------------

void Recorder::call(const Call& call) noexcept {
    if (library_ != nullptr) atshost::callPlugin(api_, call, nullptr, nullptr);
    switch (call.entry) {
        case Entry::SetBrake: driver_.brake = call.value; break;
        case Entry::SetPower: driver_.power = call.value; break;
        case Entry::SetReverser: driver_.reverser = call.value; break;
        default: break;
    }
    if (!recording_) return;
    if (call.entry == Entry::SetVehicleSpec) specGiven_ = true;
    if (call.entry == Entry::Initialize) {
        // A script cannot say it: its replay would refuse it.
        if (!specGiven_) return notRecorded("Initialize without a SetVehicleSpec before it");
        initialized_ = true;
    }
    // A script names only calls the plug-in exports: `atshost run` refuses the others.
    if (api_.has(call.entry)) writer_.call(call);
}

ATS_HANDLES Recorder::elapse(const ATS_VEHICLESTATE& state, std::int32_t* panel, std::int32_t* sound) noexcept {
    if (library_ == nullptr) return driver_;
    if (recording_ && !initialized_) notRecorded("Elapse before the first Initialize");
    if (recording_ && (panel == nullptr || sound == nullptr)) {
        notRecorded("the host gave Elapse no panel or sound array");
    }
    if (recording_) {
        std::memcpy(panelBefore_.data(), panel, sizeof panelBefore_);
        std::memcpy(soundBefore_.data(), sound, sizeof soundBefore_);
    }
    const ATS_HANDLES handles = api_.Elapse(state, panel, sound);
    if (recording_) {
        writer_.frame(state, handles, {panelBefore_.data(), soundBefore_.data()}, {panel, sound});
        framed_ = true;
        writer_.handOver();
        if (writer_.failed()) {
            // The ring is full: the writer thread has fallen behind a host far faster than real time. The frames
            // neither wait nor take more memory; the recording ends with the lines it holds.
            recording_ = false;
            fault(clip(besides("", output_)) + ": the host made frames faster than they could be written: recording "
                  "stopped after frame " + std::to_string(writer_.frames()) + ", the plug-in runs on");
        } else {
            stream_.publish();
            if (stream_.failed()) recording_ = false;  // logged by the writer
        }
    }
    return handles;
}

// --- The recording -----------------------------------------------------------------------------------------------

bool Recorder::writeOut(void* self, std::string_view text) noexcept {
    auto& r = *static_cast<Recorder*>(self);
    if (r.stream_.append(text)) return true;
    if (!r.sinkMayWrite_) return false;
    // At the end, with the writer stopped: the ring is written out here.
    r.stream_.publish();
    r.stream_.drain();
    return r.stream_.append(text);
}

void Recorder::startRecording() noexcept {
    try {
        const std::string folder = besides(folder_, output_);
        const std::string shown = besides("", output_);
        if (const std::string why = makeFolder(folder); !why.empty()) {
            fault(clip(shown) + ": the folder for the recordings cannot be made: " + why + "; the run is not recorded");
            return;
        }
        const std::string stem = stemOf(pluginFile_);
        writer_ = atshost::ScriptWriter(buffer_, writeOut, this);
        writer_.setRunLimit(runLimit);
        // A name that is no word of a script line gets no plugin header from the writer (a replay then takes any
        // plug-in).
        writer_.begin(stem, "Recorded by atsrecord with the plug-in " + clip(pluginFile_) +
                                ": every call from its Load on, every run and restart.");
        stream_.begin(folder, clip(shown), stem, logLine, this);
        recording_ = !stream_.failed();
        framed_ = false;
        specGiven_ = false;
        initialized_ = false;
    } catch (...) {
        fault("out of memory; the run is not recorded");
    }
}

void Recorder::notRecorded(const std::string& why) noexcept {
    recording_ = false;
    try {
        fault(why + ": the run is not recorded");
    } catch (...) {
    }
}

void Recorder::endRecording() noexcept {
    if (!stream_.active()) return;
    if (framed_ && recording_) {
        // Off the frames from here: the rest is written on this thread.
        stream_.stopWriter();
        sinkMayWrite_ = true;
        writer_.finish();
        stream_.publish();
        sinkMayWrite_ = false;
    }
    recording_ = false;
    // A load without a frame is no script: a replay would check nothing.
    if (framed_) {
        stream_.end();
    } else {
        stream_.discard();
    }
    framed_ = false;
}

}  // namespace atsrecord

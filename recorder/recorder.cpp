#include "recorder/recorder.hpp"

#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "host/plugin/call_plugin.hpp"
#include "interface/version.hpp"
#include "recorder/recorder_config.hpp"

namespace atsrecord {

using atshost::Call;
using atshost::Entry;

void Recorder::fault(const std::string& what) noexcept {
    try {
        if (!folder_.empty()) appendLine(folder_ + "atsrecord.log", what);
    } catch (...) {
    }
}

Recorder::~Recorder() { endRun(); }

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
        // Messages name the plug-in by its path; the part of it that is the recorder's folder says nothing.
        std::string what = e.what();
        if (!folder_.empty() && what.starts_with(folder_)) what.erase(0, folder_.size());
        // A library of another width or system comes with the advice to take the atshost that loads it, which is
        // no advice inside the simulator: the log says what the library is.
        if (const std::size_t use = what.rfind(": use "); use != std::string::npos &&
                                                          what.find("atshost", use) != std::string::npos) {
            what.erase(use);
        }
        fault(what + "; atsrecord runs without a plug-in");
    } catch (...) {
        fault("the plug-in could not be loaded");
    }
}

void Recorder::loadPlugin() {
    folder_ = ownFolder();
    std::string text;
    if (!readWhole(folder_ + "atsrecord.ini", text)) {
        fault("atsrecord.ini: cannot open: " + lastError() + "; atsrecord runs without a plug-in");
        return;
    }
    const ConfigRead read = parseConfig(text);
    if (!read.error.empty()) {
        fault(read.error + "; atsrecord runs without a plug-in");
        return;
    }
    pluginFile_ = read.config.plugin;
    output_ = read.config.output;
    // The system's calls take the recorder's folder in its code page on Windows; the settings are mostly UTF-8.
    for (auto [name, path] : {std::pair{"plugin", &pluginFile_}, std::pair{"output", &output_}}) {
        if (!toSystemPath(*path)) {
            fault(std::string("atsrecord.ini: ") + name + " " + *path +
                  " has a letter that the system's code page has not; atsrecord runs without a plug-in");
            return;
        }
    }
    // A copy of the recorder is a library of its own, which would read these settings and find itself: the
    // recording would be one of no plug-in.
    const std::string pluginPath = besides(folder_, pluginFile_);
    if (sameContents(ownFile(), pluginPath)) {
        fault("atsrecord.ini: plugin " + pluginFile_ + " is atsrecord itself; atsrecord runs without a plug-in");
        return;
    }
    auto library = std::make_unique<atshost::PluginLibrary>(fromSystemPath(pluginPath));
    const atshost::PluginApi& api = library->api();
    loading_ = true;
    api.Load();
    loading_ = false;
    if (loadedItself_) {
        loadedItself_ = false;
        fault("atsrecord.ini: plugin " + pluginFile_ + " is atsrecord itself; atsrecord runs without a plug-in");
        return;
    }
    const std::int32_t version = api.GetPluginVersion();
    if (version != ats::PluginVersion) {
        api.Dispose();
        fault(pluginFile_ + ": answers interface version " + std::to_string(version) + " to GetPluginVersion, expected " +
              std::to_string(ats::PluginVersion) + "; atsrecord runs without it");
        return;
    }
    api_ = api;
    library_ = library.release();
}

void Recorder::dispose() noexcept {
    endRun();
    if (library_ != nullptr) {
        api_.Dispose();
        delete library_;
        library_ = nullptr;
    }
    api_ = {};
    specGiven_ = false;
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
        case Entry::SetVehicleSpec:
            spec_ = call;
            specGiven_ = true;
            break;
        case Entry::Initialize:
            endRun();
            startRun();
            break;
        default: break;
    }
    // A script names only calls the plug-in exports: `atshost run` refuses the others.
    if (recording_ && api_.has(call.entry)) {
        writer_.call(call);
        if (writer_.failed()) stopRecording();
    }
}

ATS_HANDLES Recorder::elapse(const ATS_VEHICLESTATE& state, std::int32_t* panel, std::int32_t* sound) noexcept {
    if (library_ == nullptr) return driver_;
    if (recording_ && (panel == nullptr || sound == nullptr)) {
        fault(script_ + ": the host gave Elapse no panel or sound array; recording stopped, the plug-in runs on");
        endRun();
    }
    if (recording_) {
        std::memcpy(panelBefore_.data(), panel, sizeof panelBefore_);
        std::memcpy(soundBefore_.data(), sound, sizeof soundBefore_);
    }
    const ATS_HANDLES handles = api_.Elapse(state, panel, sound);
    if (recording_) {
        writer_.frame(state, handles, {panelBefore_.data(), soundBefore_.data()}, {panel, sound});
        if (writer_.failed()) stopRecording();
    }
    return handles;
}

// --- Recordings --------------------------------------------------------------------------------------------------

bool Recorder::writeOut(void* self, std::string_view text) noexcept {
    return static_cast<Recorder*>(self)->writeLines(text);
}

// The writer hands its buffer over when it is full, mostly in the middle of a line. The file gets only whole lines and
// the line begun waits for the next text, so that a recording cut off by a host that is killed still reads as a
// script and replays up to its last line.
bool Recorder::writeLines(std::string_view text) noexcept {
    const std::size_t end = text.rfind('\n') + 1;  // 0 when no line ends in the text
    if (end == 0 && lineUsed_ + text.size() <= line_.size()) {
        std::memcpy(line_.data() + lineUsed_, text.data(), text.size());
        lineUsed_ += text.size();
        return true;
    }
    const std::string_view whole = end == 0 ? text : text.substr(0, end);
    if (!out_.write({line_.data(), lineUsed_}) || !out_.write(whole)) return false;
    lineUsed_ = 0;
    const std::string_view begun = text.substr(whole.size());
    if (begun.size() > line_.size()) return out_.write(begun);
    std::memcpy(line_.data(), begun.data(), begun.size());
    lineUsed_ = begun.size();
    return true;
}

void Recorder::startRun() noexcept {
    if (library_ == nullptr) return;
    try {
        if (!specGiven_) {
            fault("Initialize without a SetVehicleSpec before it: the run is not recorded");
            return;
        }
        const std::string folder = besides(folder_, output_);
        if (const std::string why = makeFolder(folder); !why.empty()) {
            fault(output_ + ": the folder for the recordings cannot be made: " + why + "; the run is not recorded");
            return;
        }
        const std::string stem = stemOf(pluginFile_);
        for (int tries = 0;; ++tries) {
            const std::string number = std::to_string(++sequence_);
            const std::string name = stem + "-" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number +
                                     ".script";
            const NewFile::Made made = out_.create(folder + "/" + name);
            script_ = output_ + "/" + name;
            scriptPath_ = folder + "/" + name;
            if (made == NewFile::Made::Yes) break;
            if (made == NewFile::Made::Failed || tries == 100000) {
                fault(script_ + ": cannot create: " + lastError() + "; the run is not recorded");
                return;
            }
        }
        writer_ = atshost::ScriptWriter(buffer_, writeOut, this);
        lineUsed_ = 0;
        // A name that is no word of a script line gets no plugin header from the writer (a replay then takes any
        // plug-in).
        writer_.begin(stem, "Recorded by atsrecord with the plug-in " + pluginFile_ + ".");
        writer_.call(spec_);
        recording_ = true;
    } catch (...) {
        fault("the run is not recorded: out of memory");
    }
}

void Recorder::endRun() noexcept {
    if (!recording_) return;
    if (writer_.frames() == 0) {
        // A run without a frame (an Initialize straight after another) is no script: a replay would check nothing.
        // Its number goes to the next run.
        recording_ = false;
        out_.close();
        if (removeFile(scriptPath_)) sequence_ -= 1;
        return;
    }
    if (!writer_.finish() || !out_.write({line_.data(), lineUsed_})) {
        stopRecording();
        return;
    }
    recording_ = false;
    out_.close();
}

void Recorder::stopRecording() noexcept {
    recording_ = false;
    try {
        fault(script_ + ": cannot write: " + lastError() + "; recording stopped, the plug-in runs on");
    } catch (...) {
    }
    out_.close();
}

}  // namespace atsrecord

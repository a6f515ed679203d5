// The recorder at work, for the counting tests: a folder of its own with atsrecord, its settings and the plug-in it
// wraps; loaded, and started on a run (Load, the version, SetVehicleSpec, Initialize: the calls that may allocate
// and start the recording). `play` then makes frames with events between them, whose text stays well below the fill
// of the recorder's ring at which a frame wakes its writer thread: the steady state of a frame, which only copies.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/plugin/call_plugin.hpp"
#include "host/plugin/plugin_library.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace atstest {

class RecorderRun {
public:
    // Frames whose text stays well below a quarter of the recorder's ring (1 MiB): about 100 bytes each.
    static constexpr int framesBetweenFlushes = 1500;

    RecorderRun(const std::string& recorder, const std::string& plugin)
        : dir_(std::filesystem::temp_directory_path() / ("atsrecord-run-" + std::to_string(getpid()))) {
        namespace fs = std::filesystem;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(recorder, dir_ / "atsrecord.so");
        fs::copy_file(plugin, dir_ / "plugin.so");
        std::ofstream(dir_ / "atsrecord.ini") << "plugin = plugin.so\noutput = records\n";
        library_ = std::make_unique<atshost::PluginLibrary>((dir_ / "atsrecord.so").string());
        call({.entry = Entry::Load});
        call({.entry = Entry::GetPluginVersion});
        call({.entry = Entry::SetVehicleSpec, .spec = {8, 0, 0, 0, 10}});
        call({.entry = Entry::Initialize, .value = 0});
    }
    ~RecorderRun() {
        library_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    RecorderRun(const RecorderRun&) = delete;
    RecorderRun& operator=(const RecorderRun&) = delete;

    // Frames of a train running along the line, handles, keys, doors and beacons between them.
    void play(int frames = framesBetweenFlushes) noexcept {
        for (int n = 0; n < frames; ++n) {
            switch (n % 12) {
                case 1: call({.entry = Entry::SetPower, .value = n % 5}); break;
                case 3: call({.entry = Entry::SetBrake, .value = n % 9}); break;
                case 5: call({.entry = Entry::KeyDown, .value = n % 8}); break;
                case 6: call({.entry = Entry::KeyUp, .value = n % 8}); break;
                case 8: call({.entry = Entry::SetBeaconData, .beacon = {n % 10, n % 4, 0, n}}); break;
                case 10: call({.entry = n % 24 == 10 ? Entry::DoorOpen : Entry::DoorClose}); break;
                default: break;
            }
            ATS_VEHICLESTATE state{};
            state.location = n * 0.37;
            state.speed = static_cast<float>(n % 100) * 0.7f;
            state.time = n * 16;
            call({.entry = Entry::Elapse, .state = state});
        }
    }

    void dispose() noexcept { call({.entry = Entry::Dispose}); }

    // The bytes of the run's recording written so far.
    std::uintmax_t recorded() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(dir_ / "records" / "plugin-0001.script", error);
        return error ? 0 : size;
    }

private:
    using Call = atshost::Call;
    using Entry = atshost::Entry;

    void call(const Call& c) noexcept {
        frame_.panel.fill(untouched);
        frame_.sound.fill(untouched);
        atshost::callPlugin(library_->api(), c, frame_.panel.data(), frame_.sound.data());
    }

    std::filesystem::path dir_;
    std::unique_ptr<atshost::PluginLibrary> library_;
    Frame frame_;
};

}  // namespace atstest

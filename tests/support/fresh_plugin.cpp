/*
 * Gives each test its own copy of a plug-in file and wraps the host's calls on it. The constructor
 * copies the file into a new temporary folder owned by folder_, then loads library_ from that
 * copy. The call wrappers zero a record, fill in the given fields and pass it through api().
 */
#include "tests/support/fresh_plugin.hpp"

#include <stdlib.h>

#include <stdexcept>

namespace atstest {

void RemoveFolder::operator()(const std::filesystem::path* dir) const noexcept {
    std::error_code ignored;
    std::filesystem::remove_all(*dir, ignored);
    delete dir;
}

namespace {

// A new temporary folder holding a copy of the file; the path of the copy.
std::string copyIntoNewFolder(const std::string& file, TemporaryFolder& folder) {
    std::string pattern = (std::filesystem::temp_directory_path() / "atsplugin-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    // The folder gets its owner before the copy starts, so it is removed even if copy_file throws.
    folder.reset(new std::filesystem::path(pattern));
    const std::filesystem::path copy = *folder / std::filesystem::path(file).filename();
    std::filesystem::copy_file(file, copy);
    return copy.string();
}

}  // namespace

// Passing folder_ here relies on it being declared, and so constructed, before library_.
FreshPlugin::FreshPlugin(const std::string& builtPath) : library_(copyIntoNewFolder(builtPath, folder_)) {}

void FreshPlugin::vehicleSpec(std::int32_t brakeNotches, std::int32_t cars) const {
    ATS_VEHICLESPEC spec{};
    spec.brakeNotches = brakeNotches;
    spec.cars = cars;
    api().SetVehicleSpec(spec);
}

Frame FreshPlugin::elapse(float speed, std::int32_t time, double location) const {
    ATS_VEHICLESTATE state{};
    state.location = location;
    state.speed = speed;
    state.time = time;
    return elapse(state);
}

Frame FreshPlugin::elapse(const ATS_VEHICLESTATE& state) const {
    Frame frame;
    // The fill value shows afterwards which slots the plug-in left unwritten.
    frame.panel.fill(untouched);
    frame.sound.fill(untouched);
    frame.handles = api().Elapse(state, frame.panel.data(), frame.sound.data());
    return frame;
}

void FreshPlugin::beacon(std::int32_t type, std::int32_t signal, std::int32_t value) const {
    ATS_BEACONDATA data{};
    data.type = type;
    data.signal = signal;
    data.value = value;
    api().SetBeaconData(data);
}

}  // namespace atstest

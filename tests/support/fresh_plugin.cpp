#include "tests/support/fresh_plugin.hpp"

#include <stdlib.h>

#include <stdexcept>

namespace atstest {

FreshPlugin::FreshPlugin(const std::string& builtPath) {
    std::string pattern = (std::filesystem::temp_directory_path() / "atsplugin-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    dir_ = pattern;
    const std::filesystem::path copy = dir_ / std::filesystem::path(builtPath).filename();
    std::filesystem::copy_file(builtPath, copy);
    library_ = std::make_unique<atshost::PluginLibrary>(copy.string());
}

FreshPlugin::~FreshPlugin() {
    library_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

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

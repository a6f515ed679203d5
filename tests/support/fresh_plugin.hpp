// A built plug-in, loaded from a fresh copy of its file so that every test starts from the state at load.
//
// The state of a plug-in is library-wide, and a dlclose/dlopen pair of the same path may hand back the library that
// is already mapped. Copying the file to a path of its own makes the loader map a new instance with zeroed state.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/plugin/plugin_library.hpp"

namespace atstest {

inline constexpr std::int32_t untouched = 0x5a5a5a5a;  // what the host's arrays hold before every Elapse
inline constexpr std::size_t slotCount = 256;

struct Frame {
    ATS_HANDLES handles{};
    std::array<std::int32_t, slotCount> panel{};
    std::array<std::int32_t, slotCount> sound{};
};

// Removes a temporary folder with everything in it.
struct RemoveFolder {
    void operator()(const std::filesystem::path* dir) const noexcept;
};
using TemporaryFolder = std::unique_ptr<const std::filesystem::path, RemoveFolder>;

// The library loaded from a copy of its own in a temporary folder, removed after the library is unloaded.
class FreshPlugin {
public:
    explicit FreshPlugin(const std::string& builtPath);

    const atshost::PluginApi& api() const noexcept { return library_.api(); }
    const atshost::PluginLibrary& library() const noexcept { return library_; }

    // The host's calls, with the records built from their meaningful fields.
    void vehicleSpec(std::int32_t brakeNotches, std::int32_t cars = 10) const;
    Frame elapse(float speed, std::int32_t time = 0, double location = 0.0) const;
    Frame elapse(const ATS_VEHICLESTATE& state) const;
    void beacon(std::int32_t type, std::int32_t signal, std::int32_t value) const;

private:
    TemporaryFolder folder_;  // declared first, so destroyed last
    atshost::PluginLibrary library_;
};

}  // namespace atstest

// Loads a plug-in library by path and binds its entry points by name, as the host does.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"

namespace atshost {

// The host's prototypes of the entry points.
using LoadFn = void(ATS_CALL*)();
using VersionFn = std::int32_t(ATS_CALL*)();
using VehicleSpecFn = void(ATS_CALL*)(ATS_VEHICLESPEC);
using IntFn = void(ATS_CALL*)(std::int32_t);
using ElapseFn = ATS_HANDLES(ATS_CALL*)(ATS_VEHICLESTATE, std::int32_t*, std::int32_t*);
using BeaconFn = void(ATS_CALL*)(ATS_BEACONDATA);

// The sixteen entry points every plug-in exports.
struct PluginApi {
    LoadFn Load = nullptr;
    LoadFn Dispose = nullptr;
    VersionFn GetPluginVersion = nullptr;
    VehicleSpecFn SetVehicleSpec = nullptr;
    IntFn Initialize = nullptr;
    ElapseFn Elapse = nullptr;
    IntFn SetPower = nullptr;
    IntFn SetBrake = nullptr;
    IntFn SetReverser = nullptr;
    IntFn KeyDown = nullptr;
    IntFn KeyUp = nullptr;
    IntFn HornBlow = nullptr;
    LoadFn DoorOpen = nullptr;
    LoadFn DoorClose = nullptr;
    IntFn SetSignal = nullptr;
    BeaconFn SetBeaconData = nullptr;
};

// Why a library could not be used; the message names the path and what went wrong.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One loaded library; unloads it when destroyed. Throws LoadError when the file does not load or an entry point
// is missing.
class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const PluginApi& api() const noexcept { return api_; }
    const std::string& path() const noexcept { return path_; }

    // An optional export by name, or nullptr.
    void* find(const char* name) const noexcept;

private:
    std::string path_;
    void* handle_ = nullptr;
    PluginApi api_;
};

}  // namespace atshost

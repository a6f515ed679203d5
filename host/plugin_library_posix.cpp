// PluginLibrary on POSIX systems: dlopen and dlsym.
#include <dlfcn.h>

#include "host/plugin_library.hpp"

namespace atshost {
namespace {

template <class Fn>
void bind(void* handle, const std::string& path, const char* name, Fn& slot) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw LoadError(path + ": missing entry point " + name);
    slot = reinterpret_cast<Fn>(symbol);
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw LoadError(path + ": cannot load: " + (why != nullptr ? why : "unknown error"));
    }
    try {
        bind(handle_, path_, "Load", api_.Load);
        bind(handle_, path_, "Dispose", api_.Dispose);
        bind(handle_, path_, "GetPluginVersion", api_.GetPluginVersion);
        bind(handle_, path_, "SetVehicleSpec", api_.SetVehicleSpec);
        bind(handle_, path_, "Initialize", api_.Initialize);
        bind(handle_, path_, "Elapse", api_.Elapse);
        bind(handle_, path_, "SetPower", api_.SetPower);
        bind(handle_, path_, "SetBrake", api_.SetBrake);
        bind(handle_, path_, "SetReverser", api_.SetReverser);
        bind(handle_, path_, "KeyDown", api_.KeyDown);
        bind(handle_, path_, "KeyUp", api_.KeyUp);
        bind(handle_, path_, "HornBlow", api_.HornBlow);
        bind(handle_, path_, "DoorOpen", api_.DoorOpen);
        bind(handle_, path_, "DoorClose", api_.DoorClose);
        bind(handle_, path_, "SetSignal", api_.SetSignal);
        bind(handle_, path_, "SetBeaconData", api_.SetBeaconData);
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* PluginLibrary::find(const char* name) const noexcept { return dlsym(handle_, name); }

}  // namespace atshost

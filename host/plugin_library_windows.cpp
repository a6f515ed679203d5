// PluginLibrary on Windows: LoadLibrary and GetProcAddress, as the host binds a plug-in.
#include <windows.h>

#include "host/plugin_library.hpp"

namespace atshost {
namespace {

template <class Fn>
void bind(HMODULE module, const std::string& path, const char* name, Fn& slot) {
    FARPROC symbol = GetProcAddress(module, name);
    if (symbol == nullptr) throw LoadError(path + ": missing entry point " + name);
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(symbol));
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        throw LoadError(path + ": cannot load (Windows error " + std::to_string(GetLastError()) + ")");
    }
    handle_ = reinterpret_cast<void*>(module);
    try {
        bind(module, path_, "Load", api_.Load);
        bind(module, path_, "Dispose", api_.Dispose);
        bind(module, path_, "GetPluginVersion", api_.GetPluginVersion);
        bind(module, path_, "SetVehicleSpec", api_.SetVehicleSpec);
        bind(module, path_, "Initialize", api_.Initialize);
        bind(module, path_, "Elapse", api_.Elapse);
        bind(module, path_, "SetPower", api_.SetPower);
        bind(module, path_, "SetBrake", api_.SetBrake);
        bind(module, path_, "SetReverser", api_.SetReverser);
        bind(module, path_, "KeyDown", api_.KeyDown);
        bind(module, path_, "KeyUp", api_.KeyUp);
        bind(module, path_, "HornBlow", api_.HornBlow);
        bind(module, path_, "DoorOpen", api_.DoorOpen);
        bind(module, path_, "DoorClose", api_.DoorClose);
        bind(module, path_, "SetSignal", api_.SetSignal);
        bind(module, path_, "SetBeaconData", api_.SetBeaconData);
    } catch (...) {
        FreeLibrary(module);
        throw;
    }
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
}

void* PluginLibrary::find(const char* name) const noexcept {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

}  // namespace atshost

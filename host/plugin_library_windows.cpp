// PluginLibrary on Windows: LoadLibrary and GetProcAddress, as the host binds a plug-in.
#include <windows.h>

#include "host/plugin_library.hpp"
#include "host/stack_check.hpp"

#if defined(__i386__)
// The host's prototypes remove exactly the argument bytes of the DLL contract (docs/dll-contract.md).
static_assert(atshost::stack_check::argumentBytes<atshost::LoadFn>() == 0);
static_assert(atshost::stack_check::argumentBytes<atshost::VersionFn>() == 0);
static_assert(atshost::stack_check::argumentBytes<atshost::VehicleSpecFn>() == 20);
static_assert(atshost::stack_check::argumentBytes<atshost::IntFn>() == 4);
static_assert(atshost::stack_check::argumentBytes<atshost::ElapseFn>() == 52);
static_assert(atshost::stack_check::argumentBytes<atshost::BeaconFn>() == 16);
#endif

namespace atshost {
namespace {

// The system's text for a Windows error code, e.g. "%1 is not a valid Win32 application." for 193 (a 64-bit DLL
// in a 32-bit host or the other way round), without the trailing line break.
std::string systemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

template <class Fn>
void bind(HMODULE module, const std::string& path, const char* name, Fn& slot) {
    FARPROC symbol = GetProcAddress(module, name);
    if (symbol == nullptr) throw LoadError(path + ": missing entry point " + name);
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(symbol));
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    // No error dialog box for a DLL that cannot be loaded: the error comes back as a message, headless.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        const DWORD code = GetLastError();
        const std::string text = systemMessage(code);
        throw LoadError(path + ": cannot load (Windows error " + std::to_string(code) + (text.empty() ? "" : ": ") +
                        text + ")");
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

// The platform's part of PluginLibrary on Windows: LoadLibrary, GetProcAddress, FreeLibrary.
#include <windows.h>

#include "host/plugin/plugin_library.hpp"
#include "host/plugin/stack_check.hpp"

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

}  // namespace

void* PluginLibrary::open(const std::string& path) {
    // No error dialog box for a DLL that cannot be loaded: the error comes back as a message, headless.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        const DWORD code = GetLastError();
        const std::string text = systemMessage(code);
        throw LoadError(path + ": cannot load (Windows error " + std::to_string(code) + (text.empty() ? "" : ": ") +
                        text + ")");
    }
    return reinterpret_cast<void*>(module);
}

void* PluginLibrary::symbol(void* handle, const char* name) noexcept {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

void PluginLibrary::close(void* handle) noexcept {
    if (handle != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(handle));
}

}  // namespace atshost

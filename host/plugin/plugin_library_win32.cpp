// The platform's part of PluginLibrary on Windows: LoadLibrary, GetProcAddress, FreeLibrary.
#include <filesystem>

#include <windows.h>

#include "host/input/text_input.hpp"
#include "host/input/unicode_path.hpp"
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
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        try {
            message = utf8Of(std::filesystem::path(std::wstring(text, length)));
        } catch (const InputError&) {
            message.clear();
        }
    }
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
    // The DLL by its full path, so that the system's search order (the program's own folder, the system folders,
    // PATH) never puts another file of that name in its place: a name without a folder is the file in the current
    // folder. The DLLs it needs in turn are looked for in its own folder first.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(pathOf(path), error);
    if (error) throw LoadError(path + ": cannot load: " + error.message());
    HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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

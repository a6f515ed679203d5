// The platform's part of PluginLibrary on POSIX systems: dlopen, dlsym, dlclose.
#include <dlfcn.h>

#include "host/plugin/plugin_library.hpp"

namespace atshost {

void* PluginLibrary::open(const std::string& path) {
    // A name without a slash is a file in the current folder, as for every other file atshost reads; dlopen would
    // look for it in the system's library folders instead.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw LoadError(path + ": cannot load: " + (why != nullptr ? why : "unknown error"));
    }
    return handle;
}

void* PluginLibrary::symbol(void* handle, const char* name) noexcept { return dlsym(handle, name); }

void PluginLibrary::close(void* handle) noexcept {
    if (handle != nullptr) dlclose(handle);
}

}  // namespace atshost

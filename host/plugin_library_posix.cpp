// The platform's part of PluginLibrary on POSIX systems: dlopen, dlsym, dlclose.
#include <dlfcn.h>

#include "host/plugin_library.hpp"

namespace atshost {

void* PluginLibrary::open(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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

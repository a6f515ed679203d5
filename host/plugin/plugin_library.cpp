#include "host/plugin/plugin_library.hpp"

#include "host/plugin/library_file.hpp"

namespace atshost {

PluginApi bindEntryPoints(const std::string& path, const std::function<void*(const char* name)>& find) {
    PluginApi api;
#define ATSHOST_BIND(name, fn, arguments, argument, optional)                                         \
    {                                                                                                 \
        void* routine = find(#name);                                                                  \
        if (routine == nullptr && !(optional)) throw LoadError(path + ": missing entry point " #name); \
        api.name = reinterpret_cast<fn>(routine);                                                     \
    }
    ATSHOST_ENTRY_POINTS(ATSHOST_BIND)
#undef ATSHOST_BIND
    return api;
}

PluginLibrary::PluginLibrary(const std::string& path) : path_(path), handle_((checkLibraryFile(path), open(path))) {
    try {
        api_ = bindEntryPoints(path_, [this](const char* name) { return symbol(handle_, name); });
    } catch (...) {
        close(handle_);
        throw;
    }
}

PluginLibrary::~PluginLibrary() { close(handle_); }

void* PluginLibrary::find(const char* name) const noexcept { return symbol(handle_, name); }

}  // namespace atshost

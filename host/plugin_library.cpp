#include "host/plugin_library.hpp"

namespace atshost {

PluginApi bindEntryPoints(const std::string& path, const std::function<void*(const char* name)>& find) {
    PluginApi api;
#define ATSHOST_BIND(name, fn, arguments, argument, optional)                                         \
    {                                                                                                 \
        void* routine = find(#name);                                                                  \
        if (routine == nullptr && !(optional)) throw LoadError(path + ": missing entry point " #name); \
        api.name = reinterpret_cast<fn>(routine);                                                     \
    }
    // An absent optional routine is stored as null, so its caller must test for it first.
    ATSHOST_ENTRY_POINTS(ATSHOST_BIND)
#undef ATSHOST_BIND
    return api;
}

PluginLibrary::PluginLibrary(const std::string& path) : path_(path), handle_(open(path)) {
    try {
        api_ = bindEntryPoints(path_, [this](const char* name) { return symbol(handle_, name); });
    } catch (...) {
        close(handle_);
        throw;
    }
}

PluginLibrary::~PluginLibrary() { close(handle_); }

void* PluginLibrary::find(const char* name) const noexcept { return symbol(handle_, name); }

bool PluginApi::has(Entry entry) const noexcept {
    switch (entry) {
#define ATSHOST_HAS(name, fn, arguments, argument, optional) \
    case Entry::name: return name != nullptr;
        ATSHOST_ENTRY_POINTS(ATSHOST_HAS)
#undef ATSHOST_HAS
    }
    return false;
}

}  // namespace atshost

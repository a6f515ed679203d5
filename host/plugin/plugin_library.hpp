// Loads a plug-in library by path and binds its entry points by name, as the host does.
//
// The binding is the same everywhere (plugin_library.cpp); each platform supplies only opening a library, finding
// a symbol in it and closing it (plugin_library_posix.cpp, plugin_library_windows.cpp).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "host/plugin/entry_points.hpp"
#include "host/plugin/load_error.hpp"

namespace atshost {

// Binds every entry point of the table through `find` (a routine by its exported name, or nullptr). Throws
// LoadError "path: missing entry point NAME" for the first one that is not optional and not found.
PluginApi bindEntryPoints(const std::string& path, const std::function<void*(const char* name)>& find);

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

    // Any export by name, or nullptr.
    void* find(const char* name) const noexcept;

private:
    // The platform's part.
    static void* open(const std::string& path);  // throws LoadError
    static void* symbol(void* handle, const char* name) noexcept;
    static void close(void* handle) noexcept;

    std::string path_;
    void* handle_ = nullptr;
    PluginApi api_;
};

}  // namespace atshost

#include "fuzz/in_process.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/calls.hpp"
#include "host/plugin/plugin_library.hpp"

namespace atsfuzz {

atshost::PluginApi bindInProcess(const char* prefix) {
    try {
        return atshost::bindEntryPoints("the fuzz target", [prefix](const char* name) {
            return dlsym(RTLD_DEFAULT, (std::string(prefix) + name).c_str());
        });
    } catch (const atshost::LoadError& e) {
        std::fprintf(stderr, "%s (prefix '%s')\n", e.what(), prefix);
        std::abort();
    }
}

int runInProcess(const Rules& rules, const atshost::PluginApi& plugin, void (*resetState)(), const std::uint8_t* data,
                 std::size_t size) {
    const std::vector<Call> calls = decode({data, size});
    const Loader load = [&plugin, resetState] {
        // Each call of this loader resets the state first, so no play sees what an earlier one
        // left.
        resetState();
        // The deleter does nothing: `plugin` belongs to the caller and must outlive the pointers
        // made here.
        return std::shared_ptr<const atshost::PluginApi>(&plugin, [](const atshost::PluginApi*) {});
    };
    if (const auto failure = check(rules, calls, load)) {
        std::fprintf(stderr, "invariant failed: %s\n", failure->c_str());
        std::abort();
    }
    return 0;
}

}  // namespace atsfuzz

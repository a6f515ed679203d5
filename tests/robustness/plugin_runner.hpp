// Runs call sequences (call scripts in any order, as the fuzz targets' text form) on fresh copies of a built
// plug-in.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/checker.hpp"
#include "host/plugin/call_plugin.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace atstest {

// The entry points of a fresh copy of the library at `path`, kept loaded while the pointer lives.
inline std::shared_ptr<const atshost::PluginApi> loadFresh(const std::string& path) {
    auto library = std::make_shared<FreshPlugin>(path);
    return {library, &library->api()};
}

inline atsfuzz::Loader freshLoader(const std::string& path) {
    return [path] { return loadFresh(path); };
}

// The outputs of the last Elapse of a sequence, played on a fresh copy.
struct LastFrame {
    ATS_HANDLES handles{};
    std::array<std::int32_t, atsfuzz::arraySlots> panel{};
    std::array<std::int32_t, atsfuzz::arraySlots> sound{};
};

inline std::optional<LastFrame> playLastFrame(const std::string& path, const std::vector<atshost::Call>& calls) {
    const auto plugin = loadFresh(path);
    std::optional<LastFrame> last;
    LastFrame frame;
    for (const atshost::Call& call : calls) {
        frame.panel.fill(untouched);
        frame.sound.fill(untouched);
        const atshost::CallResult result = atshost::callPlugin(*plugin, call, frame.panel.data(), frame.sound.data());
        if (call.entry == atshost::Entry::Elapse) {
            frame.handles = result.handles;
            last = frame;
        }
    }
    return last;
}

}  // namespace atstest

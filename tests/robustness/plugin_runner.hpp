// Runs call sequences (the fuzz targets' text form) on fresh copies of a built plug-in.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/checker.hpp"
#include "tests/support/fresh_plugin.hpp"

namespace atstest {

// The entry points of a fresh copy of the library at `path`, kept loaded while the pointer lives.
inline std::shared_ptr<const atsfuzz::Plugin> loadFresh(const std::string& path) {
    struct Loaded {
        explicit Loaded(const std::string& p) : library(p) {
            plugin.api = library.api();
            plugin.masconKeyLoc = reinterpret_cast<atshost::IntFn>(library.library().find("MasconKeyLoc"));
            plugin.cabSelectSwChanged =
                reinterpret_cast<atshost::IntFn>(library.library().find("CabSelectSWChanged"));
        }
        FreshPlugin library;
        atsfuzz::Plugin plugin;
    };
    auto loaded = std::make_shared<Loaded>(path);
    return {loaded, &loaded->plugin};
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

inline std::optional<LastFrame> playLastFrame(const std::string& path, const std::vector<atsfuzz::Call>& calls) {
    const auto plugin = loadFresh(path);
    std::optional<LastFrame> last;
    LastFrame frame;
    for (const atsfuzz::Call& call : calls) {
        frame.panel.fill(untouched);
        frame.sound.fill(untouched);
        const atsfuzz::Result result = atsfuzz::perform(*plugin, call, 0, frame.panel.data(), frame.sound.data());
        if (call.op == atsfuzz::Op::Elapse) {
            frame.handles = result.handles;
            last = frame;
        }
    }
    return last;
}

}  // namespace atstest

// Makes a given number of frames of one plug-in in one state, or of a frame floor, and nothing else: the program
// that bench/instructions.sh runs under callgrind.
//
//   ats_frame_calls list                    the plug-in and state pairs, one a line, then "floor FAMILY" lines
//   ats_frame_calls PLUGIN STATE COUNT      COUNT frames of PLUGIN in STATE
//   ats_frame_calls floor FAMILY COUNT      COUNT calls of the frame floor of FAMILY
#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/scenarios.hpp"

namespace {

int usage() {
    fmt::print(stderr, "usage: ats_frame_calls list | PLUGIN STATE COUNT | floor FAMILY COUNT\n");
    return 2;
}

void frames(atshost::ElapseFn elapse, const ATS_VEHICLESTATE& vehicle, long count) {
    atsbench::HostArrays& arrays = atsbench::hostArrays();
    for (long i = 0; i < count; ++i) elapse(vehicle, arrays.panel, arrays.sound);
}

}  // namespace

int main(int argc, char** argv) {
    const auto plugins = atsbench::builtPlugins();
    if (argc == 2 && std::string_view(argv[1]) == "list") {
        std::vector<atsbench::Family> families;
        for (const auto& plugin : plugins) {
            for (const auto& state : atsbench::frameStates(plugin.family)) fmt::print("{} {}\n", plugin.name, state.name);
            if (std::find(families.begin(), families.end(), plugin.family) == families.end())
                families.push_back(plugin.family);
        }
        for (const auto family : families) fmt::print("floor {}\n", atsbench::familyName(family));
        return 0;
    }
    if (argc != 4) return usage();
    const std::string_view first = argv[1];
    const std::string_view second = argv[2];
    const std::string_view countText = argv[3];
    long count = 0;
    const auto parsed = std::from_chars(countText.data(), countText.data() + countText.size(), count);
    if (parsed.ec != std::errc() || parsed.ptr != countText.data() + countText.size() || count < 0) return usage();

    if (first == "floor") {
        const atsbench::FloorLibrary floor;
        for (const auto family : {atsbench::Family::Orsada, atsbench::Family::OrsadaFirst, atsbench::Family::Vantel}) {
            if (atsbench::familyName(family) != second) continue;
            frames(floor.api(family).Elapse, ATS_VEHICLESTATE{}, count);
            return 0;
        }
        fmt::print(stderr, "ats_frame_calls: unknown family '{}'\n", second);
        return 2;
    }
    for (const auto& plugin : plugins) {
        if (plugin.name != first) continue;
        const atshost::PluginLibrary library(plugin.path);
        for (const auto& state : atsbench::frameStates(plugin.family)) {
            if (state.name != second) continue;
            state.enter(library.api());
            frames(library.api().Elapse, state.vehicle, count);
            return 0;
        }
        fmt::print(stderr, "ats_frame_calls: unknown state '{}' of {}\n", second, first);
        return 2;
    }
    fmt::print(stderr, "ats_frame_calls: no built plug-in '{}'\n", first);
    return 2;
}

// Makes a given number of frames of one plug-in in one state, or of a frame floor, and nothing else: the program
// that bench/instructions.sh runs under callgrind.
//
//   ats_frame_calls list                    the plug-in and state pairs, one a line, each with the name of its frame
//                                           floor, then "floor FLOOR" lines
//   ats_frame_calls PLUGIN STATE COUNT      COUNT frames of PLUGIN in STATE
//   ats_frame_calls floor FLOOR COUNT       COUNT calls of the frame floor FLOOR: a family's ("vantel"), or its
//                                           floor with the square root ("vantel-root")
#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/scenarios.hpp"

namespace {

// The name of a frame floor: the family's, with "-root" for the one that takes a square root.
std::string floorName(atsbench::Family family, bool squareRoot) {
    return std::string(atsbench::familyName(family)) + (squareRoot ? "-root" : "");
}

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
        std::vector<std::string> floors;
        for (const auto& plugin : plugins) {
            for (const auto& state : atsbench::frameStates(plugin.family)) {
                const std::string floor = floorName(plugin.family, state.squareRoot);
                fmt::print("{} {} {}\n", plugin.name, state.name, floor);
                if (std::find(floors.begin(), floors.end(), floor) == floors.end()) floors.push_back(floor);
            }
        }
        for (const auto& floor : floors) fmt::print("floor {}\n", floor);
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
            for (const bool squareRoot : {false, true}) {
                if (floorName(family, squareRoot) != second) continue;
                frames(floor.api(family, squareRoot).Elapse, ATS_VEHICLESTATE{}, count);
                return 0;
            }
        }
        fmt::print(stderr, "ats_frame_calls: unknown floor '{}'\n", second);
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

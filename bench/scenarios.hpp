// What the benchmarks measure: the built plug-ins, the frame states each family is measured in, the event calls,
// and the floor module whose routines stand for the least work that each call can take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin/calls.hpp"
#include "host/plugin/plugin_library.hpp"

namespace atsbench {

// Plug-ins of one family share their frame states, event arguments and frame floor.
enum class Family { Orsada, OrsadaFirst, Vantel };

std::string_view familyName(Family family);

// The panel plus sound slots that a plug-in of the family writes in every frame.
std::size_t slotsWritten(Family family);

struct BuiltPlugin {
    std::string name;
    std::string path;
    Family family;
};

// The plug-ins of this build that the benchmarks know, in a fixed order.
std::vector<BuiltPlugin> builtPlugins();

// One state that frames are measured in: the calls that lead there from a freshly loaded library, the vehicle
// state that every measured frame passes, and whether its frames take a square root, which their floor then takes
// too.
struct FrameState {
    std::string_view name;
    void (*enter)(const atshost::PluginApi& api);
    ATS_VEHICLESTATE vehicle;
    bool squareRoot;
};

std::span<const FrameState> frameStates(Family family);

// The state that the event calls are measured in, and the event calls: every entry point that every plug-in
// exports, but Elapse, with the arguments it is measured with.
const FrameState& eventState(Family family);
std::vector<atshost::Call> eventCalls(Family family);
ATS_VEHICLESPEC vehicleSpecArgument();

// The floor routine of an entry point for a family, named by its symbol in the floor module and, in the
// benchmarks, by what it stands for: the prototype of an event call that writes no slot ("void(int)"), or the call
// and family whose slots it writes ("Elapse/vantel", "Initialize/vantel").
struct FloorRoutine {
    std::string_view symbol;
    std::string_view name;
};
FloorRoutine floorRoutine(Family family, atshost::Entry entry);

// The floor of the frames of a state: the family's, or with the square root (FrameState::squareRoot).
FloorRoutine elapseFloor(Family family, bool squareRoot);

// The floor module, bound for each family like a plug-in: every entry point is its floor for the family.
class FloorLibrary {
public:
    FloorLibrary();
    ~FloorLibrary();
    FloorLibrary(const FloorLibrary&) = delete;
    FloorLibrary& operator=(const FloorLibrary&) = delete;

    // Every entry point its floor for the family; with `squareRoot`, Elapse is the floor that takes one.
    const atshost::PluginApi& api(Family family, bool squareRoot = false) const noexcept;

private:
    void* handle_ = nullptr;
    atshost::PluginApi orsada_;
    atshost::PluginApi orsadaFirst_;
    atshost::PluginApi vantel_;
    atshost::PluginApi vantelRoot_;
};

// The host's panel and sound arrays.
struct HostArrays {
    std::int32_t panel[256]{};
    std::int32_t sound[256]{};
};

// The one pair of host arrays that every measured frame writes. Its place in memory is the same in every run and
// for every plug-in, so no measurement gains or loses by where its arrays happen to lie relative to the plug-in's
// state (a load and a store 4096 bytes apart look alike to the processor and can stall each other).
HostArrays& hostArrays();

}  // namespace atsbench

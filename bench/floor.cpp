// The floor of every measured call: routines with the entry points' signatures that do only what no plug-in can
// avoid. The frame floors write exactly the panel and sound slots that a plug-in of the family must write in every
// frame, each run of consecutive slots as one block copy of a size known at compile time (which the compiler turns
// into a few vector moves, the cheapest copy there is), from a static record, and return handles from it; the event
// floors take their arguments and return.
//
// The module is built with the plug-ins' compile options and loaded with dlopen, so a floor is reached the way the
// host reaches a plug-in: an indirect call into a separately compiled library that the caller cannot inline.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"

// The record the frame floors copy from. Not internal to this unit, so the compiler cannot fold its zeros into
// constants: every slot is loaded and stored as a plug-in loads and stores its state.
struct FloorState {
    std::int32_t panel[33];
    std::int32_t sound[33];
    ATS_HANDLES handles;
};
__attribute__((visibility("hidden"))) FloorState floorState{};

namespace {

// A run of consecutive slots, [first, first + count).
struct Slots {
    std::size_t first;
    std::size_t count;
};

// The slot runs written in every frame, per plug-in family.
constexpr Slots vantelPanel[] = {{0, 33}};
constexpr Slots vantelSound[] = {{0, 33}};
constexpr Slots orsadaPanel[] = {{0, 10}};
constexpr Slots orsadaSound[] = {{0, 2}};
constexpr Slots firstPanel[] = {{0, 7}, {8, 2}};
constexpr Slots firstSound[] = {{0, 4}, {9, 1}};

// One block copy per run; the runs are constants, so every copy has a fixed size and is expanded in line.
template <const auto& runs>
void copyRuns(std::int32_t* out, const std::int32_t* from) noexcept {
    for (const Slots run : runs) std::memcpy(out + run.first, from + run.first, run.count * sizeof(std::int32_t));
}

template <const auto& panelSlots, const auto& soundSlots>
ATS_HANDLES writeFrame(std::int32_t* panel, std::int32_t* sound) noexcept {
    copyRuns<panelSlots>(panel, floorState.panel);
    copyRuns<soundSlots>(sound, floorState.sound);
    return floorState.handles;
}

}  // namespace

extern "C" {
ATS_ENTRY_POINT(ATS_HANDLES, floorElapseVantel, (ATS_VEHICLESTATE, std::int32_t* panel, std::int32_t* sound)) {
    return writeFrame<vantelPanel, vantelSound>(panel, sound);
}
ATS_ENTRY_POINT(ATS_HANDLES, floorElapseOrsada, (ATS_VEHICLESTATE, std::int32_t* panel, std::int32_t* sound)) {
    return writeFrame<orsadaPanel, orsadaSound>(panel, sound);
}
ATS_ENTRY_POINT(ATS_HANDLES, floorElapseFirst, (ATS_VEHICLESTATE, std::int32_t* panel, std::int32_t* sound)) {
    return writeFrame<firstPanel, firstSound>(panel, sound);
}
ATS_ENTRY_POINT(void, floorCall, ()) {}
ATS_ENTRY_POINT(std::int32_t, floorVersion, ()) { return 0; }
ATS_ENTRY_POINT(void, floorInt, (std::int32_t)) {}
ATS_ENTRY_POINT(void, floorVehicleSpec, (ATS_VEHICLESPEC)) {}
ATS_ENTRY_POINT(void, floorBeacon, (ATS_BEACONDATA)) {}
}

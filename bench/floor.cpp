// The floor of every measured call: routines with the entry points' signatures that do only what no plug-in can
// avoid. The frame floors write exactly the panel and sound slots that a plug-in of the family must write in every
// frame, each run of consecutive slots as one block copy of a size known at compile time (which the compiler turns
// into a few vector moves, the cheapest copy there is), from a static record, and return handles from it.
//
// The frame of Ats that takes the station-stop pattern's square root (the bench's `root` state) has a floor of its
// own: the same slots, and one double-precision square root of the vehicle's location, which the compiler cannot
// fold since it comes with the call, its result stored in the static record so that it is taken.
//
// An event call whose rules set slots of the plug-in's own panel and sound (Ats keeps them for its frames: Load
// darkens the panel, Initialize stops every sound, the doors and keys and beacons set displays and lamps) has a floor
// that writes the same slots of a static record with constants, in the same block copies; every other event floor
// takes its arguments and returns.
//
// The module is built with the plug-ins' compile options and loaded with dlopen, so a floor is reached the way the
// host reaches a plug-in: an indirect call into a separately compiled library that the caller cannot inline.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"

// The record the frame floors copy from. Not internal to this unit, so the compiler cannot fold its zeros into
// constants: every slot is loaded and stored as a plug-in loads and stores its state.
struct FloorState {
    std::int32_t panel[33];
    std::int32_t sound[33];
    ATS_HANDLES handles;
    double root;  // the square root the root frame floor takes
};
__attribute__((visibility("hidden"))) FloorState floorState{};

// The record the event floors write: the plug-in's own copy of its slots.
__attribute__((visibility("hidden"))) FloorState floorSlots{};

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

// One block copy per run, each written out on its own (a loop over the runs is compiled as a loop of library calls),
// so that every copy has a size known at compile time and is expanded in line.
template <const auto& runs>
void copyRuns(std::int32_t* out, const std::int32_t* from) noexcept {
    [&]<std::size_t... run>(std::index_sequence<run...>) {
        ((std::memcpy(out + runs[run].first, from + runs[run].first, runs[run].count * sizeof(std::int32_t))), ...);
    }(std::make_index_sequence<std::size(runs)>{});
}

// The slot runs that Ats's event calls set, with the arguments they are measured with (bench/scenarios.cpp).
constexpr Slots none[] = {{0, 0}};  // (a copy of no slot)
constexpr Slots loadPanel[] = {{1, 32}};                                        // every slot but 0 dark
constexpr Slots initializePanel[] = {{4, 1}, {10, 1}, {12, 1}, {20, 2}, {28, 2}};  // lamp, counter, displays
constexpr Slots initializeSound[] = {{0, 33}};                                  // every sound stopped
constexpr Slots doorOpenPanel[] = {{10, 2}, {13, 1}, {19, 1}, {25, 5}};        // counter, door code, station display
constexpr Slots doorOpenSound[] = {{1, 1}, {6, 1}};                             // warning and chime stopped
constexpr Slots doorClosePanel[] = {{12, 1}, {29, 1}};
constexpr Slots doorCloseSound[] = {{7, 1}};                                    // the door-closing chime
constexpr Slots speedCodePanel[] = {{0, 6}};                                    // the speed-code lamps

// The values the event floors write: constants, which the compiler stores as immediates or copies from its constant
// pool, the cheapest a slot can be set (a plug-in that sets a lamp, stops a sound or darkens its panel does the same).
constexpr std::array<std::int32_t, 33> eventSlotValues = [] {
    std::array<std::int32_t, 33> values{};
    values.fill(1);
    return values;
}();

template <const auto& panelSlots, const auto& soundSlots>
void writeSlots() noexcept {
    copyRuns<panelSlots>(floorSlots.panel, eventSlotValues.data());
    copyRuns<soundSlots>(floorSlots.sound, eventSlotValues.data());
}

// Expanded in every frame floor (two floors share the Vantel slots; a shared copy would be a call or a jump more).
template <const auto& panelSlots, const auto& soundSlots>
[[gnu::always_inline]] inline ATS_HANDLES writeFrame(std::int32_t* panel, std::int32_t* sound) noexcept {
    copyRuns<panelSlots>(panel, floorState.panel);
    copyRuns<soundSlots>(sound, floorState.sound);
    return floorState.handles;
}

}  // namespace

extern "C" {
ATS_ENTRY_POINT(ATS_HANDLES, floorElapseVantel, (ATS_VEHICLESTATE, std::int32_t* panel, std::int32_t* sound)) {
    return writeFrame<vantelPanel, vantelSound>(panel, sound);
}
ATS_ENTRY_POINT(ATS_HANDLES, floorElapseVantelRoot, (ATS_VEHICLESTATE state, std::int32_t* panel, std::int32_t* sound)) {
    floorState.root = std::sqrt(state.location);
    return writeFrame<vantelPanel, vantelSound>(panel, sound);
}
ATS_ENTRY_POINT(ATS_HANDLES, floorElapseOrsada, (ATS_VEHICLESTATE, std::int32_t* panel, std::int32_t* sound)) {
    return writeFrame<orsadaPanel, orsadaSound>(panel, sound);
}
ATS_ENTRY_POINT(ATS_HANDLES, floorElapseFirst, (ATS_VEHICLESTATE, std::int32_t* panel, std::int32_t* sound)) {
    return writeFrame<firstPanel, firstSound>(panel, sound);
}
ATS_ENTRY_POINT(void, floorLoadVantel, ()) { writeSlots<loadPanel, none>(); }
ATS_ENTRY_POINT(void, floorInitializeVantel, (std::int32_t)) { writeSlots<initializePanel, initializeSound>(); }
ATS_ENTRY_POINT(void, floorDoorOpenVantel, ()) { writeSlots<doorOpenPanel, doorOpenSound>(); }
ATS_ENTRY_POINT(void, floorDoorCloseVantel, ()) { writeSlots<doorClosePanel, doorCloseSound>(); }
// Key 0 flips slot 8: the least that flips a slot reads it first, so each call waits for the one before.
ATS_ENTRY_POINT(void, floorKeyDownVantel, (std::int32_t)) { floorSlots.panel[8] ^= 1; }
ATS_ENTRY_POINT(void, floorBeaconVantel, (ATS_BEACONDATA)) { writeSlots<speedCodePanel, none>(); }
ATS_ENTRY_POINT(void, floorCall, ()) {}
ATS_ENTRY_POINT(std::int32_t, floorVersion, ()) { return 0; }
ATS_ENTRY_POINT(void, floorInt, (std::int32_t)) {}
ATS_ENTRY_POINT(void, floorVehicleSpec, (ATS_VEHICLESPEC)) {}
ATS_ENTRY_POINT(void, floorBeacon, (ATS_BEACONDATA)) {}
}

// A library for the trace's tests, not a train-protection plug-in: in every frame it writes a fixed set of slot
// columns (every lane of a group of four, a group shared with slots that are not columns, groups with none between
// them), each of which changes on its own, twice, at a time of its own; from the second frame on it also writes
// slots that are not columns beside them, with a new value in every frame, which a trace must not take for a change.
// Its returned handles are the driver's, but for a reverser and a constant speed that change on their own.
#include <cstddef>
#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/entry_points.hpp"

namespace {

// Column k changes from 0 to k + 1 at (k + 1) seconds and back to 0 half a second later.
constexpr std::size_t panelColumns[] = {1, 2, 3, 4, 5, 6, 7, 8, 14, 63};
constexpr std::size_t soundColumns[] = {0, 6};
// Slots that are not columns: in the groups of columns, in a group between them and past the last one.
constexpr std::size_t panelOthers[] = {0, 9, 10, 11, 12, 15, 40, 100};
constexpr std::size_t soundOthers[] = {1, 7, 200};

std::int32_t columnValue(std::size_t k, std::int32_t time) {
    const std::int32_t on = static_cast<std::int32_t>(k + 1) * 1000;
    return time >= on && time < on + 500 ? static_cast<std::int32_t>(k + 1) : 0;
}

// The library's state record behind the project's entry-point layer; the calls it has no use for do nothing.
struct SlotPatternCore : ats::IgnoredCalls {
    std::int32_t brake = 0;
    std::int32_t power = 0;
    std::int32_t reverser = 0;
    bool first = true;

    void load() noexcept { *this = SlotPatternCore{}; }
    void setVehicleSpec(const ATS_VEHICLESPEC&) noexcept {}
    void initialize(std::int32_t) noexcept {}
    ATS_HANDLES elapse(const ATS_VEHICLESTATE& vehicle, std::int32_t* panel, std::int32_t* sound) noexcept {
        const std::int32_t t = vehicle.time;
        std::size_t k = 0;
        for (const std::size_t s : panelColumns) panel[s] = columnValue(k++, t);
        for (const std::size_t s : soundColumns) sound[s] = columnValue(k++, t);
        if (!first) {
            for (const std::size_t s : panelOthers) panel[s] = t;
            for (const std::size_t s : soundOthers) sound[s] = t;
        }
        first = false;
        // After the columns' changes: the returned reverser, then the constant speed, each on its own.
        const std::int32_t returnedReverser = t >= 16000 && t < 16500 ? -reverser : reverser;
        const std::int32_t constantSpeed = t >= 17000 && t < 17500 ? 1 : 0;
        return {brake, power, returnedReverser, constantSpeed};
    }
    void setPower(std::int32_t notch) noexcept { power = notch; }
    void setBrake(std::int32_t notch) noexcept { brake = notch; }
    void setReverser(std::int32_t position) noexcept { reverser = position; }
    void keyDown(std::int32_t) noexcept {}
    void doorOpen() noexcept {}
    void doorClose() noexcept {}
    void setBeaconData(const ATS_BEACONDATA&) noexcept {}
};

}  // namespace

ATS_PLUGIN_ENTRY_POINTS(SlotPatternCore, );

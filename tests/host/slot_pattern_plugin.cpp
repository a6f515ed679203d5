// A library for the trace's tests, not a train-protection plug-in: in every frame it writes a fixed set of slot
// columns (every lane of a group of four, a group shared with slots that are not columns, groups with none between
// them), each of which changes on its own, twice, at a time of its own; from the second frame on it also writes
// slots that are not columns beside them, with a new value in every frame, which a trace must not take for a change.
// Its returned handles are the driver's, but for a reverser and a constant speed that change on their own.
#include <cstddef>
#include <cstdint>

#include "interface/ats_records.hpp"
#include "interface/export.hpp"
#include "interface/version.hpp"

namespace {

// Column k changes from 0 to k + 1 at (k + 1) seconds and back to 0 half a second later.
constexpr std::size_t panelColumns[] = {1, 2, 3, 4, 5, 6, 7, 8, 14, 63};
constexpr std::size_t soundColumns[] = {0, 6};
// Slots that are not columns: in the groups of columns, in a group between them and past the last one.
constexpr std::size_t panelOthers[] = {0, 9, 10, 11, 12, 15, 40, 100};
constexpr std::size_t soundOthers[] = {1, 7, 200};

struct State {
    std::int32_t brake = 0;
    std::int32_t power = 0;
    std::int32_t reverser = 0;
    bool first = true;
} state;

std::int32_t columnValue(std::size_t k, std::int32_t time) {
    const std::int32_t on = static_cast<std::int32_t>(k + 1) * 1000;
    return time >= on && time < on + 500 ? static_cast<std::int32_t>(k + 1) : 0;
}

}  // namespace

extern "C" {
ATS_EXPORT void ATS_CALL Load() { state = State{}; }
ATS_EXPORT void ATS_CALL Dispose() {}
ATS_EXPORT std::int32_t ATS_CALL GetPluginVersion() { return ::ats::PluginVersion; }
ATS_EXPORT void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC) {}
ATS_EXPORT void ATS_CALL Initialize(std::int32_t) {}
ATS_EXPORT ATS_HANDLES ATS_CALL Elapse(ATS_VEHICLESTATE vehicle, std::int32_t* panel, std::int32_t* sound) {
    const std::int32_t t = vehicle.time;
    std::size_t k = 0;
    for (const std::size_t s : panelColumns) panel[s] = columnValue(k++, t);
    for (const std::size_t s : soundColumns) sound[s] = columnValue(k++, t);
    if (!state.first) {
        for (const std::size_t s : panelOthers) panel[s] = t;
        for (const std::size_t s : soundOthers) sound[s] = t;
    }
    state.first = false;
    // After the columns' changes: the returned reverser, then the constant speed, each on its own.
    const std::int32_t reverser = t >= 16000 && t < 16500 ? -state.reverser : state.reverser;
    const std::int32_t constantSpeed = t >= 17000 && t < 17500 ? 1 : 0;
    return {state.brake, state.power, reverser, constantSpeed};
}
ATS_EXPORT void ATS_CALL SetPower(std::int32_t notch) { state.power = notch; }
ATS_EXPORT void ATS_CALL SetBrake(std::int32_t notch) { state.brake = notch; }
ATS_EXPORT void ATS_CALL SetReverser(std::int32_t position) { state.reverser = position; }
ATS_EXPORT void ATS_CALL KeyDown(std::int32_t) {}
ATS_EXPORT void ATS_CALL KeyUp(std::int32_t) {}
ATS_EXPORT void ATS_CALL HornBlow(std::int32_t) {}
ATS_EXPORT void ATS_CALL DoorOpen() {}
ATS_EXPORT void ATS_CALL DoorClose() {}
ATS_EXPORT void ATS_CALL SetSignal(std::int32_t) {}
ATS_EXPORT void ATS_CALL SetBeaconData(ATS_BEACONDATA) {}
}

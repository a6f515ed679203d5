#include "bench/scenarios.hpp"

#include <dlfcn.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "bench/built_plugins.hpp"

namespace atsbench {
namespace {

struct KnownPlugin {
    std::string_view name;
    Family family;
};

// Every plug-in the benchmarks can measure. A plug-in that this build did not make is left out.
constexpr KnownPlugin knownPlugins[] = {
    {"Ats", Family::Vantel},
    {"orsadastd", Family::Orsada},
    {"orsadagov", Family::Orsada},
    {"orsadafirst", Family::OrsadaFirst},
};

constexpr std::int32_t brakeNotches = 8;
constexpr std::int32_t emergencyNotch = brakeNotches + 1;
constexpr std::int32_t cars = 10;

ATS_VEHICLESTATE vehicle(float speed, double location = 0.0, std::int32_t time = 0) {
    ATS_VEHICLESTATE state{};
    state.location = location;
    state.speed = speed;
    state.time = time;
    return state;
}

ATS_BEACONDATA beacon(std::int32_t type, std::int32_t signal, std::int32_t value) {
    ATS_BEACONDATA data{};
    data.type = type;
    data.signal = signal;
    data.value = value;
    return data;
}

void frame(const atshost::PluginApi& api, const ATS_VEHICLESTATE& state) {
    api.Elapse(state, hostArrays().panel, hostArrays().sound);
}

// Orsada family (all three plug-ins take the same road): a run with the ATS switched on (key 5, accepted with the
// brake handle at the emergency position), the bell stopped, the doors closed, the grip held, the reverser forward
// and the brake released.
void orsadaRun(const atshost::PluginApi& api) {
    api.Load();
    api.SetVehicleSpec(vehicleSpecArgument());
    api.Initialize(0);
    api.SetBrake(emergencyNotch);
    api.KeyDown(5);
    api.KeyDown(3);
    api.DoorClose();
    api.KeyDown(0);
    api.SetReverser(1);
    api.SetBrake(0);
}

void orsadaIdle(const atshost::PluginApi& api) { orsadaRun(api); }

void orsadaRunning(const atshost::PluginApi& api) {
    orsadaRun(api);
    api.SetPower(3);
}

// Tripped by a speed-limit beacon (limit 60 + 5 passed at 70 km/h): every frame demands the emergency brake.
void orsadaBraking(const atshost::PluginApi& api) {
    orsadaRun(api);
    frame(api, vehicle(70.0f));
    api.SetBeaconData(beacon(9, 0, 60));
}

// Running at 110 km/h, the governor variant's own speed: orsadagov holds its power cut-off (set from 109 km/h) and
// checks the overspeed brake (from 117 km/h) in every frame; for the other two it is a frame like `running`.
void orsadaFast(const atshost::PluginApi& api) { orsadaRunning(api); }

const FrameState orsadaStates[] = {
    {"idle", orsadaIdle, vehicle(0.0f), false},
    {"running", orsadaRunning, vehicle(60.0f), false},
    {"braking", orsadaBraking, vehicle(70.0f), false},
    {"fast", orsadaFast, vehicle(110.0f), false},
};

// Vantel family: a run under the top limit with the doors closed, the reverser forward and the brake released.
void vantelRun(const atshost::PluginApi& api) {
    api.Load();
    api.SetVehicleSpec(vehicleSpecArgument());
    api.Initialize(0);
    api.DoorClose();
    api.SetReverser(1);
    api.SetBrake(0);
}

void vantelIdle(const atshost::PluginApi& api) { vantelRun(api); }

void vantelRunning(const atshost::PluginApi& api) {
    vantelRun(api);
    api.SetPower(3);
}

// 120 km/h under the 117 km/h limit: the supervision brakes with the full service brake in every frame.
void vantelBraking(const atshost::PluginApi& api) { vantelRunning(api); }

// The station-stop pattern armed for a stop at 1000 m, and the train at 900 m doing 60 km/h, above the pattern
// speed of about 47 km/h: every frame checks the pattern and sounds the warning.
void vantelPattern(const atshost::PluginApi& api) {
    vantelRunning(api);
    api.SetBeaconData(beacon(2, 0, 1000));
    api.DoorOpen();
    api.DoorClose();
    frame(api, vehicle(60.0f, 900.0, 1000));
    api.SetBeaconData(beacon(7, 0, 0));
}

// The same pattern at 40 km/h, below it, as a train keeps on an approach: the lamp dark and the warning stopped.
void vantelBelowPattern(const atshost::PluginApi& api) { vantelPattern(api); }

// The same pattern, the train standing 5 m short of the stop, as it does until the doors open: the frame knows from
// the speed alone that the pattern is not exceeded.
void vantelStopped(const atshost::PluginApi& api) { vantelPattern(api); }

// The same pattern at 50 km/h, at the distance from the stop (114.2857 m) where the pattern speed, rounded to a
// float, reaches 50 km/h: one of the rare frames that take the pattern speed's square root (the speed within some
// parts in 10^7 of the pattern, where the squares cannot tell), the longest there is. Its floor takes one square
// root too (bench/floor.cpp).
void vantelPatternRoot(const atshost::PluginApi& api) { vantelPattern(api); }

const FrameState vantelStates[] = {
    {"idle", vantelIdle, vehicle(0.0f, 0.0, 1000), false},
    {"running", vantelRunning, vehicle(60.0f, 500.0, 1000), false},
    {"braking", vantelBraking, vehicle(120.0f, 500.0, 1000), false},
    {"pattern", vantelPattern, vehicle(60.0f, 900.0, 1000), false},
    {"approach", vantelBelowPattern, vehicle(40.0f, 900.0, 1000), false},
    {"stopped", vantelStopped, vehicle(0.0f, 995.0, 1000), false},
    {"root", vantelPatternRoot, vehicle(50.0f, 885.714294796898, 1000), true},
};

template <class Fn>
constexpr FloorRoutine floorOf() {
    if constexpr (std::is_same_v<Fn, atshost::LoadFn>) return {"floorCall", "void()"};
    else if constexpr (std::is_same_v<Fn, atshost::VersionFn>) return {"floorVersion", "int()"};
    else if constexpr (std::is_same_v<Fn, atshost::IntFn>) return {"floorInt", "void(int)"};
    else if constexpr (std::is_same_v<Fn, atshost::VehicleSpecFn>) return {"floorVehicleSpec", "spec"};
    else if constexpr (std::is_same_v<Fn, atshost::BeaconFn>) return {"floorBeacon", "beacon"};
    else if constexpr (std::is_same_v<Fn, atshost::ElapseFn>) return {"", ""};  // by family, below
    else static_assert(!sizeof(Fn), "a prototype of the entry-point list without a floor");
}

}  // namespace

FloorRoutine elapseFloor(Family family, bool squareRoot) {
    if (squareRoot && family == Family::Vantel) return {"floorElapseVantelRoot", "Elapse/vantel-root"};
    switch (family) {
        case Family::Orsada: return {"floorElapseOrsada", "Elapse/orsada"};
        case Family::OrsadaFirst: return {"floorElapseFirst", "Elapse/orsadafirst"};
        case Family::Vantel: return {"floorElapseVantel", "Elapse/vantel"};
    }
    return {};
}

namespace {

// The Vantel event calls that set slots of the plug-in's own panel and sound (bench/floor.cpp), with the arguments
// of eventCalls().
std::optional<FloorRoutine> vantelSlotFloor(atshost::Entry entry) {
    using atshost::Entry;
    switch (entry) {
        case Entry::Load: return FloorRoutine{"floorLoadVantel", "Load/vantel"};
        case Entry::Initialize: return FloorRoutine{"floorInitializeVantel", "Initialize/vantel"};
        case Entry::DoorOpen: return FloorRoutine{"floorDoorOpenVantel", "DoorOpen/vantel"};
        case Entry::DoorClose: return FloorRoutine{"floorDoorCloseVantel", "DoorClose/vantel"};
        case Entry::KeyDown: return FloorRoutine{"floorKeyDownVantel", "KeyDown/vantel"};
        case Entry::SetBeaconData: return FloorRoutine{"floorBeaconVantel", "SetBeaconData/vantel"};
        default: return std::nullopt;
    }
}

atshost::PluginApi bindFloors(void* handle, Family family, bool squareRoot = false) {
    return atshost::bindEntryPoints(floorModulePath, [handle, family, squareRoot](const char* name) -> void* {
        const auto entry = atshost::entryNamed(name);
        const std::string symbol(*entry == atshost::Entry::Elapse ? elapseFloor(family, squareRoot).symbol
                                                                  : floorRoutine(family, *entry).symbol);
        void* found = dlsym(handle, symbol.c_str());
        if (found == nullptr) throw std::runtime_error(std::string(floorModulePath) + ": missing " + symbol);
        return found;
    });
}

}  // namespace

HostArrays& hostArrays() {
    alignas(4096) static HostArrays arrays;
    return arrays;
}

std::string_view familyName(Family family) {
    switch (family) {
        case Family::Orsada: return "orsada";
        case Family::OrsadaFirst: return "orsadafirst";
        case Family::Vantel: return "vantel";
    }
    return "?";
}

std::size_t slotsWritten(Family family) {
    switch (family) {
        case Family::Orsada: return 10 + 2;
        case Family::OrsadaFirst: return 9 + 5;
        case Family::Vantel: return 33 + 33;
    }
    return 0;
}

std::vector<BuiltPlugin> builtPlugins() {
    std::vector<BuiltPlugin> plugins;
    for (const KnownPlugin& known : knownPlugins) {
        for (const BuiltPluginFile& built : builtPluginFiles) {
            if (built.name == known.name) plugins.push_back({std::string(known.name), std::string(built.path), known.family});
        }
    }
    return plugins;
}

std::span<const FrameState> frameStates(Family family) {
    if (family == Family::Vantel) return vantelStates;
    return orsadaStates;
}

const FrameState& eventState(Family family) { return frameStates(family)[1]; }

std::vector<atshost::Call> eventCalls(Family family) {
    using atshost::Entry;
    std::vector<atshost::Call> calls;
    for (const atshost::EntryPoint& e : atshost::entryPoints) {
        if (e.optional || e.entry == Entry::Elapse) continue;
        atshost::Call call{.entry = e.entry};
        // Orsada: a speed-limit beacon that passes (limit 100 at 60 km/h). Vantel: the speed code for 117 km/h.
        call.beacon = family == Family::Vantel ? beacon(1, 4, 0) : beacon(9, 0, 100);
        call.spec = vehicleSpecArgument();
        if (e.entry == Entry::SetPower) call.value = 3;
        if (e.entry == Entry::SetBrake) call.value = 4;
        if (e.entry == Entry::SetReverser) call.value = 1;
        calls.push_back(call);  // every other int32 argument (the mode, the keys, horn and aspect) is 0
    }
    return calls;
}

ATS_VEHICLESPEC vehicleSpecArgument() {
    ATS_VEHICLESPEC spec{};
    spec.brakeNotches = brakeNotches;
    spec.cars = cars;
    return spec;
}

FloorRoutine floorRoutine(Family family, atshost::Entry entry) {
    if (entry == atshost::Entry::Elapse) return elapseFloor(family, false);
    if (family == Family::Vantel) {
        if (const auto slots = vantelSlotFloor(entry)) return *slots;
    }
    switch (entry) {
#define ATSBENCH_FLOOR(name, fn, arguments, argument, optional) \
    case atshost::Entry::name: return floorOf<atshost::fn>();
        ATSHOST_ENTRY_POINTS(ATSBENCH_FLOOR)
#undef ATSBENCH_FLOOR
    }
    return {};
}

FloorLibrary::FloorLibrary() {
    handle_ = dlopen(floorModulePath, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string(floorModulePath) + ": cannot load: " + dlerror());
    try {
        orsada_ = bindFloors(handle_, Family::Orsada);
        orsadaFirst_ = bindFloors(handle_, Family::OrsadaFirst);
        vantel_ = bindFloors(handle_, Family::Vantel);
        vantelRoot_ = bindFloors(handle_, Family::Vantel, true);
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

FloorLibrary::~FloorLibrary() { dlclose(handle_); }

const atshost::PluginApi& FloorLibrary::api(Family family, bool squareRoot) const noexcept {
    if (squareRoot && family == Family::Vantel) return vantelRoot_;
    switch (family) {
        case Family::Orsada: return orsada_;
        case Family::OrsadaFirst: return orsadaFirst_;
        case Family::Vantel: return vantel_;
    }
    return orsada_;
}

}  // namespace atsbench

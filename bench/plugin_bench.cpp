// Times every entry point of every built plug-in, called as the host calls it (through the pointers that the
// loader bound in the built library), next to the floor of the same call, and prints the ratio of each to its
// floor. Absolute times depend on the machine; the ratios are what the figures in docs/performance.md compare.
//
// Every benchmark is repeated and the fastest repetition counts: on a busy machine noise only ever adds time. The
// ratio of each Elapse to its floor is measured once more with the two taking turns, batch by batch, so that both
// see the same state of the machine; the fastest batch of each side gives the ratio that is held to the target.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/scenarios.hpp"

namespace {

using atsbench::Family;

constexpr int frameRepetitions = 7;
constexpr double frameMinTime = 0.2;
constexpr int eventRepetitions = 3;
constexpr double eventMinTime = 0.1;

// The largest ratio of Elapse to its floor that each family is held to.
double elapseTarget(Family family) { return family == Family::Vantel ? 1.5 : 2.0; }

double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// One line of the ratio table: a measured call and the floor it is compared with.
struct Comparison {
    std::string measured;
    std::string floor;
    double target = 0.0;  // 0: reported, not held to a target
};
std::vector<Comparison> comparisons;

// The benchmark of the floor an entry point is compared with: "floor/void(int)".
std::string floorName(atshost::Entry entry) {
    return "floor/" + std::string(atsbench::floorRoutine(entry).signature);
}

// One Elapse and its floor, for the paired measurement.
struct PairedElapse {
    std::string name;
    std::shared_ptr<atshost::PluginLibrary> library;
    const atsbench::FrameState* frameState;
    Family family;
};
std::vector<PairedElapse> pairedElapses;

constexpr int pairedRounds = 400;
constexpr int pairedBatch = 2000;

// Nanoseconds per call of one batch of frames.
double batchNs(atshost::ElapseFn elapse, const ATS_VEHICLESTATE& vehicle, atsbench::HostArrays& arrays) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < pairedBatch; ++i) benchmark::DoNotOptimize(elapse(vehicle, arrays.panel, arrays.sound));
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - started;
    return took.count() / pairedBatch;
}

// Fastest batch of the Elapse over fastest batch of its floor, the two measured in turn.
double pairedRatio(const PairedElapse& paired, const atsbench::FloorLibrary& floor) {
    const atshost::PluginApi& api = paired.library->api();
    paired.frameState->enter(api);
    atsbench::HostArrays& arrays = atsbench::hostArrays();
    const ATS_VEHICLESTATE vehicle = paired.frameState->vehicle;
    const atshost::ElapseFn floorElapse = floor.api(paired.family).Elapse;
    double plugin = batchNs(api.Elapse, vehicle, arrays);
    double base = batchNs(floorElapse, vehicle, arrays);
    for (int round = 0; round < pairedRounds; ++round) {
        plugin = std::min(plugin, batchNs(api.Elapse, vehicle, arrays));
        base = std::min(base, batchNs(floorElapse, vehicle, arrays));
    }
    return plugin / base;
}

template <class Call>
void timeCalls(benchmark::State& state, Call call) {
    for (auto _ : state) call();
}

// Times one event routine through its pointer, in a loop of its own, with the arguments of `call`.
template <class Fn>
void timeRoutine(benchmark::State& state, Fn fn, const atshost::Call& call) {
    using std::is_same_v;
    if constexpr (is_same_v<Fn, atshost::LoadFn>) timeCalls(state, [fn] { fn(); });
    else if constexpr (is_same_v<Fn, atshost::VersionFn>) timeCalls(state, [fn] { benchmark::DoNotOptimize(fn()); });
    else if constexpr (is_same_v<Fn, atshost::IntFn>) timeCalls(state, [fn, v = call.value] { fn(v); });
    else if constexpr (is_same_v<Fn, atshost::VehicleSpecFn>) timeCalls(state, [fn, s = call.spec] { fn(s); });
    else if constexpr (is_same_v<Fn, atshost::BeaconFn>) timeCalls(state, [fn, b = call.beacon] { fn(b); });
    // Elapse is timed in its frame states (registerElapse).
}

// Times the routine of the call's entry point in `api` (a plug-in's, or the floors').
void timeEvent(benchmark::State& state, const atshost::PluginApi& api, const atshost::Call& call) {
    switch (call.entry) {
#define ATSBENCH_TIME(name, fn, arguments, argument, optional) \
    case atshost::Entry::name: timeRoutine(state, api.name, call); break;
        ATSHOST_ENTRY_POINTS(ATSBENCH_TIME)
#undef ATSBENCH_TIME
    }
}

benchmark::internal::Benchmark* add(const std::string& name, std::function<void(benchmark::State&)> body,
                                    bool frame) {
    return benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { body(state); })
        ->Repetitions(frame ? frameRepetitions : eventRepetitions)
        ->MinTime(frame ? frameMinTime : eventMinTime)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true);
}

void registerElapse(const std::shared_ptr<atshost::PluginLibrary>& library, const atsbench::BuiltPlugin& plugin,
                    const atsbench::FrameState& frameState, const std::string& floorName) {
    const std::string name = plugin.name + "/Elapse/" + std::string(frameState.name);
    add(
        name,
        [library, &frameState](benchmark::State& state) {
            const atshost::PluginApi& api = library->api();
            frameState.enter(api);
            atsbench::HostArrays& arrays = atsbench::hostArrays();
            const ATS_VEHICLESTATE vehicle = frameState.vehicle;
            timeCalls(state, [&] { benchmark::DoNotOptimize(api.Elapse(vehicle, arrays.panel, arrays.sound)); });
        },
        true);
    comparisons.push_back({name, floorName, elapseTarget(plugin.family)});
    pairedElapses.push_back({name, library, &frameState, plugin.family});
}

// The event calls, each next to the empty routine of the same signature.
void registerEvents(const std::shared_ptr<atshost::PluginLibrary>& library, const atsbench::BuiltPlugin& plugin) {
    const Family family = plugin.family;
    for (const atshost::Call& call : atsbench::eventCalls(family)) {
        const std::string name = plugin.name + "/" + std::string(atshost::entryName(call.entry));
        add(
            name,
            [library, family, call](benchmark::State& state) {
                const atshost::PluginApi& api = library->api();
                atsbench::eventState(family).enter(api);
                atsbench::HostArrays& arrays = atsbench::hostArrays();
                api.Elapse(atsbench::eventState(family).vehicle, arrays.panel, arrays.sound);
                timeEvent(state, api, call);
            },
            false);
        comparisons.push_back({name, floorName(call.entry), 0.0});
    }
}

void registerFloors(const std::shared_ptr<atsbench::FloorLibrary>& floor, const std::vector<Family>& families) {
    for (const Family family : families) {
        add(
            fmt::format("floor/Elapse/{}", atsbench::familyName(family)),
            [floor, family](benchmark::State& state) {
                const atshost::ElapseFn elapse = floor->api(family).Elapse;
                atsbench::HostArrays& arrays = atsbench::hostArrays();
                const ATS_VEHICLESTATE vehicle{};
                timeCalls(state, [&] { benchmark::DoNotOptimize(elapse(vehicle, arrays.panel, arrays.sound)); });
            },
            true);
    }
    // One floor for each prototype of the event calls; they are the same routines for every family.
    std::vector<std::string> registered;
    for (const atshost::Call& call : atsbench::eventCalls(families.front())) {
        const std::string name = floorName(call.entry);
        if (std::find(registered.begin(), registered.end(), name) != registered.end()) continue;
        registered.push_back(name);
        const atshost::PluginApi* api = &floor->api(families.front());
        add(name, [floor, api, call](benchmark::State& state) { timeEvent(state, *api, call); }, false);
    }
}

// Shows the fastest repetition of every benchmark and keeps its time for the ratio table.
class FastestReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    FastestReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_None) {}

    std::map<std::string, double> fastestNs;

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.aggregate_name != "min") continue;
            fastestNs[run.run_name.function_name] = run.GetAdjustedRealTime();
            shown.push_back(run);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
};

void printRatios(const FastestReporter& reporter, const atsbench::FloorLibrary& floor) {
    fmt::print("\nElapse against its floor (ns: fastest repetition above; ratio: measured in turns with the floor):\n");
    fmt::print("{:<30} {:>9} {:>9} {:>7} {:>10}\n", "call", "ns", "floor ns", "ratio", "target");
    for (const PairedElapse& paired : pairedElapses) {
        const Comparison* comparison = nullptr;
        for (const Comparison& c : comparisons) {
            if (c.measured == paired.name) comparison = &c;
        }
        const auto measured = reporter.fastestNs.find(paired.name);
        if (comparison == nullptr || measured == reporter.fastestNs.end()) continue;  // filtered out
        const auto base = reporter.fastestNs.find(comparison->floor);
        const double ratio = pairedRatio(paired, floor);
        const std::string floorNs =
            base == reporter.fastestNs.end() ? "-" : fmt::format("{:.2f}", base->second);  // floor filtered out
        fmt::print("{:<30} {:>9.2f} {:>9} {:>7.2f} {:>10}\n", paired.name, measured->second, floorNs, ratio,
                   fmt::format("{} {:.1f}", ratio <= comparison->target ? "<=" : "MISSED", comparison->target));
    }
    fmt::print("\nEvent calls against an empty routine of the same signature (fastest repetition):\n");
    fmt::print("{:<30} {:>9} {:>9} {:>7}\n", "call", "ns", "floor ns", "ratio");
    for (const Comparison& comparison : comparisons) {
        if (comparison.target > 0.0) continue;
        const auto measured = reporter.fastestNs.find(comparison.measured);
        const auto base = reporter.fastestNs.find(comparison.floor);
        if (measured == reporter.fastestNs.end() || base == reporter.fastestNs.end()) continue;
        fmt::print("{:<30} {:>9.2f} {:>9.2f} {:>7.2f}\n", comparison.measured, measured->second, base->second,
                   measured->second / base->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const auto floor = std::make_shared<atsbench::FloorLibrary>();
    const std::vector<atsbench::BuiltPlugin> plugins = atsbench::builtPlugins();
    std::vector<Family> families;
    for (const auto& plugin : plugins) {
        if (std::find(families.begin(), families.end(), plugin.family) == families.end())
            families.push_back(plugin.family);
    }
    registerFloors(floor, families);
    std::vector<std::shared_ptr<atshost::PluginLibrary>> libraries;
    for (const auto& plugin : plugins) {
        libraries.push_back(std::make_shared<atshost::PluginLibrary>(plugin.path));
        const std::string floorName = fmt::format("floor/Elapse/{}", atsbench::familyName(plugin.family));
        for (const atsbench::FrameState& frameState : atsbench::frameStates(plugin.family))
            registerElapse(libraries.back(), plugin, frameState, floorName);
    }
    for (std::size_t i = 0; i < plugins.size(); ++i) registerEvents(libraries[i], plugins[i]);

    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter, *floor);
    benchmark::Shutdown();
    return 0;
}

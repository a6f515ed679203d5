// Times every entry point of every built plug-in against its floor, called as the host calls it (through the
// pointers that the loader bound in the built library), and holds each ratio to its target.
//
// A call and its floor take turns, batch by batch, in one process, so both see the same state of the machine; the
// fastest batch of each side gives the ratio (on a busy machine noise only ever adds time). The turns are made in
// several passes; the spread of the passes' own ratios is printed beside the ratio as the measure of the noise.
//
// A ratio below 0.9 is not a result: a plug-in cannot do less than the least its call must do, so such a ratio
// shows a floor that does more than it must, and is reported as a fault of the floor. The exit status is 0 only
// when every call meets its target and no floor is at fault.
//
//   ats_bench [--filter TEXT] [--passes N] [--rounds N] [--plugins DIR]
//                                  measure (the calls whose name contains TEXT; the plug-ins DIR/NAME.so of another
//                                  build in place of this build's, to compare a change with what came before)
//   ats_bench --list               the calls, their floors and targets, unmeasured
//
// Bad options (a filter that matches no call, a count of passes or rounds out of range, plug-ins that do not load or
// lack an entry point that a call needs) get one line on standard error and exit status 2, with nothing measured.
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/scenarios.hpp"
#include "host/plugin/call_plugin.hpp"

namespace {

using atsbench::Family;

// The targets: the largest ratio to its floor that each call may take.
constexpr double vantelElapseTarget = 1.2;
constexpr double orsadaElapseTarget = 1.5;
constexpr double eventTarget = 1.5;
// Below this a ratio is a fault of the floor.
constexpr double floorFaultBelow = 0.9;

double elapseTarget(Family family) { return family == Family::Vantel ? vantelElapseTarget : orsadaElapseTarget; }

// One measured call: the routine of a plug-in and its floor, with the same arguments.
struct Case {
    std::string name;   // "Ats/Elapse/pattern", "orsadagov/SetBeaconData"
    std::string floor;  // "floor/Elapse/vantel", "floor/beacon"
    double target = 0.0;
    std::shared_ptr<atshost::PluginLibrary> library;
    const atsbench::FrameState* state = nullptr;  // the state the call is measured in
    atshost::Call call;
    Family family = Family::Orsada;
};

// Runs `count` calls of the entry point of `call` in `api` and returns nanoseconds per call. A plug-in and its
// floor go through the same instance of the same loop, with the arguments the call holds.
//
// The arguments are read from one record at a fixed place, the same for every case, as a host keeps its records:
// read from wherever the case lies in memory, their loads could happen to share the low address bits of the stack
// slot that every call writes, which the processor takes for a dependence and makes the call wait, by a different
// amount for each case. (A copy on this routine's stack would not do: the compiler builds it field by field and
// reads it back whole, and the wide loads wait for the narrow stores.)
double batchNs(const atshost::PluginApi& api, const atshost::Call& caseCall, long count) {
    alignas(64) static atshost::Call call;
    call = caseCall;
    atsbench::HostArrays& arrays = atsbench::hostArrays();
    double ns = 0.0;
    atshost::withRoutine(api, call.entry, [&](const char*, auto fn) {
        const auto started = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) {
            atshost::callWith(fn, call, arrays.panel, arrays.sound,
                              [](auto routine, auto... arguments) { return routine(arguments...); });
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - started;
        ns = took.count() / static_cast<double>(count);
    });
    return ns;
}

struct Options {
    std::string filter;
    std::string pluginDir;  // another build's plug-ins, to compare a change with what came before
    int passes = 30;
    int rounds = 100;
    bool list = false;
};

// What the passes found for one call.
struct Measured {
    long count = 0;                  // calls per batch
    double ns = 0.0;                 // fastest batch of the call, per call
    double floorNs = 0.0;            // fastest batch of its floor
    double lowest = 0.0;             // smallest and largest ratio of a single pass
    double highest = 0.0;
    double ratio() const { return ns / floorNs; }
    double spread() const { return highest - lowest; }
};

// Batches of about this length: long enough that reading the clock costs nothing, short enough that most batches
// run between two interruptions of a busy machine.
constexpr double batchTargetNs = 20000.0;

// One pass over one call: the plug-in's state entered afresh (the other calls of the pass have moved it on), then
// `rounds` rounds of a batch of the call and a batch of its floor, each side first in every other round.
void measurePass(const Case& c, const atsbench::FloorLibrary& floors, int rounds, Measured& m) {
    const atshost::PluginApi& api = c.library->api();
    const atshost::PluginApi& floorApi = floors.api(c.family, c.state->squareRoot);
    c.state->enter(api);
    if (c.call.entry != atshost::Entry::Elapse) {
        atsbench::HostArrays& arrays = atsbench::hostArrays();
        api.Elapse(c.state->vehicle, arrays.panel, arrays.sound);
    }
    if (m.count == 0) {
        const double estimate = std::max(0.1, std::min(batchNs(api, c.call, 1000), batchNs(floorApi, c.call, 1000)));
        m.count = std::clamp(static_cast<long>(batchTargetNs / estimate), 1000L, 1000000L);
    }
    double plugin = batchNs(api, c.call, m.count);
    double floor = batchNs(floorApi, c.call, m.count);
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            plugin = std::min(plugin, batchNs(api, c.call, m.count));
            floor = std::min(floor, batchNs(floorApi, c.call, m.count));
        } else {
            floor = std::min(floor, batchNs(floorApi, c.call, m.count));
            plugin = std::min(plugin, batchNs(api, c.call, m.count));
        }
    }
    const double ratio = plugin / floor;
    const bool first = m.ns == 0.0;
    m.lowest = first ? ratio : std::min(m.lowest, ratio);
    m.highest = first ? ratio : std::max(m.highest, ratio);
    m.ns = first ? plugin : std::min(m.ns, plugin);
    m.floorNs = first ? floor : std::min(m.floorNs, floor);
}

std::vector<Case> allCases(const std::vector<std::shared_ptr<atshost::PluginLibrary>>& libraries,
                           const std::vector<atsbench::BuiltPlugin>& plugins) {
    std::vector<Case> cases;
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        const atsbench::BuiltPlugin& plugin = plugins[i];
        for (const atsbench::FrameState& state : atsbench::frameStates(plugin.family)) {
            Case c{.name = fmt::format("{}/Elapse/{}", plugin.name, state.name),
                   .floor = fmt::format("floor/{}", atsbench::elapseFloor(plugin.family, state.squareRoot).name),
                   .target = elapseTarget(plugin.family),
                   .library = libraries[i],
                   .state = &state,
                   .call = {.entry = atshost::Entry::Elapse, .state = state.vehicle},
                   .family = plugin.family};
            cases.push_back(c);
        }
    }
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        const atsbench::BuiltPlugin& plugin = plugins[i];
        for (const atshost::Call& call : atsbench::eventCalls(plugin.family)) {
            Case c{.name = fmt::format("{}/{}", plugin.name, atshost::entryName(call.entry)),
                   .floor = fmt::format("floor/{}", atsbench::floorRoutine(plugin.family, call.entry).name),
                   .target = eventTarget,
                   .library = libraries[i],
                   .state = &atsbench::eventState(plugin.family),
                   .call = call,
                   .family = plugin.family};
            cases.push_back(c);
        }
    }
    return cases;
}

std::string firstLineOf(const char* path, std::string_view key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (key.empty()) return line;
        if (line.starts_with(key)) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "?";
}

std::string loadAverage() {
    const std::string line = firstLineOf("/proc/loadavg", "");
    return line.substr(0, line.find(' '));
}

// The most passes and rounds taken: more would run for days, which is a mistyped count rather than a wish.
constexpr int mostPasses = 1000;
constexpr int mostRounds = 100000;

// A whole number from 1 to `most`; a count of 0 would measure nothing and print figures of no call.
bool parseCount(std::string_view text, int most, int& out) {
    int value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || value < 1 || value > most) return false;
    out = value;
    return true;
}

int usage() {
    fmt::print(stderr, "usage: ats_bench [--filter TEXT] [--passes N] [--rounds N] [--plugins DIR]\n"
                       "       ats_bench --list\n");
    return 2;
}

int badCount(std::string_view option, std::string_view text, int most) {
    fmt::print(stderr, "ats_bench: {} wants a whole number from 1 to {}, not '{}'\n", option, most, text);
    return 2;
}

constexpr std::string_view rowFormat = "{:<28} {:>8} {:>9} {:>7} {:>7} {:>8}  {}\n";

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--list") options.list = true;
        else if (arg == "--filter" && hasValue) options.filter = argv[++i];
        else if (arg == "--plugins" && hasValue) options.pluginDir = argv[++i];
        else if (arg == "--passes" && hasValue) {
            if (!parseCount(argv[++i], mostPasses, options.passes)) return badCount(arg, argv[i], mostPasses);
        } else if (arg == "--rounds" && hasValue) {
            if (!parseCount(argv[++i], mostRounds, options.rounds)) return badCount(arg, argv[i], mostRounds);
        } else return usage();
    }

    // A plug-in or floor that does not load, or lacks a routine that a call needs, ends the run with its one line
    // before anything is measured.
    std::unique_ptr<atsbench::FloorLibrary> floors;
    std::vector<atsbench::BuiltPlugin> plugins = atsbench::builtPlugins();
    if (!options.pluginDir.empty()) {
        for (auto& plugin : plugins) plugin.path = options.pluginDir + "/" + plugin.name + ".so";
    }
    std::vector<std::shared_ptr<atshost::PluginLibrary>> libraries;
    try {
        floors = std::make_unique<atsbench::FloorLibrary>();
        for (const auto& plugin : plugins) libraries.push_back(std::make_shared<atshost::PluginLibrary>(plugin.path));
    } catch (const std::exception& e) {
        fmt::print(stderr, "ats_bench: {}\n", e.what());
        return 2;
    }
    std::vector<Case> cases = allCases(libraries, plugins);
    std::erase_if(cases, [&](const Case& c) { return c.name.find(options.filter) == std::string::npos; });
    if (cases.empty()) {
        fmt::print(stderr, "ats_bench: --filter '{}' matches no call (ats_bench --list names them)\n", options.filter);
        return 2;
    }
    for (const Case& c : cases) {
        bool bound = true;
        atshost::withRoutine(c.library->api(), c.call.entry, [&](const char*, auto fn) { bound = fn != nullptr; });
        if (!bound) {
            fmt::print(stderr, "ats_bench: {}: no entry point {}, which {} needs\n", c.library->path(),
                       atshost::entryName(c.call.entry), c.name);
            return 2;
        }
    }

    if (options.list) {
        for (const Case& c : cases) fmt::print("{} {} {:.1f}\n", c.name, c.floor, c.target);
        return 0;
    }

    fmt::print("ats_bench: every entry point against its floor, the two measured in turns in one process\n");
    fmt::print("  ratio: fastest batch of the call over fastest batch of its floor, over {} passes of {} rounds\n",
               options.passes, options.rounds);
    fmt::print("  spread: largest minus smallest ratio of the single passes (the noise)\n");
    // A run of some of the calls says so, and bench/write_tables.sh writes no table from it.
    if (!options.filter.empty()) fmt::print("  calls: only those whose name contains '{}'\n", options.filter);
    fmt::print("machine: {}, {} processors, load average {} at the start\n\n",
               firstLineOf("/proc/cpuinfo", "model name"), sysconf(_SC_NPROCESSORS_ONLN), loadAverage());
    fmt::print(rowFormat, "call", "ns", "floor ns", "ratio", "spread", "target", "result");

    // The passes go over every call in turn, so that a spell of load on the machine falls into one pass of many
    // calls rather than into every pass of one. A first short pass, not counted, brings the processor up to speed.
    std::vector<Measured> measured(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Measured warmUp;
        measurePass(cases[i], *floors, 5, warmUp);
        measured[i].count = warmUp.count;
    }
    for (int pass = 0; pass < options.passes; ++pass) {
        for (std::size_t i = 0; i < cases.size(); ++i) measurePass(cases[i], *floors, options.rounds, measured[i]);
    }

    int met = 0;
    int missed = 0;
    int floorFaults = 0;
    std::string previousGroup;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Measured& m = measured[i];
        // A blank line between the plug-ins' frames and between their event calls.
        const bool frame = c.call.entry == atshost::Entry::Elapse;
        const std::string group = c.name.substr(0, c.name.find('/')) + (frame ? "/Elapse" : "");
        if (!previousGroup.empty() && group != previousGroup) fmt::print("\n");
        previousGroup = group;

        std::string result = "met";
        if (m.ratio() < floorFaultBelow) {
            result = fmt::format("FLOOR FAULT: below {:.1f}, {} does more than it must", floorFaultBelow, c.floor);
            ++floorFaults;
        } else if (m.ratio() > c.target) {
            result = "MISSED";
            ++missed;
        } else {
            ++met;
        }
        const std::string ratio = m.ratio() < floorFaultBelow ? std::string("-") : fmt::format("{:.2f}", m.ratio());
        fmt::print(rowFormat, c.name, fmt::format("{:.2f}", m.ns), fmt::format("{:.2f}", m.floorNs), ratio,
                   fmt::format("{:.2f}", m.spread()), fmt::format("<= {:.1f}", c.target), result);
    }
    fmt::print("\nload average {} at the end\n", loadAverage());
    fmt::print("ats_bench: {} calls: {} met, {} missed, {} floor faults\n", cases.size(), met, missed, floorFaults);
    return missed == 0 && floorFaults == 0 ? 0 : 1;
}

// A small host of the project's own that calls the recorder as a simulator does: loads it once by its full path,
// binds the plain names, and calls it from one thread. It prints one line, "frames N", with the frames it made.
//
//   recorder_host RECORDER restarts        handles, doors and a key before the first Initialize, a run, a restart
//                                          without a reload (a second Initialize and no new DoorClose), Dispose
//   recorder_host RECORDER killed SEED     the same start, then frames at 60 a second of wall clock until a frame
//                                          chosen from SEED between the 6th and the 7th second, where it kills its
//                                          own process as the system kills it: no Dispose, no unload, no exit code;
//                                          it prints the frames of the last second of wall clock first
//   recorder_host RECORDER unloaded        the same start and a run, then it unloads the recorder without Dispose
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <time.h>
#endif

#include "host/plugin/plugin_library.hpp"

namespace {

int made = 0;
std::int32_t panel[256];
std::int32_t sound[256];

// Frame n of a train that pulls away and runs on, the clock at 60 frames a second.
void frame(const atshost::PluginApi& api, int n) {
    ATS_VEHICLESTATE state{};
    state.time = static_cast<std::int32_t>(std::int64_t{n} * 1000 / 60);
    state.speed = static_cast<float>(n % 1200) / 15.0f;
    state.location = n * 0.35;
    for (auto& s : panel) s = 0x5a5a5a5a;
    for (auto& s : sound) s = 0x5a5a5a5a;
    api.Elapse(state, panel, sound);
    made += 1;
}

void start(const atshost::PluginApi& api) {
    api.Load();
    api.GetPluginVersion();
    api.SetVehicleSpec({.brakeNotches = 8, .hostValue1 = 0, .hostValue2 = 0, .hostValue3 = 0, .cars = 6});
    // Before the first run: the handles' positions, the doors and a key.
    api.SetBrake(9);
    api.SetReverser(1);
    api.DoorClose();
    api.KeyDown(0);
    api.Initialize(0);
}

void report() {
    std::printf("frames %d\n", made);
    std::fflush(stdout);
}

// Waits until `when` on the steady clock (the cross builds' thread model has no std::this_thread).
void sleepUntil(std::chrono::steady_clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
#ifdef _WIN32
    Sleep(static_cast<DWORD>(left.count()));
#else
    timespec pause{static_cast<time_t>(left.count() / 1000), static_cast<long>(left.count() % 1000) * 1000000};
    nanosleep(&pause, nullptr);
#endif
}

[[noreturn]] void killSelf() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 137);
#else
    raise(SIGKILL);
#endif
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: recorder_host RECORDER restarts|killed SEED|unloaded\n");
        return 2;
    }
    const std::string mode = argv[2];
    auto* recorder = new atshost::PluginLibrary(argv[1]);
    const atshost::PluginApi& api = recorder->api();
    start(api);
    if (mode == "restarts" || mode == "unloaded") {
        int n = 0;
        for (; n < 600; ++n) {
            if (n == 30) api.SetBrake(0);
            if (n == 40) api.SetPower(3);
            if (n == 400) api.KeyDown(4);
            if (n == 402) api.KeyUp(4);
            frame(api, n);
        }
        if (mode == "unloaded") {
            report();
            delete recorder;  // without Dispose
            return 0;
        }
        // A restart, as a jump to a station: no reload, no new DoorClose; the plug-in keeps its doors and keys.
        api.Initialize(1);
        api.SetPower(2);
        for (int k = 0; k < 500; ++k) frame(api, n + k);
        api.Initialize(0);  // a run without a frame
        api.KeyDown(1);
        api.Initialize(1);
        for (int k = 0; k < 100; ++k) frame(api, n + 500 + k);
        api.Dispose();
        report();
        delete recorder;
        return 0;
    }
    if (mode == "killed" && argc == 4) {
        std::mt19937 random(static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
        const int last = 360 + static_cast<int>(random() % 60);
        api.SetBrake(0);
        api.SetPower(4);
        const auto begin = std::chrono::steady_clock::now();
        std::vector<std::chrono::steady_clock::time_point> when;
        when.reserve(static_cast<std::size_t>(last));
        for (int n = 0; n < last; ++n) {
            sleepUntil(begin + std::chrono::microseconds(std::int64_t{n} * 1000000 / 60));
            frame(api, n);
            when.push_back(std::chrono::steady_clock::now());
        }
        // The frames of the last second of wall clock before the kill: 60, unless the machine held the host back.
        const auto now = std::chrono::steady_clock::now();
        const auto recent = std::count_if(when.begin(), when.end(), [&](auto t) { return now - t <= std::chrono::seconds(1); });
        std::printf("last second %d\n", static_cast<int>(recent));
        report();
        killSelf();
    }
    std::fprintf(stderr, "recorder_host: unknown mode %s\n", mode.c_str());
    return 2;
}

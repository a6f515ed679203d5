// atshost cab PLUGIN [DRIVE] [--port N] [--lock FILE.script]: a cab in the browser. The plug-in runs on a thread of
// its own in real time, the page on 127.0.0.1 drives it, and the session becomes a locked call script when the cab
// ends (the page's stop button, Ctrl-C, or the end of the line).
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "host/input/bundled_files.hpp"
#include "host/cab/cab_guard.hpp"
#include "host/cab/cab_json.hpp"
#include "host/cab/cab_runner.hpp"
#include "host/cab/cab_server.hpp"
#include "host/cab/cab_sim.hpp"
#include "host/commands/cab_stop.hpp"
#include "host/commands/command_inputs.hpp"
#include "host/commands/commands.hpp"
#include "host/input/unicode_path.hpp"
#include "host/output/output_file.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/run/script_lock.hpp"

namespace atshost {
namespace {

namespace fs = std::filesystem;

constexpr const char* endlessLine = "an endless straight line";

// The drive file given, or an endless straight line without beacons or stations, with the train, frame step and
// start of the plug-in's bundled drive (examples/) where there is one, else the default train.
Drive cabDrive(const CabOptions& options) {
    if (options.drive) return readDriveFor(*options.drive, options.plugin, options.anyPlugin, std::nullopt);
    Drive drive;
    const std::string plugin = utf8Of(pathOf(options.plugin).stem());
    for (const BundledFile& bundled : bundledDrives()) {
        const Drive example = parseDrive(splitInput(bundled.name, bundled.text));
        if (!sameNameIgnoringCase(example.plugin, plugin)) continue;
        drive.train = example.train;
        drive.step = example.step;
        drive.startMode = example.startMode;
        drive.doorsClosedAtStart = example.doorsClosedAtStart;
        break;
    }
    drive.path = endlessLine;
    drive.length = std::numeric_limits<double>::infinity();
    return drive;
}

// What the simulation thread came to.
struct SimOutcome {
    std::optional<std::string> error;  // a plug-in that could not be loaded or broke a call
    std::optional<std::string> ended;  // the end of the line
    std::int64_t frames = 0;
};

}  // namespace

int cabCommand(const CabOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        checkPluginArgument(options.plugin, "cab", options.drive, "[DRIVE]");
        const Drive drive = cabDrive(options);
        const std::optional<Profile> profile = chooseProfile(options.profile, options.plugin, options.anyPlugin);
        printWarnings(err, profile);
        // A beacon of the line whose limit is no number is refused before the cab serves, as a drive refuses it.
        if (profile) checkBeaconLimits(drive, *profile);
        RunFiles files;
        if (options.drive) files.input(*options.drive, "the drive");
        files.input(options.plugin, "the plug-in");
        if (profile && !profile->builtIn) files.input(profile->path, "the profile");
        OutputFile* lockFile = options.lock ? &files.output(*options.lock, "--lock") : nullptr;
        CabServer server(static_cast<std::uint16_t>(options.port));
        CabGuard guard(randomToken(), server.port());
        const DrivePlaces places(drive);
        const std::string pluginName = utf8Of(pathOf(options.plugin).stem());
        const CabInfo info{pluginName, drive.path, options.lock.value_or(""), &drive, profile ? &*profile : nullptr};
        const std::string infoJson = cabInfoJson(info);

        // The simulation thread owns the plug-in: it loads it, makes every call, and disposes of it.
        CabRunner runner;
        SimOutcome outcome;
        std::promise<bool> loaded;
        std::thread sim([&] {
            bool started = false;
            try {
                PluginSession plugin(options.plugin);
                std::optional<ScriptLock> lock;
                if (lockFile != nullptr) {
                    lock.emplace(*lockFile, places.places);
                    lock->writer().begin(pluginName, fmt::format("Driven by hand in atshost cab on {}.", drive.path));
                    plugin.observe(&*lock);
                }
                CabSim cab(drive, profile ? &*profile : nullptr, plugin);
                cab.start();
                started = true;
                loaded.set_value(true);
                runner.run(cab);
                plugin.observe(nullptr);
                plugin.dispose();
                if (lock) lock->writer().finish();
                outcome.ended = cab.ended();
                outcome.frames = cab.latest().frame;
            } catch (const LoadError& e) {
                outcome.error = e.what();
            } catch (const InputError& e) {
                outcome.error = e.what();
            }
            if (!started) loaded.set_value(false);
        });
        if (!loaded.get_future().get()) {
            sim.join();
            throw LoadError(*outcome.error);
        }

        {
            const CabStopRequests stopRequests;
            fmt::print(out, "{}\n", guard.address());
            fmt::print(out, "Open the address in a browser. Ctrl-C ends the cab{}.\n",
                       options.lock ? fmt::format(" and writes the script to {}", *options.lock) : std::string());
            std::fflush(out);
            server.start(guard, runner, drive, profile ? &*profile : nullptr, infoJson);
            while (!CabStopRequests::stopRequested() && !runner.finished()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            runner.stop("stopped by Ctrl-C or SIGTERM");
            sim.join();
            // The page is told how the cab ended before the server closes: it polls ten times a second, so it has
            // a second to read the view that says so; a cab without a page, or stopped from its page, waits for none.
            const auto told = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (guard.claimed() && !runner.endTold() && std::chrono::steady_clock::now() < told) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            server.stop();
        }
        if (outcome.error) throw LoadError(*outcome.error);
        files.commit();
        const std::string how = outcome.ended ? *outcome.ended
                                : CabStopRequests::stopRequested() ? std::string("Ctrl-C or SIGTERM")
                                                                    : std::string("the page's stop button");
        const char* const plural = outcome.frames == 1 ? "" : "s";
        fmt::print(out, "cab ended by {}; {} frame{}\n", how, outcome.frames, plural);
        if (options.lock) fmt::print(out, "{} frame{} locked into {}\n", outcome.frames, plural, *options.lock);
        return 0;
    });
}

}  // namespace atshost

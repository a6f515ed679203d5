// atshost lock PLUGIN DRIVE -o FILE.script [--step SECONDS] [--any-plugin]: runs the drive and writes every call the
// host made, with what the plug-in answered, as a call script that `atshost run` replays with every answer checked.
#include <algorithm>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "host/command_errors.hpp"
#include "host/commands.hpp"
#include "host/drive.hpp"
#include "host/drive_sim.hpp"
#include "host/output_file.hpp"
#include "host/plugin_session.hpp"
#include "host/script_writer.hpp"

namespace atshost {
namespace {

// The session's calls and frames, written down as they come.
class ScriptLock final : public CallObserver {
public:
    ScriptLock(OutputFile& out, std::span<const Place> places) : writer_(buffer_, write, &out) {
        writer_.setPlaces(places);
    }

    ScriptWriter& writer() noexcept { return writer_; }
    void call(const Call& call) override { writer_.call(call); }
    void frame(const PluginSession& session) override {
        writer_.frame(session.state(), session.handles(), untouchedSlots(), {session.panel(), session.sound()});
    }

private:
    // OutputFile keeps a failed write to report it when the run's files are committed.
    static bool write(void* out, std::string_view text) noexcept {
        static_cast<OutputFile*>(out)->write(text);
        return true;
    }

    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    ScriptWriter writer_;
};

// The stations and beacons of the drive by location, as the script's comments name them.
struct DrivePlaces {
    std::vector<std::string> names;
    std::vector<Place> places;

    explicit DrivePlaces(const Drive& drive) {
        for (const LineStation& s : drive.stations) {
            names.push_back(s.name.empty() ? "station" : "station " + s.name);
        }
        for (const LineBeacon& b : drive.beacons) {
            names.push_back(fmt::format("beacon type={} signal={} value={}", b.data.type, b.data.signal, b.data.value));
        }
        std::size_t i = 0;
        for (const LineStation& s : drive.stations) places.push_back({s.at, names[i++]});
        for (const LineBeacon& b : drive.beacons) places.push_back({b.at, names[i++]});
        std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.at < b.at; });
    }
};

}  // namespace

int lockCommand(const LockOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        Drive drive = readDriveFor(options.drive, options.plugin, options.anyPlugin, options.step);
        RunFiles files;
        files.input(options.drive, "the drive");
        files.input(options.plugin, "the plug-in");
        OutputFile& file = files.output(options.output, "-o");

        const DrivePlaces places(drive);
        ScriptLock lock(file, places.places);
        lock.writer().begin(std::filesystem::path(options.plugin).stem().string(),
                            fmt::format("Locked by atshost lock from the drive {}.", drive.path));
        PluginSession plugin(options.plugin);
        plugin.observe(&lock);
        const DriveSummary summary = runDrive(drive, plugin, nullptr, nullptr);
        plugin.observe(nullptr);
        plugin.dispose();
        lock.writer().finish();
        files.commit();

        fmt::print(out, "{}", formatSummary(summary));
        fmt::print(out, "{}: {} frames locked into {}\n", drive.path, lock.writer().frames(), options.output);
        return 0;
    });
}

}  // namespace atshost

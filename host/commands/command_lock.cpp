// atshost lock PLUGIN DRIVE -o FILE.script [--step SECONDS] [--any-plugin]: runs the drive and writes every call the
// host made, with what the plug-in answered, as a call script that `atshost run` replays with every answer checked.
#include <filesystem>

#include <fmt/format.h>

#include "host/commands/command_inputs.hpp"
#include "host/commands/command_options.hpp"
#include "host/commands/commands.hpp"
#include "host/input/unicode_path.hpp"
#include "host/drive/drive.hpp"
#include "host/run/drive_sim.hpp"
#include "host/output/output_file.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/run/script_lock.hpp"

namespace atshost {

void lockOptions(CLI::App& command, LockOptions& lock) {
    pluginArgument(command, lock.plugin);
    command.add_option("drive", lock.drive, "Drive file")->required();
    command.add_option("-o", lock.output, "The call script to write")->required();
    stepOption(command, lock.step);
    anyPluginFlag(command, lock.anyPlugin, "Run a drive");
}

int lockCommand(const LockOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        checkPluginArgument(options.plugin, "lock", options.drive, "DRIVE -o SCRIPT");
        Drive drive = readDriveFor(options.drive, options.plugin, options.anyPlugin, options.step);
        RunFiles files;
        files.input(options.drive, "the drive");
        files.input(options.plugin, "the plug-in");
        OutputFile& file = files.output(options.output, "-o");

        const DrivePlaces places(drive);
        ScriptLock lock(file, places.places);
        lock.writer().begin(utf8Of(pathOf(options.plugin).stem()),
                            fmt::format("Locked by atshost lock from the drive {}.", drive.path));
        PluginSession plugin(options.plugin);
        plugin.observe(&lock);
        const DriveSummary summary = runDrive(drive, plugin, nullptr, nullptr);
        plugin.observe(nullptr);
        plugin.dispose();
        lock.writer().finish();
        files.commit();

        fmt::print(out, "{}", formatSummary(summary));
        fmt::print(out, "{}: {} frame{} locked into {}\n", drive.path, lock.writer().frames(),
                   lock.writer().frames() == 1 ? "" : "s", options.output);
        return 0;
    });
}

}  // namespace atshost

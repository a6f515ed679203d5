// atshost cab's arguments and options, the same in every build (the Windows one refuses the cab once they are read).
#include "host/commands/command_options.hpp"
#include "host/commands/commands.hpp"

namespace atshost {

void cabOptions(CLI::App& command, CabOptions& cab) {
    pluginArgument(command, cab.plugin);
    optionalValue(command, "drive", cab.drive, "Drive file: the line, the train, beacons and stations");
    command.add_option("--port", cab.port, "Port on 127.0.0.1 (default 0: a free one)")->check(CLI::Range(0, 65535));
    optionalValue(command, "--lock", cab.lock, "Write the session as a locked call script when the cab ends");
    profileOption(command, cab.profile, "slots, keys and beacons");
    anyPluginFlag(command, cab.anyPlugin, "Use a drive");
}

}  // namespace atshost

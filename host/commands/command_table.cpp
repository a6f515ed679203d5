// The table of atshost's commands: a new command is one row here and its own file (command_NAME.cpp).
#include "host/commands/commands.hpp"

namespace atshost {
namespace {

// The command functions take their output streams; the table hands them a CommandIo.
template <class Options, int (*function)(const Options&, std::FILE*, std::FILE*)>
int withIo(const Options& options, const CommandIo& io) {
    return function(options, io.out, io.err);
}
int demoWithIo(const DemoOptions& options, const CommandIo& io) {
    return demoCommand(options, io.argv0, io.out, io.err);
}

}  // namespace

std::span<const CommandRow> commandTable() {
    static const CommandRow table[] = {
        commandRow("run", "Replay a call script against a plug-in and check its expect lines", runOptions,
                   withIo<RunOptions, runCommand>),
        commandRow("drive", "Drive a train along a line with a plug-in on board", driveOptions,
                   withIo<DriveOptions, driveCommand>),
        commandRow("lock", "Drive a train and write every call and answer as a call script", lockOptions,
                   withIo<LockOptions, lockCommand>),
        commandRow("cab", "Drive a plug-in by hand from a page in the browser (Linux build)", cabOptions,
                   withIo<CabOptions, cabCommand>),
        commandRow("diff", "Compare two traces: the first frame that differs, column by column", diffOptions,
                   withIo<DiffOptions, diffCommand>),
        commandRow("demo", "Run the bundled drives, one per plug-in, into an output folder", demoOptions, demoWithIo),
        commandRow("test", "Run scripts and drives, each against the plug-in it names, on every core", testOptions,
                   withIo<TestOptions, testCommand>),
    };
    return table;
}

}  // namespace atshost

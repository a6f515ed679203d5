// How a command of atshost ends on bad input, and the inputs every command reads and checks before it runs: the
// plug-in header of a file, the step option, the drive file, the profile.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "host/drive/drive.hpp"
#include "host/script/call_script.hpp"
#include "host/plugin/plugin_library.hpp"
#include "host/profile/profile.hpp"
#include "host/input/text_input.hpp"

namespace atshost {

// Runs the body of a command and returns its exit code. Bad input (InputError) and a plug-in that cannot be used
// (LoadError) end the command with their one line on `err` and exit code 2.
template <class Body>
int exitCodeOf(std::FILE* err, Body&& body) {
    try {
        return body();
    } catch (const InputError& e) {
        fmt::print(err, "{}\n", e.what());
    } catch (const LoadError& e) {
        fmt::print(err, "{}\n", e.what());
    }
    return 2;
}

// The plug-in argument, checked before any other input is read, so that a missing or wrong plug-in is what the
// one line names: no such file, a folder, or a file that is no library, each with how the command is typed. When
// `other` (the command's script or drive) is a library and the plug-in is not, the two were given the wrong way
// round, and the line says what to type instead. `command` is the command's name and `otherName` its second
// argument's (SCRIPT, DRIVE). Throws InputError or LoadError.
void checkPluginArgument(const std::string& plugin, const char* command, const std::optional<std::string>& other,
                         const char* otherName);

// The call script of `run` and the drive of `drive`, `lock` and `cab`, read; a file of the other kind, which the
// reader refuses, is named as such with the command that takes it. Throws InputError.
CallScript readScriptFor(const std::string& path, const std::string& plugin);
Drive readDrive(const std::string& path, const std::string& plugin);

// A file's `plugin NAME` header against the plug-in given: NAME must be the plug-in's file name without its
// extension (letter case aside, as on Windows), unless `anyPlugin`. Throws InputError "file:line: ...".
void checkPluginHeader(const std::string& file, int line, std::string_view header, const std::string& plugin,
                       bool anyPlugin);

// `--step SECONDS` in place of the drive's own step, when given. Throws InputError when it is no frame step.
void applyStepOption(Drive& drive, const std::optional<double>& step);

// The drive file of a `drive` or `lock` command, read and checked against the plug-in given (its `plugin` header)
// and the `--step` option. Throws InputError.
Drive readDriveFor(const std::string& path, const std::string& plugin, bool anyPlugin,
                   const std::optional<double>& step);
// The profile a run names its outputs with: the file given with --profile (which must describe the plug-in given,
// as its `plugin` names it, unless `anyPlugin`), else the built-in one of the plug-in's name, else none. Throws
// InputError.
// Adds a warning to `profile` for each lamp on a panel slot that the plug-in never writes, as far as `known` (the
// built-in profile of the plug-in it describes, when there is one) tells: a slot it does not name or has unused.
void warnUnwrittenLamps(Profile& profile, const Profile* known);
// The profile's warnings, one line each on `err`.
void printWarnings(std::FILE* err, const std::optional<Profile>& profile);

std::optional<Profile> chooseProfile(const std::optional<std::string>& file, const std::string& plugin,
                                     bool anyPlugin);

}  // namespace atshost

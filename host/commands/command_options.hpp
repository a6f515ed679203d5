// The arguments and options that several commands share, declared on a command's CLI11 app: the plug-in as the
// first argument, --profile, --any-plugin, --step, and an option that may be given once.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace atshost {

// A value option that may be given once; an empty value is kept, so that `--trace ''` is refused rather than
// read as no trace.
template <class T>
CLI::Option* optionalValue(CLI::App& command, const char* name, std::optional<T>& value, const std::string& help) {
    return command.add_option_function<T>(name, [&value](const T& v) { value = v; }, help);
}

// The plug-in library, the first argument of every command that loads one.
void pluginArgument(CLI::App& command, std::string& plugin);
// --profile FILE, the profile naming `names`.
void profileOption(CLI::App& command, std::optional<std::string>& profile, const char* names);
// --any-plugin: `use` (a script, a drive) whose plugin header names another plug-in.
void anyPluginFlag(CLI::App& command, bool& anyPlugin, const char* use);
// --step SECONDS in the forms of a drive's `step` line: a decimal (0.016) or a/b (1/60), each part of a/b a number
// greater than 0. Its range is checked where it replaces the drive's step.
CLI::Option* stepOption(CLI::App& command, std::optional<double>& step);

}  // namespace atshost

#include "host/commands/command_options.hpp"

#include <fmt/format.h>

#include "host/input/text_input.hpp"

namespace atshost {

void pluginArgument(CLI::App& command, std::string& plugin) {
    command.add_option("plugin", plugin, "Plug-in library (.so or .dll)")->required();
}

void profileOption(CLI::App& command, std::optional<std::string>& profile, const char* names) {
    optionalValue(command, "--profile", profile,
                  fmt::format("Plug-in profile (TOML) naming {} (default: the built-in one)", names));
}

void anyPluginFlag(CLI::App& command, bool& anyPlugin, const char* use) {
    command.add_flag("--any-plugin", anyPlugin, fmt::format("{} whose plugin header names another plug-in", use));
}

CLI::Option* stepOption(CLI::App& command, std::optional<double>& step) {
    const auto convert = [&step](const std::string& text) {
        try {
            step = parseDecimalOrRatio(text, "the frame step");
        } catch (const ParseFailure& failure) {
            throw CLI::ValidationError("--step", failure.what());
        }
    };
    return command.add_option_function<std::string>("--step", convert,
                                                    "Frame step in seconds, a decimal or a/b (overrides the drive's)");
}

}  // namespace atshost

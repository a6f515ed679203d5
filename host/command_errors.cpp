#include "host/command_errors.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/commands.hpp"
#include "interface/version.hpp"

namespace atshost {

std::string versionText() {
    return fmt::format("atshost {} (plug-in interface version {:#x}, {})", ATSHOST_VERSION, ats::PluginVersion,
                       sizeof(void*) == 8 ? "64-bit" : "32-bit");
}

void checkPluginHeader(const std::string& file, int line, std::string_view header, const std::string& plugin,
                       bool anyPlugin) {
    if (header.empty() || anyPlugin) return;
    const std::string loaded = std::filesystem::path(plugin).stem().string();
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    const bool same = std::equal(header.begin(), header.end(), loaded.begin(), loaded.end(),
                                 [&](char a, char b) { return lower(static_cast<unsigned char>(a)) ==
                                                              lower(static_cast<unsigned char>(b)); });
    if (!same) {
        throw InputError(fmt::format("{}:{}: written for the plug-in {}, not {} (--any-plugin runs it anyway)", file,
                                     line, clip(header), clip(loaded)));
    }
}

void applyStepOption(Drive& drive, const std::optional<double>& step) {
    if (!step) return;
    try {
        drive.step = checkedStep(*step, "--step: the frame step");
    } catch (const ParseFailure& failure) {
        // The option has no file line to point at, so the text goes on alone, as the type
        // exitCodeOf catches.
        throw InputError(failure.what());
    }
}

}  // namespace atshost

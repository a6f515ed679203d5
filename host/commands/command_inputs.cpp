#include "host/commands/command_inputs.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/commands/commands.hpp"
#include "host/input/unicode_path.hpp"
#include "host/plugin/library_file.hpp"
#include "interface/version.hpp"

namespace atshost {
std::string versionText() {
    return fmt::format("atshost {} (plug-in interface version {:#x}, {})", ATSHOST_VERSION, ats::PluginVersion,
                       sizeof(void*) == 8 ? "64-bit" : "32-bit");
}

void checkPluginHeader(const std::string& file, int line, std::string_view header, const std::string& plugin,
                       bool anyPlugin) {
    // A plug-in that is not there is that, whatever the file says it was written for.
    checkLibraryExists(plugin);
    if (header.empty() || anyPlugin) return;
    const std::string loaded = utf8Of(pathOf(plugin).stem());
    if (!sameNameIgnoringCase(header, loaded)) {
        throw InputError(fmt::format("{}:{}: written for the plug-in {}, not {} (--any-plugin runs it anyway)", file,
                                     line, clip(header), clip(loaded)));
    }
}

void applyStepOption(Drive& drive, const std::optional<double>& step) {
    if (!step) return;
    try {
        drive.step = checkedStep(*step, "--step: the frame step");
    } catch (const ParseFailure& failure) {
        throw InputError(failure.what());
    }
}

Drive readDriveFor(const std::string& path, const std::string& plugin, bool anyPlugin,
                   const std::optional<double>& step) {
    Drive drive = parseDrive(readInputFile(path));
    checkPluginHeader(drive.path, drive.pluginLine, drive.plugin, plugin, anyPlugin);
    applyStepOption(drive, step);
    return drive;
}

std::optional<Profile> chooseProfile(const std::optional<std::string>& file, const std::string& plugin,
                                     bool anyPlugin) {
    const std::string loaded = utf8Of(pathOf(plugin).stem());
    if (!file) {
        const Profile* bundled = bundledProfile(loaded);
        if (bundled == nullptr) return std::nullopt;
        return *bundled;
    }
    Profile profile = readProfile(*file);
    if (!anyPlugin && !sameNameIgnoringCase(profile.plugin, loaded)) {
        throw InputError(fmt::format("{}: the profile of the plug-in {}, not {} (--any-plugin uses it anyway)", *file,
                                     clip(profile.plugin), clip(loaded)));
    }
    return profile;
}

}  // namespace atshost

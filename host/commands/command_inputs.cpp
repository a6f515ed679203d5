#include "host/commands/command_inputs.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "host/commands/commands.hpp"
#include "host/input/unicode_path.hpp"
#include "host/plugin/library_file.hpp"
#include "interface/version.hpp"

namespace atshost {
std::string versionText() {
    return fmt::format("atshost {} (plug-in interface version {:#x}, {})", ATSHOST_VERSION, ats::PluginVersion,
                       sizeof(void*) == 8 ? "64-bit" : "32-bit");
}

namespace {

namespace fs = std::filesystem;

// Whether a file begins as a library does (ELF or MZ); its full check is checkLibraryFile's.
bool looksLikeLibrary(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(pathOf(path), error)) return false;
    std::ifstream in(pathOf(path), std::ios::binary);
    char head[4] = {};
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
    return bytes.starts_with("\x7f" "ELF") || bytes.starts_with("MZ");
}

}  // namespace

void checkPluginArgument(const std::string& plugin, const char* command, const std::optional<std::string>& other,
                         const char* otherName) {
    const std::string usage = fmt::format("atshost {} PLUGIN {}", command, otherName);
    std::error_code error;
    if (!fs::exists(pathOf(plugin), error)) {
        throw InputError(fmt::format("{}: no such file; the plug-in library (.so or .dll) comes first: {}",
                                     clip(plugin), usage));
    }
    if (looksLikeLibrary(plugin)) return;
    if (other && looksLikeLibrary(*other)) {
        throw InputError(fmt::format("{}: is the plug-in, and {} is not one: the plug-in comes first: atshost {} {} {}",
                                     clip(*other), clip(plugin), command, clip(*other), clip(plugin)));
    }
    try {
        checkLibraryFile(plugin);
    } catch (const LoadError& e) {
        throw LoadError(fmt::format("{}; the plug-in library (.so or .dll) comes first: {}", e.what(), usage));
    }
}

namespace {

bool parsesAsScript(const InputFile& file) {
    try {
        return parseCallScript(file).uses.any();
    } catch (const InputError&) {
        return false;
    }
}

bool parsesAsDrive(const InputFile& file) {
    try {
        parseDrive(file);
        return true;
    } catch (const InputError&) {
        return false;
    }
}

}  // namespace

CallScript readScriptFor(const std::string& path, const std::string& plugin) {
    const InputFile file = readInputFile(path);
    try {
        return parseCallScript(file);
    } catch (const InputError&) {
        if (!parsesAsDrive(file)) throw;  // no drive either: the script's own fault is the one to name
        throw InputError(fmt::format("{}: a drive, not a call script: atshost drive {} {} drives it", file.path,
                                     clip(plugin), file.path));
    }
}

Drive readDrive(const std::string& path, const std::string& plugin) {
    const InputFile file = readInputFile(path);
    try {
        return parseDrive(file);
    } catch (const InputError&) {
        if (!parsesAsScript(file)) throw;
        throw InputError(fmt::format("{}: a call script, not a drive: atshost run {} {} replays it", file.path,
                                     clip(plugin), file.path));
    }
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
    Drive drive = readDrive(path, plugin);
    checkPluginHeader(drive.path, drive.pluginLine, drive.plugin, plugin, anyPlugin);
    applyStepOption(drive, step);
    return drive;
}

void warnUnwrittenLamps(Profile& profile, const Profile* known) {
    if (known == nullptr) return;
    for (const NamedSlot& slot : profile.panel) {
        if (slot.kind != SlotKind::Lamp) continue;
        const NamedSlot* written = known->panelSlot(slot.slot);
        if (written != nullptr && written->kind != SlotKind::Unused) continue;
        profile.warnings.push_back(fmt::format(
            "{}: warning: the lamp {} is on panel slot {}, which {} never writes (its built-in profile {}), so it "
            "stays dark",
            profile.path, slot.name, slot.slot, clip(profile.plugin),
            written == nullptr ? "names no such slot" : "has it unused"));
    }
}

void printWarnings(std::FILE* err, const std::optional<Profile>& profile) {
    if (!profile) return;
    for (const std::string& warning : profile->warnings) fmt::print(err, "{}\n", warning);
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
    warnUnwrittenLamps(profile, bundledProfile(profile.plugin));
    return profile;
}

}  // namespace atshost

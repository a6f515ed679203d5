/*
 * Turns the text of the settings into a plugin and an output path, or into one error message that
 * stops at the first bad line. The helpers cut comments and outer whitespace before a line is
 * split at its first '='. An empty error is the only sign of success: after a failure the config
 * may still hold the values read before it.
 */
#include "recorder/recorder_config.hpp"

#include <algorithm>
#include <cctype>

namespace atsrecord {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The line without its comment: from a ';' or '#' at the start or after whitespace on.
std::string_view withoutComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A mark inside a word stays: `a;b` is kept whole, `a ;b` becomes `a `.
        if ((line[i] == ';' || line[i] == '#') && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

ConfigRead parseConfig(std::string_view text) {
    ConfigRead read;
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    bool seen[2] = {false, false};
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t nl = text.find('\n');
        // Trimming also drops the '\r' of a CRLF line end. Blank and comment lines still count in
        // `number`, so messages give the line as an editor shows it.
        const std::string_view line = trim(withoutComment(text.substr(0, nl)));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty()) continue;
        auto fail = [&](const std::string& what) {
            read.error = "atsrecord.ini:" + std::to_string(number) + ": " + what;
            return read;
        };
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail("expected name = value");
        const std::string name = lower(trim(line.substr(0, equals)));
        std::string_view value = trim(line.substr(equals + 1));
        // The size check keeps a lone quote from serving as both ends; `""` becomes empty and is
        // refused below.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        const int which = name == "plugin" ? 0 : name == "output" ? 1 : -1;
        if (which < 0) return fail("unknown setting '" + std::string(trim(line.substr(0, equals))) + "' (plugin, output)");
        if (seen[which]) return fail(name + " is given twice");
        if (value.empty()) return fail(name + " has no value");
        seen[which] = true;
        (which == 0 ? read.config.plugin : read.config.output) = std::string(value);
    }
    // With both settings missing, only the plugin line is reported.
    if (!seen[0]) read.error = "atsrecord.ini: no plugin line (plugin = the plug-in to run)";
    else if (!seen[1]) read.error = "atsrecord.ini: no output line (output = the folder for the recorded scripts)";
    return read;
}

}  // namespace atsrecord

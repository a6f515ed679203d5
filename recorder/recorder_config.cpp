#include "recorder/recorder_config.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "host/input/text_input.hpp"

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

void putUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

}  // namespace

ConfigText decodeConfig(std::string_view bytes) {
    ConfigText out;
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts(std::string_view("\xff\xfe\0\0", 4)) || starts(std::string_view("\0\0\xfe\xff", 4))) {
        out.error = "atsrecord.ini is UTF-32, which the recorder does not read: save it as UTF-8 or UTF-16";
        return out;
    }
    if (starts("\xef\xbb\xbf")) {
        out.text = bytes.substr(3);
        return out;
    }
    const bool little = starts("\xff\xfe");
    if (!little && !starts("\xfe\xff")) {
        out.text = bytes;
        return out;
    }
    const std::string name = little ? "UTF-16 (little-endian)" : "UTF-16 (big-endian)";
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) {
        out.error = "atsrecord.ini is " + name + " but ends in half a character";
        return out;
    }
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(little ? a | (b << 8) : (a << 8) | b);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t code = unit(i);
        if (code >= 0xd800 && code < 0xdc00 && i + 2 < bytes.size() && unit(i + 2) >= 0xdc00 && unit(i + 2) < 0xe000) {
            code = 0x10000 + ((code - 0xd800) << 10) + (unit(i + 2) - 0xdc00);
            i += 2;
        } else if (code >= 0xd800 && code < 0xe000) {
            out.error = "atsrecord.ini is " + name + " but holds half of a surrogate pair at byte " +
                        std::to_string(i + 2);
            return out;
        }
        putUtf8(out.text, code);
    }
    return out;
}

ConfigRead parseConfig(std::string_view text) {
    ConfigRead read;
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    int lines[2] = {0, 0};  // of plugin and output
    std::string values[2];
    auto fault = [&](const std::string& what) {
        if (read.error.empty()) read.error = what;
    };
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = trim(withoutComment(text.substr(0, nl)));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty()) continue;
        const std::string at = "atsrecord.ini:" + std::to_string(number) + ": ";
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            fault(at + "expected name = value, got " + atshost::quoted(line));
            continue;
        }
        const std::string_view written = trim(line.substr(0, equals));
        const std::string name = lower(written);
        std::string_view value = trim(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        const int which = name == "plugin" ? 0 : name == "output" ? 1 : -1;
        if (which < 0) {
            fault(at + "unknown setting " + atshost::quoted(written) + " (plugin, output)");
            continue;
        }
        if (++lines[which] == 2) fault(at + name + " is given twice");
        if (value.empty()) fault(at + name + " has no value");
        values[which] = std::string(value);
    }
    if (lines[0] == 0) fault("atsrecord.ini: no plugin line (plugin = the plug-in to run)");
    if (lines[1] == 0) fault("atsrecord.ini: no output line (output = the folder for the recorded scripts)");
    // Named by one line alone: a second line leaves it in doubt, and names nothing.
    if (lines[0] == 1) read.config.plugin = values[0];
    if (lines[1] == 1) read.config.output = values[1];
    return read;
}

}  // namespace atsrecord

// Paths on Windows: UTF-8 inside atshost, UTF-16 at the system. Every conversion is strict: text that does not
// convert is refused, never replaced by a look-alike or by '?', which would name another file.
#include "host/input/unicode_path.hpp"

#include <algorithm>
#include <climits>
#include <optional>

#include <fmt/format.h>
#include <windows.h>

#include "host/input/text_input.hpp"

namespace atshost {
namespace {

std::wstring wideOf(std::string_view utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) throw InputError("atshost: a path of more than 2 GB");
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) {
        throw InputError(
            fmt::format("{}: not a name Windows can hold (it is not UTF-8 text)", clip(std::string(utf8))));
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n);
    return wide;
}

// UTF-16 as UTF-8; nullopt for a lone surrogate, which no UTF-8 text can hold.
std::optional<std::string> utf8OfWide(std::wstring_view wide) {
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text.data(), n, nullptr, nullptr);
    return text;
}

// Why Windows would not take a part of a path as the name it is, or nothing. Windows drops a trailing dot or space
// (so "plot.svg." is "plot.svg"), reads "name:x" as a stream of the file "name", takes CON, NUL, COM1 and the like
// as devices in every folder and with every extension, and allows none of <>"|?* and the control characters.
std::optional<std::string> unholdable(std::string_view part) {
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    for (const char c : part) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20) return "holds a control character";
        if (std::string_view("<>\"|?*:").find(c) != std::string_view::npos) {
            return fmt::format("holds '{}', which Windows does not allow in a name", c);
        }
    }
    if (part.back() == '.' || part.back() == ' ') {
        return fmt::format("'{}' ends in a {}, which Windows drops (it would name another file)",
                           clip(std::string(part)), part.back() == '.' ? "dot" : "space");
    }
    std::string base(part.substr(0, part.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const bool numbered = base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
                          base[3] >= '1' && base[3] <= '9';
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || numbered) {
        return fmt::format("'{}' is the device {} on Windows, not a file", clip(std::string(part)), base);
    }
    return std::nullopt;
}

// Refuses a path that Windows would take as another name than the one written. A path written \\?\... is passed
// as it is, for whoever means exactly that.
void checkHoldable(std::string_view utf8) {
    if (utf8.starts_with("\\\\?\\")) return;
    std::string_view rest = utf8;
    // A drive letter's colon ("C:" or "C:\...") is the one colon a path may hold.
    const bool letter = !rest.empty() && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
    if (letter && rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("/\\");
        const std::string_view part = rest.substr(0, end);
        if (const auto why = unholdable(part)) {
            throw InputError(fmt::format("{}: not a name Windows can hold: {}", clip(std::string(utf8)), *why));
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace

std::filesystem::path pathOf(std::string_view utf8) {
    checkHoldable(utf8);
    return std::filesystem::path(wideOf(utf8));
}

std::string utf8Of(const std::filesystem::path& path) {
    if (auto text = utf8OfWide(path.native())) return *std::move(text);
    throw InputError("atshost: a file name that is no Unicode text (a lone UTF-16 surrogate) cannot be used");
}

std::string shownPath(std::string_view utf8) {
    std::string shown(utf8);
    std::replace(shown.begin(), shown.end(), '/', '\\');
    return shown;
}

}  // namespace atshost

// Paths on Linux: a path is its bytes, whatever their encoding.
#include "host/input/unicode_path.hpp"

#include <system_error>

namespace atshost {

std::filesystem::path pathOf(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string utf8Of(const std::filesystem::path& path) { return path.string(); }

std::string shownPath(std::string_view utf8) { return std::string(utf8); }

std::vector<std::string> programArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::filesystem::path programFolder(const char* argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return self.parent_path();
    return std::filesystem::absolute(std::filesystem::path(argv0), error).parent_path();
}

void useUtf8Console() {}

}  // namespace atshost

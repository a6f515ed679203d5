// Paths as atshost holds them, UTF-8 text, and as the system takes them. On Linux a path is its bytes. On Windows a
// path crosses into the system as UTF-16 through the wide-character calls, so that a name in any script is the file
// it names (the narrow calls would map letters outside the system's code page to '?' or to look-alike letters, and
// so to another file). unicode_path_posix.cpp and unicode_path_win32.cpp are the two halves.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace atshost {

// The path that the UTF-8 text `utf8` names. On Windows a name that the system would take as another is refused
// with InputError "TEXT: not a name Windows can hold: why": text that is no UTF-8, a part that ends in a dot or a
// space (dropped by Windows), holds one of <>:"|?* (a colon but a drive letter's names a stream of another file) or
// is a device name (CON, NUL, COM1, ...).
std::filesystem::path pathOf(std::string_view utf8);

// A path as UTF-8 text. On Windows a name with a lone UTF-16 surrogate (which no UTF-8 text holds) throws InputError.
std::string utf8Of(const std::filesystem::path& path);

// The path as it is printed: on Windows with one separator, the backslash, throughout; on Linux as it is.
std::string shownPath(std::string_view utf8);

// The program's arguments after its name, as UTF-8: argv on Linux, the wide command line on Windows.
std::vector<std::string> programArguments(int argc, char** argv);

// The folder of the running program; `argv0` is the fallback where the system does not say.
std::filesystem::path programFolder(const char* argv0);

// Makes the console show UTF-8 output as the text it is (Windows' console takes its code page otherwise); nothing
// on Linux.
void useUtf8Console();

}  // namespace atshost

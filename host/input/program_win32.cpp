// The program's own edges on Windows: its arguments from the wide command line, its folder, the console. Apart from
// unicode_path_win32.cpp so that a library of the input room (the recorder's) links none of it, nor shell32.
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <windows.h>
#include <shellapi.h>

#include "host/input/text_input.hpp"
#include "host/input/unicode_path.hpp"

namespace atshost {

std::vector<std::string> programArguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) throw InputError("atshost: cannot read the command line");
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        try {
            arguments.push_back(utf8Of(std::filesystem::path(std::wstring(wide[i]))));
        } catch (const InputError&) {
            LocalFree(wide);
            throw InputError(fmt::format("atshost: argument {} is no Unicode text (a lone UTF-16 surrogate)", i));
        }
    }
    LocalFree(wide);
    return arguments;
}

std::filesystem::path programFolder(const char* argv0) {
    // Grown until the name fits: a program in a deep folder has a name longer than MAX_PATH.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) break;
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer).parent_path();
        }
        if (buffer.size() >= 32768) break;
        buffer.resize(buffer.size() * 2);
    }
    std::error_code error;
    return std::filesystem::absolute(pathOf(argv0), error).parent_path();
}

void useUtf8Console() {
    // Output only: what atshost prints is UTF-8; the arguments come from the wide command line.
    SetConsoleOutputCP(CP_UTF8);
}

}  // namespace atshost

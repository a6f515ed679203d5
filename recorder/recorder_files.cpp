#include "recorder/recorder_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace atsrecord {

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

bool isAbsolute(const std::string& path) {
#ifdef _WIN32
    return (!path.empty() && isSeparator(path[0])) || (path.size() >= 2 && path[1] == ':');
#else
    return !path.empty() && path[0] == '/';
#endif
}

}  // namespace

std::string ownFolder() {
    std::string folder = ownFile();
    while (!folder.empty() && !isSeparator(folder.back())) folder.pop_back();
    return folder;
}

bool sameContents(const std::string& a, const std::string& b) {
    std::string first;
    std::string second;
    return readWhole(a, first) && readWhole(b, second) && first == second;
}

std::string besides(const std::string& folder, const std::string& name) {
    return isAbsolute(name) ? name : folder + name;
}

std::string stemOf(const std::string& path) {
    std::size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1])) --start;
    const std::string file = path.substr(start);
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

bool appendLine(const std::string& path, std::string_view line) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fputc('\n', file) != EOF;
    return std::fclose(file) == 0 && written;
}

bool readWhole(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    text.clear();
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

#ifdef _WIN32

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool toSystemPath(std::string& path) {
    if (std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
    if (GetACP() == CP_UTF8) return true;
    const int size = static_cast<int>(path.size());
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (wide <= 0) return true;  // no UTF-8: written in the system's code page already
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, text.data(), wide);
    BOOL lost = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), wide, nullptr, 0, nullptr, &lost);
    if (n <= 0 || lost) return false;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), wide, out.data(), n, nullptr, &lost);
    if (lost) return false;
    path = out;
    return true;
}

std::string fromSystemPath(const std::string& path) {
    if (std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return path;
    if (GetACP() == CP_UTF8) return path;
    const int size = static_cast<int>(path.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
    if (wide <= 0) return path;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), size, text.data(), wide);
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return path;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), n, nullptr, nullptr);
    return out;
}

std::string ownFile() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ownFile), &self)) {
        return {};
    }
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(path, n);
}

std::string lastError() {
    const DWORD code = GetLastError();
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    return "Windows error " + std::to_string(code) + (n > 0 ? ": " + std::string(text, n) : std::string());
}

std::string makeFolder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return {};
    const std::string why = lastError();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return why;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? std::string() : std::string("is not a folder");
}

NewFile::Made NewFile::create(const std::string& path) noexcept {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? Made::Exists : Made::Failed;
    handle_ = h;
    return Made::Yes;
}

bool NewFile::write(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD n = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle_, bytes.data(), n, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

void NewFile::close() noexcept {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
}

bool NewFile::isOpen() const noexcept { return handle_ != nullptr; }

#else

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool toSystemPath(std::string&) { return true; }

std::string fromSystemPath(const std::string& path) { return path; }

std::string ownFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFile), &info) == 0 || info.dli_fname == nullptr) return {};
    char path[PATH_MAX];
    if (realpath(info.dli_fname, path) == nullptr) return {};
    return path;
}

std::string lastError() { return std::strerror(errno); }

std::string makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return {};
    const std::string why = lastError();
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return why;
    return S_ISDIR(st.st_mode) ? std::string() : std::string("is not a folder");
}

NewFile::Made NewFile::create(const std::string& path) noexcept {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) return Made::Yes;
    return errno == EEXIST ? Made::Exists : Made::Failed;
}

bool NewFile::write(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void NewFile::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool NewFile::isOpen() const noexcept { return fd_ >= 0; }

#endif

}  // namespace atsrecord

#include "recorder/recorder_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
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
    // When the library's path is unknown this stays empty, and so does the folder.
    std::string folder = ownFile();
    while (!folder.empty() && !isSeparator(folder.back())) folder.pop_back();
    return folder;
}

bool sameContents(const std::string& a, const std::string& b) {
    std::string first;
    std::string second;
    // A file that cannot be read makes the answer false, even if both fail the same way; two empty
    // files are equal.
    return readWhole(a, first) && readWhole(b, second) && first == second;
}

std::string besides(const std::string& folder, const std::string& name) {
    std::string path = isAbsolute(name) ? name : folder + name;
    for (char& c : path) {
        if (isSeparator(c)) c = separator();
    }
    return path;
}

std::string stemOf(const std::string& path) {
    std::size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1])) --start;
    const std::string file = path.substr(start);
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

#ifdef _WIN32

namespace {

// A path of the settings or of this code as the system's wide calls take it: UTF-8, or else (a setting saved in the
// system's code page) the code page's letters.
std::wstring wide(const std::string& path) {
    const int size = static_cast<int>(path.size());
    UINT page = CP_UTF8;
    int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (n <= 0 && size > 0) {
        page = CP_ACP;
        n = MultiByteToWideChar(page, 0, path.data(), size, nullptr, 0);
    }
    if (n <= 0) return {};
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(page, page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, path.data(), size, text.data(), n);
    return text;
}

std::string utf8(const wchar_t* text, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

char separator() { return '\\'; }

std::string loadablePath(const std::string& path) {
    const auto ascii = [](const auto& text) {
        for (const auto c : text) {
            if (static_cast<unsigned>(c) >= 0x80) return false;
        }
        return true;
    };
    if (ascii(path)) return path;
    const std::wstring name = wide(path);
    const DWORD n = GetShortPathNameW(name.c_str(), nullptr, 0);
    if (n == 0) return path;
    std::wstring shortName(n, L'\0');
    const DWORD m = GetShortPathNameW(name.c_str(), shortName.data(), n);
    if (m == 0 || m >= n) return path;
    shortName.resize(m);
    return ascii(shortName) ? utf8(shortName.data(), static_cast<int>(m)) : path;
}

bool appendLine(const std::string& path, std::string_view line) {
    std::FILE* file = _wfopen(wide(path).c_str(), L"ab");
    if (file == nullptr) return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fputc('\n', file) != EOF;
    return std::fclose(file) == 0 && written;
}

bool readWhole(const std::string& path, std::string& text) {
    std::FILE* file = _wfopen(wide(path).c_str(), L"rb");
    if (file == nullptr) return false;
    char chunk[4096];
    text.clear();
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

bool removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()) != 0; }

std::uint32_t processNumber() { return GetCurrentProcessId(); }

std::string ownFile() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ownFile), &self)) {
        return {};
    }
    // A path longer than MAX_PATH is cut to the buffer: ask again with a larger one.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD n = GetModuleFileNameW(self, path.data(), size);
        if (n == 0) return {};
        if (n < size) return utf8(path.data(), static_cast<int>(n));
    }
    return {};
}

std::string lastError() {
    const DWORD code = GetLastError();
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    return "Windows error " + std::to_string(code) + (n > 0 ? ": " + std::string(text, n) : std::string());
}

std::string makeFolder(const std::string& path) {
    const std::wstring name = wide(path);
    if (CreateDirectoryW(name.c_str(), nullptr)) return {};
    const std::string why = lastError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return why;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? std::string() : std::string("is not a folder");
}

NewFile::Made NewFile::create(const std::string& path) noexcept {
    // Shared for deleting, so that the file can be renamed while it is open.
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? Made::Exists : Made::Failed;
    handle_ = h;
    return Made::Yes;
}

bool NewFile::writeAt(std::uint64_t offset, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        const DWORD n = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle_, bytes.data(), n, &written, &at) || written == 0) return false;
        bytes.remove_prefix(written);
        offset += written;
    }
    return true;
}

bool NewFile::truncate(std::uint64_t size) noexcept {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle_);
}

NewFile::Made NewFile::rename(const std::string& from, const std::string& to) noexcept {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0)) return Made::Yes;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Made::Exists : Made::Failed;
}

// Harmless when nothing is open or when called twice, since the handle is cleared.
void NewFile::close() noexcept {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
}

bool NewFile::isOpen() const noexcept { return handle_ != nullptr; }

#else

char separator() { return '/'; }

std::string loadablePath(const std::string& path) { return path; }

bool appendLine(const std::string& path, std::string_view line) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fputc('\n', file) != EOF;
    // The close comes first in the expression so that it happens even after a failed write. Its
    // result counts because buffered bytes may reach the disk only here.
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

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

std::uint32_t processNumber() { return static_cast<std::uint32_t>(getpid()); }

std::string ownFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFile), &info) == 0 || info.dli_fname == nullptr) return {};
    char path[PATH_MAX];
    // The loader's name may be relative or a symbolic link; the resolved path is absolute and
    // leads to the folder of the real file.
    if (realpath(info.dli_fname, path) == nullptr) return {};
    return path;
}

std::string lastError() { return std::strerror(errno); }

std::string makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return {};
    // Saved before stat, which may change errno.
    const std::string why = lastError();
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return why;
    return S_ISDIR(st.st_mode) ? std::string() : std::string("is not a folder");
}

NewFile::Made NewFile::create(const std::string& path) noexcept {
    // O_EXCL refuses an existing file in the same step that creates one. O_CLOEXEC keeps the
    // descriptor out of programs the host starts.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) return Made::Yes;
    return errno == EEXIST ? Made::Exists : Made::Failed;
}

bool NewFile::writeAt(std::uint64_t offset, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool NewFile::truncate(std::uint64_t size) noexcept { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

NewFile::Made NewFile::rename(const std::string& from, const std::string& to) noexcept {
    // A new name, never one that is there: renamed without replacing, or where the file system cannot, linked
    // under the new name (which fails when it is taken) and unlinked from the old.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Made::Yes;
    if (errno == EEXIST) return Made::Exists;
    if (errno != EINVAL && errno != ENOSYS) return Made::Failed;
    if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? Made::Exists : Made::Failed;
    ::unlink(from.c_str());
    return Made::Yes;
}

void NewFile::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool NewFile::isOpen() const noexcept { return fd_ >= 0; }

#endif

}  // namespace atsrecord

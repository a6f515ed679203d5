#include "host/output/output_file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include "host/input/text_input.hpp"
#include "host/input/unicode_path.hpp"

namespace atshost {
namespace {

namespace fs = std::filesystem;

// What makes a file the same file whatever path names it (another spelling, a link): device and inode, or on
// Windows the volume and file index.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long index = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const fs::path& path) {
#ifdef _WIN32
    const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
#endif
}

// Two paths name the same file: the same identity when both exist; otherwise the same folder and name.
bool sameFile(const std::string& a, const std::string& b) {
    const fs::path pathA = pathOf(a);
    const fs::path pathB = pathOf(b);
    const auto ia = identityOf(pathA);
    const auto ib = identityOf(pathB);
    if (ia && ib) return *ia == *ib;
    if (ia || ib) return false;
    std::error_code error;
    const fs::path ca = fs::weakly_canonical(fs::absolute(pathA, error), error);
    const fs::path cb = fs::weakly_canonical(fs::absolute(pathB, error), error);
    if (ca.filename() != cb.filename()) return false;
    const auto pa = identityOf(ca.parent_path());
    const auto pb = identityOf(cb.parent_path());
    return pa && pb ? *pa == *pb : ca == cb;
}

#ifndef _WIN32
// Whether the link, or a link it leads to, is one of /proc (/dev/stdout and /dev/fd/N lead there). Such a link
// names a file that a process holds open, not a place for a file: an output put in its place would take the file
// away from whoever holds it, a shell's redirection for one, and what was written to it since.
bool throughProc(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
        const fs::path at(path);
        const fs::path folder = at.has_parent_path() ? at.parent_path() : fs::path(".");
        struct statfs system {};
        if (::statfs(folder.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC) return true;
        std::error_code error;
        const fs::path next = fs::read_symlink(at, error);
        if (error) return false;
        path = (next.is_absolute() ? next : folder / next).string();
    }
    return false;
}
#endif

// The file that an output path names once a link is followed: the path itself when it is no link. A link that
// leads nowhere (to no file, or round in a loop) or to anything but a regular file (a folder, a device, a pipe, a
// terminal) is refused: there is no file to put in its place; so is a link of /proc, whatever it leads to.
std::string targetOf(const std::string& path, const std::string& option) {
    const auto nowhere = [&] { return InputError(fmt::format("{}: {}: is a link that leads nowhere", path, option)); };
    const auto notAFile = [&] {
        return InputError(fmt::format("{}: {}: is a link to something that is not a regular file", path, option));
    };
#ifdef _WIN32
    const fs::path named = pathOf(path);
    const DWORD attributes = GetFileAttributesW(named.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    const HANDLE h = CreateFileW(named.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw nowhere();
    BY_HANDLE_FILE_INFORMATION info{};
    const bool isFile = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) != 0 &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (!isFile) throw notAFile();
    if (n == 0 || n >= buffer.size()) throw nowhere();
    buffer.resize(n);
    // The name comes as \\?\C:\... or \\?\UNC\server\share\...: written the ordinary way for the other calls.
    std::string target = utf8Of(fs::path(buffer));
    if (target.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + target.substr(8);
    if (target.rfind("\\\\?\\", 0) == 0) return target.substr(4);
    return target;
#else
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) throw nowhere();
    if (!S_ISREG(file.st_mode)) throw notAFile();
    if (throughProc(path)) {
        throw InputError(fmt::format("{}: {}: is a link into /proc, to a file open in a process", path, option));
    }
    // The file's name, links followed; the same file by that name (a link of /proc may name a file since deleted).
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) throw nowhere();
    std::string target(real);
    std::free(real);
    struct stat named {};
    if (::stat(target.c_str(), &named) != 0 || named.st_dev != file.st_dev || named.st_ino != file.st_ino) {
        throw nowhere();
    }
    return target;
#endif
}

// The folder the file would be created in.
fs::path folderOf(const std::string& path) {
    const fs::path parent = pathOf(path).parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Why the file cannot be written, or nothing.
std::optional<std::string> unwritable(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(pathOf(path), error);
    if (fs::is_directory(status)) return "is a folder";
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) return "is not a regular file";
        // Read-only by its permissions, also for a user (root) whom the system would let write it anyway.
        if ((status.permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
            fs::perms::none) {
            return "is read-only";
        }
#ifndef _WIN32
        if (::access(path.c_str(), W_OK) != 0) return fmt::format("cannot be written: {}", std::strerror(errno));
#endif
        return std::nullopt;
    }
    const fs::path folder = folderOf(path);
    if (!fs::is_directory(folder, error)) return fmt::format("its folder {} does not exist", utf8Of(folder));
    return std::nullopt;
}

// The temporary files open in this process, for the interrupt handler to remove. The handler may make only
// async-signal-safe calls (no allocation, no lock), so the paths are kept in a fixed table of lock-free slots: the
// thread that opens a file claims a free slot, copies the path in and marks the slot ready; the handler removes the
// file of every ready slot. A path too long for a slot, or a full table, leaves that file out of it.
enum SlotState : int { Free, Filling, Ready };
struct PartialSlot {
    std::atomic<int> state{Free};
    fs::path::value_type path[4096];  // the system's own form, wide on Windows: nothing to convert in the handler
};
static_assert(std::atomic<int>::is_always_lock_free);
PartialSlot partials[16];

int holdPartial(const fs::path::string_type& path) noexcept {
    if (path.size() >= std::size(partials[0].path)) return -1;
    for (int i = 0; i < static_cast<int>(std::size(partials)); ++i) {
        int expected = Free;
        if (!partials[i].state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(partials[i].path, path.c_str(), (path.size() + 1) * sizeof(path[0]));
        partials[i].state.store(Ready);
        return i;
    }
    return -1;
}

void dropPartial(int slot) noexcept {
    if (slot >= 0) partials[slot].state.store(Free);
}

// Removes every temporary file in the table: async-signal-safe.
void removePartials() noexcept {
    for (const PartialSlot& slot : partials) {
        if (slot.state.load() != Ready) continue;
#ifdef _WIN32
        DeleteFileW(slot.path);
#else
        ::unlink(slot.path);
#endif
    }
}

#ifdef _WIN32
// Ctrl-C, Ctrl-Break and the console closed: the temporary files go (they are open with FILE_SHARE_DELETE, so that
// they can be removed while open), and the process ends at once with the code Ctrl-C gives, STATUS_CONTROL_C_EXIT:
// on this thread of its own the handler must not wait for the run's threads or locks, as ExitProcess would.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    removePartials();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

void catchInterrupts() noexcept {
    static bool caught = false;
    if (!caught) caught = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

// Binary mode: the same bytes (LF line ends) on every platform.
std::FILE* createTemp(const std::string& path) {
    const HANDLE h = CreateFileW(pathOf(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}
#else
// SIGINT and SIGTERM: the temporary files go, and the signal, raised again with its default action (SA_RESETHAND
// put it back on entry), ends the process as it would have without the handler once the handler returns.
extern "C" void onInterrupt(int signal) {
    removePartials();
    std::raise(signal);
}

// Only where the signal has its default action: one ignored (a program started in the background) stays ignored,
// and one handled elsewhere (the cab's) stays handled there.
void catchInterrupts() noexcept {
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction former {};
        if (sigaction(signal, nullptr, &former) != 0 || former.sa_handler != SIG_DFL) continue;
        struct sigaction handler {};
        handler.sa_handler = onInterrupt;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESETHAND;
        sigaction(signal, &handler, nullptr);
    }
}

// Binary mode: the same bytes (LF line ends) on every platform.
std::FILE* createTemp(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

// SIGINT and SIGTERM held back while it lives: one that comes meanwhile is taken when it ends.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &held, &former_);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &former_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t former_{};
};
#endif

}  // namespace

OutputFile::OutputFile(std::string path, std::string target, const std::vector<std::string>& taken)
    : path_(std::move(path)), target_(std::move(target)) {
    // A temporary name beside the file written that no file has yet, so that no file is overwritten on the way (a
    // link that leads nowhere would be written through), and that no other file of the run has or will have: an
    // output not yet written, whose own temporary file would be put in its place.
    const auto inUse = [&](const std::string& partial) {
        std::error_code error;
        const fs::path name = pathOf(partial);
        if (fs::exists(fs::symlink_status(name, error))) return true;
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string& other) { return sameFile(partial, other); });
    };
    temp_ = target_ + ".partial";
    for (int n = 1; inUse(temp_); ++n) temp_ = fmt::format("{}.partial{}", target_, n);
    catchInterrupts();
    slot_ = holdPartial(pathOf(temp_).native());
    file_ = createTemp(temp_);
    if (file_ == nullptr) {
        const int why = errno;
        dropPartial(slot_);
        throw InputError(fmt::format("{}: cannot create: {}", path_, std::strerror(why)));
    }
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!done_) {
        std::error_code error;
        fs::remove(pathOf(temp_), error);
    }
    dropPartial(slot_);
}

void OutputFile::write(std::string_view bytes) {
    if (bytes.empty() || failed_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void OutputFile::close() {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) throw InputError(fmt::format("{}: cannot write", path_));
}

void OutputFile::rename() {
    std::error_code error;
    fs::rename(pathOf(temp_), pathOf(target_), error);
    if (error) throw InputError(fmt::format("{}: cannot write: {}", path_, error.message()));
    done_ = true;
    dropPartial(slot_);
    slot_ = -1;
}

void RunFiles::input(std::string path, std::string what) { inputs_.push_back({std::move(path), std::move(what)}); }

OutputFile& RunFiles::output(std::string path, std::string option) {
    if (path.empty()) throw InputError(fmt::format("{}: the path is empty", option));
    std::string target = targetOf(path, option);
    for (const Named& in : inputs_) {
        if (sameFile(target, in.path)) {
            throw InputError(fmt::format("{}: {} names {} ({}), which the run reads", path, option, in.what, in.path));
        }
    }
    for (const Named& out : outputs_) {
        if (sameFile(target, out.target)) {
            throw InputError(fmt::format("{}: both {} and {} name this file", path, out.what, option));
        }
    }
    if (const auto why = unwritable(target)) throw InputError(fmt::format("{}: {}: {}", path, option, *why));
    std::vector<std::string> taken;
    for (const Named& in : inputs_) taken.push_back(in.path);
    for (const Named& out : outputs_) taken.push_back(out.target);
    outputs_.push_back({path, std::move(option), target});
    files_.push_back(std::make_unique<OutputFile>(std::move(path), std::move(target), taken));
    return *files_.back();
}

void RunFiles::commit() {
    for (auto& file : files_) file->close();
#ifndef _WIN32
    // An interrupt during the renames is taken after them: every output in place, or (before) none.
    const InterruptsHeld held;
#endif
    for (auto& file : files_) file->rename();
}

}  // namespace atshost

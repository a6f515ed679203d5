#include "host/output_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/text_input.hpp"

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

std::optional<FileIdentity> identityOf(const std::string& path) {
#ifdef _WIN32
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
    const auto ia = identityOf(a);
    const auto ib = identityOf(b);
    if (ia && ib) return *ia == *ib;
    if (ia || ib) return false;
    std::error_code error;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, error), error);
    if (ca.filename() != cb.filename()) return false;
    const auto pa = identityOf(ca.parent_path().string());
    const auto pb = identityOf(cb.parent_path().string());
    return pa && pb ? *pa == *pb : ca == cb;
}

// The folder the file would be created in.
fs::path folderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Why the file cannot be written, or nothing.
std::optional<std::string> unwritable(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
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
    if (!fs::is_directory(folder, error)) return fmt::format("its folder {} does not exist", folder.string());
    return std::nullopt;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    // A temporary name beside the destination that no file has yet, so that no file is overwritten on the way.
    std::error_code error;
    temp_ = path_ + ".partial";
    for (int n = 1; fs::exists(temp_, error); ++n) temp_ = fmt::format("{}.partial{}", path_, n);
    // Binary mode: the same bytes (LF line ends) on every platform.
    file_ = std::fopen(temp_.c_str(), "wb");
    if (file_ == nullptr) throw InputError(fmt::format("{}: cannot create: {}", path_, std::strerror(errno)));
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!done_) std::remove(temp_.c_str());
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
    fs::rename(temp_, path_, error);
    if (error) throw InputError(fmt::format("{}: cannot write: {}", path_, error.message()));
    done_ = true;
}

void RunFiles::input(std::string path, std::string what) { inputs_.push_back({std::move(path), std::move(what)}); }

OutputFile& RunFiles::output(std::string path, std::string option) {
    if (path.empty()) throw InputError(fmt::format("{}: the path is empty", option));
    for (const Named& in : inputs_) {
        if (sameFile(path, in.path)) {
            throw InputError(fmt::format("{}: {} names {} ({}), which the run reads", path, option, in.what, in.path));
        }
    }
    for (const Named& out : outputs_) {
        if (sameFile(path, out.path)) {
            throw InputError(fmt::format("{}: both {} and {} name this file", path, out.what, option));
        }
    }
    if (const auto why = unwritable(path)) throw InputError(fmt::format("{}: {}: {}", path, option, *why));
    outputs_.push_back({path, std::move(option)});
    files_.push_back(std::make_unique<OutputFile>(std::move(path)));
    return *files_.back();
}

void RunFiles::commit() {
    for (auto& file : files_) file->close();
    for (auto& file : files_) file->rename();
}

}  // namespace atshost

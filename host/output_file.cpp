#include "host/output_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "host/text_input.hpp"

namespace atshost {

OutputFile::OutputFile(std::string path) : path_(std::move(path)), temp_(path_ + ".partial") {
    // Binary mode: the same bytes (LF line ends) on every platform.
    file_ = std::fopen(temp_.c_str(), "wb");
    if (file_ == nullptr) throw InputError(fmt::format("{}: cannot create: {}", path_, std::strerror(errno)));
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::remove(temp_.c_str());
    }
}

void OutputFile::write(std::string_view bytes) {
    if (bytes.empty() || failed_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void OutputFile::commit() {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
        std::remove(temp_.c_str());
        throw InputError(fmt::format("{}: cannot write", path_));
    }
    std::error_code error;
    std::filesystem::rename(temp_, path_, error);
    if (error) {
        std::remove(temp_.c_str());
        throw InputError(fmt::format("{}: cannot write: {}", path_, error.message()));
    }
}

}  // namespace atshost

#include "host/plugin/library_file.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "host/input/unicode_path.hpp"
#include "host/plugin/load_error.hpp"

namespace atshost {
namespace {

namespace fs = std::filesystem;

// The format and width of the libraries this atshost loads.
#if defined(_WIN32)
constexpr bool loadsWindows = true;
#else
constexpr bool loadsWindows = false;
#endif
constexpr int ownBits = sizeof(void*) == 8 ? 64 : 32;

// Little-endian fields of the file's first bytes; a field past the end reads as absent.
class Bytes {
public:
    explicit Bytes(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    bool has(std::uint64_t offset, std::uint64_t size) const { return offset + size <= bytes_.size(); }
    std::uint64_t at(std::uint64_t offset, int size) const {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            v |= static_cast<std::uint64_t>(bytes_[offset + static_cast<unsigned>(i)]) << (8 * i);
        }
        return v;
    }

private:
    std::vector<unsigned char> bytes_;
};

[[noreturn]] void refuse(const std::string& path, std::string_view why) {
    throw LoadError(fmt::format("{}: {}", path, why));
}

std::string useInstead(bool windows, int bits) {
    if (windows == loadsWindows) return fmt::format("use the {}-bit atshost{}", bits, windows ? ".exe" : "");
    return windows ? fmt::format("use the {}-bit atshost.exe on Windows", bits) : "use atshost on Linux";
}

void checkWidth(const std::string& path, bool windows, int bits) {
    if (windows != loadsWindows) {
        refuse(path, fmt::format("a {}-bit {} library: {}", bits, windows ? "Windows" : "Linux",
                                 useInstead(windows, bits)));
    }
    if (bits != ownBits) refuse(path, fmt::format("a {}-bit library: {}", bits, useInstead(windows, bits)));
}

void truncated(const std::string& path, std::uint64_t size, std::uint64_t needed) {
    if (needed > size) {
        refuse(path, fmt::format("the library is cut short: the file has {} bytes, its headers describe {}", size,
                                 needed));
    }
}

void checkElf(const std::string& path, const Bytes& b, std::uint64_t size) {
    if (!b.has(0, 0x34)) truncated(path, size, 0x34);
    const bool wide = b.at(4, 1) == 2;
    if (b.at(5, 1) != 1) refuse(path, "a big-endian library: not for this machine");
    const std::uint64_t machine = b.at(18, 2);
    const int bits = wide ? 64 : 32;
    if (machine != 3 && machine != 62) {
        refuse(path, fmt::format("a library for another processor (ELF machine {})", machine));
    }
    checkWidth(path, false, bits);
    if (!b.has(0, 0x40)) truncated(path, size, 0x40);
    const std::uint64_t phoff = b.at(0x20, 8);
    const std::uint64_t shoff = b.at(0x28, 8);
    const std::uint64_t phentsize = b.at(0x36, 2);
    const std::uint64_t phnum = b.at(0x38, 2);
    const std::uint64_t shentsize = b.at(0x3a, 2);
    const std::uint64_t shnum = b.at(0x3c, 2);
    truncated(path, size, phoff + phentsize * phnum);
    if (shoff != 0) truncated(path, size, shoff + shentsize * shnum);
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::uint64_t h = phoff + i * phentsize;
        if (!b.has(h, 0x38)) refuse(path, "the library's program headers lie beyond the part that was read");
        const std::uint64_t type = b.at(h, 4);
        if (type == 1) truncated(path, size, b.at(h + 8, 8) + b.at(h + 0x20, 8));  // PT_LOAD: offset + size in file
    }
}

void checkPe(const std::string& path, const Bytes& b, std::uint64_t size) {
    if (!b.has(0x3c, 4)) truncated(path, size, 0x40);
    const std::uint64_t pe = b.at(0x3c, 4);
    if (!b.has(pe, 24)) truncated(path, size, pe + 24);
    if (b.at(pe, 4) != 0x4550) refuse(path, "an MZ file without a PE header: not a Windows DLL");
    const std::uint64_t machine = b.at(pe + 4, 2);
    if (machine != 0x14c && machine != 0x8664) {
        refuse(path, fmt::format("a library for another processor (machine {:#x})", machine));
    }
    checkWidth(path, true, machine == 0x8664 ? 64 : 32);
    const std::uint64_t sections = b.at(pe + 6, 2);
    const std::uint64_t optional = b.at(pe + 20, 2);
    const std::uint64_t table = pe + 24 + optional;
    truncated(path, size, table + sections * 40);
    for (std::uint64_t i = 0; i < sections; ++i) {
        const std::uint64_t s = table + i * 40;
        if (!b.has(s, 40)) refuse(path, "the library's section table lies beyond the part that was read");
        truncated(path, size, b.at(s + 20, 4) + b.at(s + 16, 4));  // PointerToRawData + SizeOfRawData
    }
}

}  // namespace

void checkLibraryExists(const std::string& path) {
    std::error_code error;
    if (!fs::exists(fs::status(pathOf(path), error))) throw LoadError(path + ": cannot load: no such file");
}

void checkLibraryFile(const std::string& path) {
    checkLibraryExists(path);
    const fs::path file = pathOf(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (fs::is_directory(status)) refuse(path, "is a folder, not a plug-in library");
    const std::uint64_t size = fs::file_size(file, error);
    if (error) return;
    if (size == 0) refuse(path, "is empty, not a plug-in library");
    // The headers and tables looked at lie in the first 64 KiB of every library the toolchains make.
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::vector<unsigned char> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, 65536)));
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const Bytes bytes(std::move(head));
    if (bytes.has(0, 4) && bytes.at(0, 4) == 0x464c457f) return checkElf(path, bytes, size);
    if (bytes.has(0, 2) && bytes.at(0, 2) == 0x5a4d) return checkPe(path, bytes, size);
    refuse(path, "not a plug-in library (neither a Linux shared object nor a Windows DLL)");
}

}  // namespace atshost

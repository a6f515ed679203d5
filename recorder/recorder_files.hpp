// What the recorder asks of the system: where its own library lies, a folder for the recordings, a file written at
// given places, named once it holds whole lines, and a line added to the log. Paths are UTF-8; on Windows every one
// crosses to the system as wide characters. Nothing here is called in a frame: at Load, at Dispose, and on the
// writer thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace atsrecord {

// The library that holds this code, and its folder ending in a separator; empty when the system does not say.
std::string ownFile();
std::string ownFolder();

// Whether both files can be read and hold the same bytes.
bool sameContents(const std::string& a, const std::string& b);

// `name` relative to `folder` (ending in a separator), or `name` itself when it is an absolute path. On Windows a
// '/' of `name` is written '\', so that the path has one separator throughout.
std::string besides(const std::string& folder, const std::string& name);

// The file name without its folder and extension: "Ats" for "plugins/Ats.dll".
std::string stemOf(const std::string& path);

// A path that the plug-in loader opens: on Windows, for a path with letters beyond ASCII, the system's short name of
// it when it has one in ASCII (the loader's calls may take the code page's letters only); else the path itself.
std::string loadablePath(const std::string& path);

// The separator of the system's paths.
char separator();

// The system's text for the latest error of the calls below, on this thread.
std::string lastError();

// `path` as a folder: there already, or made now (one level). Returns why not ("is not a folder", the system's
// text), or "" when it is a folder.
std::string makeFolder(const std::string& path);

// Removes a file; false when that fails.
bool removeFile(const std::string& path);

// Adds `line` and a line end to the file, making it when it is not there. False when that fails.
bool appendLine(const std::string& path, std::string_view line);

// Reads a whole file. False when it cannot be opened or read.
bool readWhole(const std::string& path, std::string& text);

// This process's number, for a name no other process uses.
std::uint32_t processNumber();

// A file made new under a name of its own, written at given places, and given its name once it holds something:
// a recording is never an empty file, and never written over.
class NewFile {
public:
    enum class Made { Yes, Exists, Failed };
    Made create(const std::string& path) noexcept;
    // All of `bytes` at `offset`, or false (a full disk, a failing device).
    bool writeAt(std::uint64_t offset, std::string_view bytes) noexcept;
    // Cuts the file to `size` bytes (what a failed write left beyond).
    bool truncate(std::uint64_t size) noexcept;
    // The file, still open, under the name `to`, when no file has that name. The handle stays valid.
    Made rename(const std::string& from, const std::string& to) noexcept;
    void close() noexcept;
    bool isOpen() const noexcept;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace atsrecord

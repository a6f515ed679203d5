// What the recorder asks of the system: where its own library lies, a folder for the recordings, a file that is
// created new and written in large pieces, and a line added to the log. Everything here is made outside the frames
// of the steady state: at Load, at Initialize, at Dispose, and when the buffer of a recording is full.
#pragma once

#include <string>
#include <string_view>

namespace atsrecord {

// The library that holds this code, and its folder ending in a separator; empty when the system does not say.
std::string ownFile();
std::string ownFolder();

// Whether both files can be read and hold the same bytes.
bool sameContents(const std::string& a, const std::string& b);

// `name` relative to `folder` (ending in a separator), or `name` itself when it is an absolute path.
std::string besides(const std::string& folder, const std::string& name);

// The file name without its folder and extension: "Ats" for "plugins/Ats.dll".
std::string stemOf(const std::string& path);

// A path of the settings (UTF-8, or on Windows also the system's code page) as the calls below take it: on Windows,
// the system's code page, as the recorder's own folder comes; elsewhere as it is. False when the path has a letter
// that the code page has not.
bool toSystemPath(std::string& path);
// Such a path back in UTF-8, as atshost's loader (PluginLibrary) takes every path; elsewhere as it is.
std::string fromSystemPath(const std::string& path);

// The system's text for the latest error of the calls below.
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

// A file made new for writing: never one that is there already.
class NewFile {
public:
    enum class Made { Yes, Exists, Failed };
    Made create(const std::string& path) noexcept;
    // All of `bytes` or false (a full disk, a failing device).
    bool write(std::string_view bytes) noexcept;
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

// Running a built program from a test: in a folder of its own, its output in files, as a Linux program or under
// Wine; and the files it reads and writes.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace atstest {

// A folder of its own for the running test, named after it (and the process, so that the same test in the Linux
// and the Wine runs never share one): made empty when the test starts, removed with everything in it when it ends.
class TestFolder {
public:
    explicit TestFolder(std::string_view prefix);

    const std::filesystem::path& path() const noexcept { return *path_; }
    operator const std::filesystem::path&() const noexcept { return *path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return *path_ / name; }

private:
    // Removes the folder with everything in it.
    struct Remove {
        void operator()(const std::filesystem::path* path) const noexcept;
    };
    std::unique_ptr<const std::filesystem::path, Remove> path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// Every entry below the folder, by relative path: a file's bytes, a link's target ("link to …"), or "folder".
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// The text with every `what` replaced by `with`, left to right (what `with` brings in is not searched again).
std::string replaceAll(std::string text, const std::string& what, const std::string& with);

// The environment variable `name`, or `otherwise` where it is unset or empty.
std::string environment(const char* name, const std::string& otherwise);

// The words of a command line ("wine /path/atshost.exe").
std::vector<std::string> splitCommand(const std::string& line);

struct Run {
    std::vector<std::string> command;
    std::filesystem::path dir;  // the program's current folder
    long fileSizeLimit = -1;    // bytes a file may grow to (writes beyond fail, as on a full disk); -1: no limit
};

struct Ran {
    int exit = -1;  // the exit code, or 128 + the signal that ended it
    std::string out;
    std::string err;  // CRLF read as LF
};

// Runs the command with stdin from /dev/null, stdout and stderr into files of `scratch` (outside `run.dir`).
Ran runProgram(const Run& run, const std::filesystem::path& scratch);

}  // namespace atstest

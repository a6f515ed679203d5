// The files a run writes. Every output is checked before the run starts (it is not one of the run's inputs, not
// another output, and can be created), written to a temporary file beside it, and put in place only when the
// whole run is done, together with the run's other outputs. A run that ends on an error leaves every output path
// as it was: no new file, no partial file, an older file of that name untouched.
//
// An output that is a symbolic link is written through it: the temporary file goes beside the file the link leads
// to and replaces that file, so the link stays. A link that leads nowhere, to anything but a regular file, or into
// /proc (/dev/stdout: a file some process holds open) is refused.
//
// A run interrupted by SIGINT or SIGTERM (on Windows: Ctrl-C, Ctrl-Break or the console closed) removes its
// temporary files before the process ends as the signal ends it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace atshost {

class OutputFile {
public:
    // Opens the temporary file beside `target`, the file that `path` names once links are followed, under a name
    // that no file has (not even a link that leads nowhere) and that names none of `taken`, the other files of the
    // run. Throws InputError naming `path` when it cannot be created.
    OutputFile(std::string path, std::string target, const std::vector<std::string>& taken = {});
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes);
    const std::string& path() const noexcept { return path_; }

private:
    friend class RunFiles;
    void close();   // throws InputError when a write or the close failed
    void rename();  // into place; throws InputError

    std::string path_;
    std::string target_;
    std::string temp_;
    int slot_ = -1;  // where the interrupt handler finds temp_, or -1
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    bool done_ = false;
};

// The inputs and outputs of one run.
class RunFiles {
public:
    // A file the run reads, `what` names it in messages ("the script", "the plug-in").
    void input(std::string path, std::string what);
    // An output asked for by `option` ("--trace"); checked at once against the inputs and the outputs so far,
    // then opened. Throws InputError.
    OutputFile& output(std::string path, std::string option);
    // Every output in place, or none: the temporary files are closed first (a failed write is reported before
    // anything is renamed), then renamed one by one. Throws InputError.
    void commit();

private:
    struct Named {
        std::string path;
        std::string what;
        std::string target = {};  // outputs: the file written, links followed
    };
    std::vector<Named> inputs_;
    std::vector<Named> outputs_;
    std::vector<std::unique_ptr<OutputFile>> files_;
};

}  // namespace atshost

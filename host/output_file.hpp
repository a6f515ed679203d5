// An output file that appears only when complete: written to a temporary file beside it and renamed over the
// destination on commit. Dropped without commit (bad input, an error half-way), it leaves nothing behind and
// keeps an older file of that name as it was.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace atshost {

class OutputFile {
public:
    // Opens the temporary file. Throws InputError naming the destination when it cannot be created.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes);
    // Closes and renames into place. Throws InputError when that fails.
    void commit();

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace atshost

// Fuzz target of atshost's command line: the input is an argument vector, each argument ended by a NUL byte (the
// last one may go without). parseCommandLine goes on (-1) with nothing printed, prints help on `out` only (0), or
// refuses the command line with one line "atshost: what" on `err` (2), at most maxMessage bytes and printable.
//
// It only reads the command line: parseCommandLine binds the chosen command to the values read and never runs it,
// and this target never calls what it bound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "fuzz/read_checks.hpp"
#include "host/commands/command_line.hpp"

namespace {

using namespace atsfuzz::readers;

std::vector<std::string> arguments(std::string_view bytes) {
    std::vector<std::string> args;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        args.emplace_back(bytes.substr(0, end));
        bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
    }
    return args;
}

// A stream into memory; text() closes it and hands back what was written.
class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&buffer_, &size_)) {
        if (file_ == nullptr) fail("open_memstream", "");
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    ~MemoryStream() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(buffer_);
    }
    std::FILE* file() const { return file_; }
    std::string text() {
        std::fclose(file_);
        file_ = nullptr;
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

std::string shown(const std::vector<std::string>& args) { return fmt::format("[{}]", fmt::join(args, "] [")); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = arguments({reinterpret_cast<const char*>(data), size});
    MemoryStream out;
    MemoryStream err;
    atshost::CommandLine line;
    int code = 0;
    try {
        code = atshost::parseCommandLine(args, line, out.file(), err.file());
    } catch (const std::exception& e) {
        fail("an exception left parseCommandLine", fmt::format("{}: {}", e.what(), shown(args)));
    } catch (...) {
        fail("an exception that is no std::exception left parseCommandLine", shown(args));
    }
    const std::string printed = out.text();
    const std::string message = err.text();
    switch (code) {
        case -1:
            if (!printed.empty() || !message.empty()) fail("printed, yet goes on", printed + message);
            if (!line.run) fail("goes on without a command", shown(args));
            break;
        case 0:
            if (printed.empty() || !message.empty()) fail("help without help, or with an error", printed + message);
            break;
        case 2: {
            if (!printed.empty()) fail("a refusal that prints on standard output", printed);
            if (!message.starts_with("atshost: ") || !message.ends_with('\n')) {
                fail("a refusal that is not one line \"atshost: what\"", message);
            }
            checkOneLine(std::string_view(message).substr(0, message.size() - 1), "the refusal");
            break;
        }
        default:
            fail("an exit code other than -1, 0 and 2", fmt::format("{}", code));
    }
    return 0;
}

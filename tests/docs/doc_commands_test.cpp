// The commands shown in the README and in docs/ are run, and what they print is compared with what the page shows.
//
// A page shows a command and its output in a block fenced as ```console: a line "$ COMMAND" is a command, the lines
// after it up to the next command or the end of the block are exactly what it prints (stdout and stderr together).
// Every block runs in a fresh folder that looks like the top of a checkout after `make dist`: dist/linux-x86_64/
// with atshost and the plug-ins of this build, and examples/, tests/ and bench/ of the source tree. Blocks fenced
// as ```sh (installs, commands that take minutes, Windows commands) are shown only, never run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Command {
    int line = 0;
    std::string text;
    std::string output;
};

struct Block {
    std::string page;  // relative to the source tree
    int line = 0;
    std::vector<Command> commands;
};

std::vector<Block> blocksOf(const fs::path& source, const std::string& page) {
    std::ifstream in(source / page);
    std::vector<Block> blocks;
    std::string line;
    bool inside = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!inside && line == "```console") {
            inside = true;
            blocks.push_back({page, number, {}});
        } else if (inside && line == "```") {
            inside = false;
        } else if (inside && line.rfind("$ ", 0) == 0) {
            blocks.back().commands.push_back({number, line.substr(2), ""});
        } else if (inside && !blocks.back().commands.empty()) {
            blocks.back().commands.back().output += line + "\n";
        }
    }
    return blocks;
}

std::vector<Block> allBlocks() {
    const fs::path source = SOURCE_DIR;
    std::vector<std::string> pages{"README.md"};
    for (const auto& entry : fs::directory_iterator(source / "docs")) {
        if (entry.path().extension() == ".md") pages.push_back("docs/" + entry.path().filename().string());
    }
    std::sort(pages.begin(), pages.end());
    std::vector<Block> blocks;
    for (const std::string& page : pages) {
        for (Block& block : blocksOf(source, page)) blocks.push_back(std::move(block));
    }
    return blocks;
}

void PrintTo(const Block& block, std::ostream* os) { *os << block.page << ":" << block.line; }

// Stdout and stderr of a shell command run in `dir`.
std::string run(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && { " + command + " ; } 2>&1";
    std::FILE* pipe = popen(line.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

class DocCommands : public testing::TestWithParam<Block> {};

TEST_P(DocCommands, PrintWhatThePageShows) {
    const Block& block = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("atsdoc-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "dist" / "linux-x86_64");
    fs::create_symlink(ATSHOST, dir / "dist" / "linux-x86_64" / "atshost");
    for (const auto& entry : fs::directory_iterator(PLUGINS_DIR)) {
        if (entry.path().extension() == ".so") {
            fs::create_symlink(entry.path(), dir / "dist" / "linux-x86_64" / entry.path().filename());
        }
    }
    for (const char* part : {"examples", "tests", "bench"}) {
        fs::create_directory_symlink(fs::path(SOURCE_DIR) / part, dir / part);
    }
    for (const Command& command : block.commands) {
        EXPECT_EQ(run(dir, command.text), command.output)
            << block.page << ":" << command.line << ": $ " << command.text;
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Pages, DocCommands, testing::ValuesIn(allBlocks()), [](const auto& info) {
    std::string name = info.param.page + "_" + std::to_string(info.param.line);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

}  // namespace

// atshost demo: every output of every bundled drive, in a folder it makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/commands/commands.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

class AtshostOutput : public testing::Test {
protected:
    static std::string read(const fs::path& path) { return atstest::readFile(path); }

    atstest::TestFolder dir_{"atshost-out"};
};

// The demo makes its output folder (and the folders above it) and puts every output of every drive in it, then
// prints each drive's summary with the paths.
TEST_F(AtshostOutput, DemoWritesEveryOutputOfEveryDrive) {
    atshost::DemoOptions options;
    options.plugins = fs::path(PLUGIN_orsadastd).parent_path().string();
    options.out = (dir_ / "new" / "demo").string();
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(atshost::demoCommand(options, "atshost", out, stderr), 0);
    std::rewind(out);
    std::string printed;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) printed += static_cast<char>(c);
    std::fclose(out);
    for (const char* stem : {"ats-speed-codes", "orsadafirst-deadman-cycle", "orsadagov-overspeed-cutoff",
                             "orsadastd-beacon-trip"}) {
        for (const char* extension : {".csv", ".svg", ".html"}) {
            const fs::path file = fs::path(options.out) / (std::string(stem) + extension);
            EXPECT_GT(fs::exists(file) ? fs::file_size(file) : 0, 0u) << file;
            EXPECT_NE(printed.find(file.string() + "\n"), std::string::npos) << "not printed: " << file;
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(options.out), fs::directory_iterator{}), 12);
}

}  // namespace

// Output files: they appear only when the run commits them, together, and a link is written through.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/output/output_file.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

class AtshostOutput : public testing::Test {
protected:
    static std::string read(const fs::path& path) { return atstest::readFile(path); }

    atstest::TestFolder dir_{"atshost-out"};
};

TEST_F(AtshostOutput, OutputsAppearOnlyOnCommitAndTogether) {
    const fs::path trace = dir_ / "out.csv";
    const fs::path plot = dir_ / "out.svg";
    std::ofstream(trace) << "older";
    {
        atshost::RunFiles files;
        files.output(trace.string(), "--trace").write("half");
    }  // dropped: the older file stays, no temporary is left
    EXPECT_EQ(read(trace), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
    {
        atshost::RunFiles files;
        files.output(trace.string(), "--trace").write("new\n");
        files.output(plot.string(), "--plot").write("<svg/>");
        EXPECT_EQ(read(trace), "older");
        EXPECT_FALSE(fs::exists(plot));
        files.commit();
    }
    EXPECT_EQ(read(trace), "new\n");
    EXPECT_EQ(read(plot), "<svg/>");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 2);
}

// An output that is a link is written through it: the link stays, the file it leads to gets the bytes, and the
// temporary file is made beside that file (the link's folder may be one the run cannot write).
TEST_F(AtshostOutput, AnOutputThatIsALinkIsWrittenThroughIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // made in order: name, where it leads
        std::string output;
    };
    const std::vector<Case> cases = {
        {"relative, from a folder", {{"ln/latest.csv", "real/target.csv"}}, "ln/latest.csv"},
        {"absolute", {{"abs.csv", (dir_ / "ln/real/target.csv").string()}}, "abs.csv"},
        {"a link to a link", {{"ln/latest.csv", "real/target.csv"}, {"chain.csv", "ln/latest.csv"}}, "chain.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "ln");
        fs::create_directories(dir_ / "ln/real");
        atstest::writeFile(dir_ / "ln/real/target.csv", "old\n");
        for (const auto& [name, to] : c.links) {
            fs::remove(dir_ / name);
            fs::create_symlink(to, dir_ / name);
        }
        {
            atshost::RunFiles files;
            files.output((dir_ / c.output).string(), "--trace").write("new\n");
            EXPECT_TRUE(fs::exists(dir_ / "ln/real/target.csv.partial"));
            files.commit();
        }
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
            EXPECT_EQ(fs::read_symlink(dir_ / name), to) << name;
        }
        EXPECT_EQ(read(dir_ / "ln/real/target.csv"), "new\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "ln/real"), fs::directory_iterator{}), 1);
        for (const auto& [name, to] : c.links) fs::remove(dir_ / name);
    }
}

}  // namespace

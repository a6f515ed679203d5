// The command line: options read into a command's values, and the names nearest to a mistyped one.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/commands/command_line.hpp"
#include "host/commands/commands.hpp"
#include "host/commands/near_name.hpp"

namespace {

// Reads `args` with the options of one command, as the command line does (CLI11 takes them last first).
template <class Options>
Options parsed(void (*declare)(CLI::App&, Options&), std::vector<std::string> args) {
    CLI::App app;
    Options options;
    declare(app, options);
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    return options;
}

// --step takes what a drive's step line takes; its range is checked where it replaces the drive's step.
TEST(CommandLine, StepTakesTheFormsOfTheStepLine) {
    for (const auto& [text, seconds] : {std::pair{"1/60", 1.0 / 60}, std::pair{"0.02", 0.02}, std::pair{"5", 5.0}}) {
        EXPECT_EQ(parsed(atshost::driveOptions, {"p.so", "d.drive", "--step", text}).step, seconds) << text;
        EXPECT_EQ(parsed(atshost::lockOptions, {"p.so", "d.drive", "-o", "l.script", "--step", text}).step, seconds)
            << text;
        atshost::CommandLine line;
        EXPECT_EQ(atshost::parseCommandLine({"drive", "p.so", "d.drive", "--step", text}, line, stderr, stderr), -1);
        EXPECT_TRUE(line.run) << text;
    }
}

// Every command of the table is chosen by its name; none is without its row.
TEST(CommandLine, EachRowIsACommand) {
    for (const atshost::CommandRow& row : atshost::commandTable()) {
        CLI::App app;
        const auto run = row.declare(app);
        EXPECT_TRUE(run) << row.name;
        std::FILE* out = std::tmpfile();
        atshost::CommandLine line;
        EXPECT_EQ(atshost::parseCommandLine({row.name, "--help"}, line, out, stderr), 0) << row.name;
        std::fclose(out);
    }
}

TEST(NearName, OneEditForShortNamesTwoForLonger) {
    const std::vector<std::string> known = {"run", "drive", "lock", "cab", "diff", "demo", "--plot", "--profile"};
    const struct {
        const char* typed;
        const char* near;  // "" none
    } cases[] = {
        {"driv", "drive"},   {"dirve", "drive"}, {"rnu", "run"},      {"lokc", "lock"},       {"Drive", "drive"},
        {"--plott", "--plot"}, {"--prfile", "--profile"}, {"xyz", ""}, {"dr", ""}, {"--trace", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atshost::nearestName(c.typed, known).value_or(""), c.near) << c.typed;
    }
    EXPECT_EQ(atshost::editDistance("abcd", "abdc"), 1u);  // a swap of two side by side
    EXPECT_EQ(atshost::editDistance("", "abc"), 3u);
    EXPECT_EQ(atshost::editDistance("kitten", "sitting"), 3u);
}

}  // namespace

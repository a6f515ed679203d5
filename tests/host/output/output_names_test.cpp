// Every way an output and an input, or two outputs, can name one file, through the built atshost: spelt otherwise
// (./x, a/../x, doubled slashes, the folder's full path), through a symbolic or a hard link, or as the temporary name
// an output is written under before it is put in place. A clash is refused with one line before anything is
// written; a temporary name that some file of the folder or of the run has is passed over, so that every output
// ends up in its own file and every other file is as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;

const std::string script = "SetVehicleSpec brakeNotches=8\nInitialize 0\nElapse\nexpect brake=0\n";
const std::string drive = "step 0.25\nlimit time=5\nline length=500\ntarget at=0 speed=0\nexpect end=time\n";

// A file of the row's folder: its text, or "@folder", "@link:TARGET" (a symbolic link), "@hard:NAME" (a hard
// link to a file made before it).
struct File {
    std::string name;
    std::string text;
};

struct Row {
    const char* name;
    std::vector<File> files;
    std::vector<std::string> args;  // after the plug-in's path, which is {plugin} elsewhere; {dir}: the folder
    int exit;
    std::string err;  // for exit 2: the one line; else ""
    // For a run that passes: what each output holds afterwards ("trace", "plot"), by the name the run gave it;
    // every other file of the folder must be as it was.
    std::map<std::string, std::string> written = {};
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // An output that names an input.
        {"TraceIsTheScriptThroughItsFolder", {{"s.script", script}, {"sub", "@folder"}},
         {"run", "s.script", "--trace", "sub/../s.script"}, 2,
         "sub/../s.script: --trace names the script (s.script), which the run reads"},
        {"TraceIsTheScriptWithDoubledSlashes", {{"s.script", script}, {"sub", "@folder"}, {"sub/s.script", script}},
         {"run", "sub//s.script", "--trace", "sub/s.script"}, 2,
         "sub/s.script: --trace names the script (sub//s.script), which the run reads"},
        {"TraceIsTheScriptByItsFullPath", {{"s.script", script}},
         {"run", "s.script", "--trace", "{dir}/s.script"}, 2,
         "{dir}/s.script: --trace names the script (s.script), which the run reads"},
        {"TraceIsAHardLinkOfTheScript", {{"s.script", script}, {"t.csv", "@hard:s.script"}},
         {"run", "s.script", "--trace", "t.csv"}, 2, "t.csv: --trace names the script (s.script), which the run reads"},
        {"TraceIsALinkToTheScript", {{"s.script", script}, {"t.csv", "@link:./s.script"}},
         {"run", "s.script", "--trace", "t.csv"}, 2, "t.csv: --trace names the script (s.script), which the run reads"},
        {"PlotIsAHardLinkOfTheDrive", {{"d.drive", drive}, {"p.svg", "@hard:d.drive"}},
         {"drive", "d.drive", "--plot", "p.svg"}, 2, "p.svg: --plot names the drive (d.drive), which the run reads"},
        {"ReportIsTheDriveThroughALinkedFolder",
         {{"d.drive", drive}, {"sub", "@folder"}, {"up", "@link:sub"}},
         {"drive", "d.drive", "--report", "up/../d.drive"}, 2,
         "up/../d.drive: --report names the drive (d.drive), which the run reads"},

        // Two outputs that name one file.
        {"TwoOutputsSpeltOtherwise", {{"d.drive", drive}},
         {"drive", "d.drive", "--trace", "t.out", "--plot", "./t.out"}, 2,
         "./t.out: both --trace and --plot name this file"},
        {"TwoOutputsThroughAFolder", {{"d.drive", drive}, {"sub", "@folder"}},
         {"drive", "d.drive", "--trace", "sub/../t.out", "--report", "t.out"}, 2,
         "t.out: both --trace and --report name this file"},
        {"TwoOutputsWithDoubledSlashes", {{"d.drive", drive}, {"sub", "@folder"}},
         {"drive", "d.drive", "--plot", "sub//p.svg", "--report", "sub/p.svg"}, 2,
         "sub/p.svg: both --plot and --report name this file"},
        {"TwoOutputsHardLinked", {{"d.drive", drive}, {"t.csv", "older\n"}, {"p.svg", "@hard:t.csv"}},
         {"drive", "d.drive", "--trace", "t.csv", "--plot", "p.svg"}, 2,
         "p.svg: both --trace and --plot name this file"},
        {"AnOutputAndALinkToIt", {{"d.drive", drive}, {"t.csv", "older\n"}, {"p.svg", "@link:t.csv"}},
         {"drive", "d.drive", "--trace", "t.csv", "--plot", "p.svg"}, 2,
         "p.svg: both --trace and --plot name this file"},

        // The temporary name of an output that some other file has: passed over.
        {"TheScriptHasTheTracesTemporaryName", {{"t.partial", script}},
         {"run", "t.partial", "--trace", "t"}, 0, "", {{"t", "trace"}}},
        {"TheFolderHasTheTracesTemporaryNames", {{"s.script", script}, {"t.partial", "one\n"}, {"t.partial1", "two\n"}},
         {"run", "s.script", "--trace", "t"}, 0, "", {{"t", "trace"}}},
        {"ALinkThatLeadsNowhereHasTheTracesTemporaryName",
         {{"s.script", script}, {"sub", "@folder"}, {"t.partial", "@link:sub/none"}},
         {"run", "s.script", "--trace", "t"}, 0, "", {{"t", "trace"}}},
        // The plot's temporary name is the trace, which is not yet written when the plot's file is opened.
        {"AnEarlierOutputHasALaterOnesTemporaryName", {{"d.drive", drive}},
         {"drive", "d.drive", "--trace", "t.partial", "--plot", "t"}, 0, "", {{"t.partial", "trace"}, {"t", "plot"}}},
        {"ALaterOutputHasAnEarlierOnesTemporaryName", {{"d.drive", drive}},
         {"drive", "d.drive", "--trace", "t", "--plot", "t.partial"}, 0, "", {{"t", "trace"}, {"t.partial", "plot"}}},
        {"TheDriveHasATemporaryNameOfTheReport", {{"r.html.partial", drive}},
         {"drive", "r.html.partial", "--report", "r.html", "--trace", "r.html.partial1"}, 0, "",
         {{"r.html", "report"}, {"r.html.partial1", "trace"}}},
    };
    return table;
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// Every entry below the folder, by relative path: a file's bytes, a link's target, or "folder".
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), dir).string();
        if (it->is_symlink()) files[name] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) files[name] = "folder";
        else files[name] = atstest::readFile(it->path());
    }
    return files;
}

// What kind of output the text is.
std::string kindOf(const std::string& text) {
    if (text.starts_with("time_ms,")) return "trace";
    if (text.starts_with("<svg")) return "plot";
    if (text.starts_with("<!DOCTYPE html>")) return "report";
    return "something else: " + text.substr(0, 40);
}

class OutputNames : public testing::TestWithParam<Row> {
protected:
    atstest::TestFolder dir_{"atshost-output-names"};
    atstest::TestFolder scratch_{"atshost-output-names-out"};
};

TEST_P(OutputNames, ClashesRefusedAndTemporaryNamesPassedOver) {
    const Row& row = GetParam();
    const fs::path dir = dir_.path();
    for (const File& file : row.files) {
        const fs::path path = dir / file.name;
        if (file.text == "@folder") fs::create_directories(path);
        else if (file.text.starts_with("@link:")) fs::create_symlink(file.text.substr(6), path);
        else if (file.text.starts_with("@hard:")) fs::create_hard_link(dir / file.text.substr(6), path);
        else atstest::writeFile(path, file.text);
    }
    const auto before = snapshot(dir);

    std::vector<std::string> command = {ATSHOST, row.args[0], ECHO_PLUGIN};
    for (std::size_t i = 1; i < row.args.size(); ++i) command.push_back(replaceAll(row.args[i], "{dir}", dir.string()));
    const auto ran = atstest::runProgram({command, dir}, scratch_);

    EXPECT_EQ(ran.exit, row.exit) << ran.err;
    EXPECT_EQ(ran.err, row.err.empty() ? "" : replaceAll(row.err, "{dir}", dir.string()) + "\n");
    auto after = snapshot(dir);
    for (const auto& [name, kind] : row.written) {
        EXPECT_EQ(kindOf(after[name]), kind) << name;
        after.erase(name);
    }
    auto unchanged = before;
    for (const auto& [name, kind] : row.written) unchanged.erase(name);
    EXPECT_EQ(after, unchanged) << "a file of the folder changed, or one was added or taken away";
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

INSTANTIATE_TEST_SUITE_P(Rows, OutputNames, testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

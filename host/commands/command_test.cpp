// atshost test PATH... [--plugins DIR] [--jobs N] [--junit FILE.xml] [--coverage] [--coverage-json FILE]
//                      [--report-failures DIR]
//
// Each file runs in a child process of atshost (`atshost test --child FILE`), never in this one: a plug-in's state
// is one static record, and a library that one process loads twice by the same path is the same copy, so two files
// run in one process would share it. A child loads its plug-in afresh, runs the file as `run` or `drive` would run
// it alone and prints its result as one JSON line; a plug-in that crashes or hangs takes only its child with it.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/commands/command_inputs.hpp"
#include "host/commands/command_options.hpp"
#include "host/commands/commands.hpp"
#include "host/output/junit_writer.hpp"
#include "host/output/output_file.hpp"
#include "host/run/child_process.hpp"
#include "host/run/suite_runner.hpp"

namespace atshost {
namespace {

namespace fs = std::filesystem;

// The progress line on a terminal: files done of all, failures so far, elapsed time, written over itself.
class ProgressLine {
public:
    ProgressLine(std::FILE* to, std::size_t files) : to_(isTerminal(to) ? to : nullptr), files_(files) {}

    void show(std::size_t done, std::size_t failed) {
        if (to_ == nullptr) return;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started_;
        put(fmt::format("{}/{} files, {} failed, {:.1f} s", done, files_, failed, took.count()));
    }
    void clear() {
        if (to_ != nullptr && width_ > 0) put("");
    }

private:
    void put(const std::string& text) {
        fmt::print(to_, "\r{:<{}}\r{}", "", width_, text);
        std::fflush(to_);
        width_ = text.size();
    }

    std::FILE* to_;
    std::size_t files_;
    std::size_t width_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// A UTF-8 path as the file system's (on Windows fs::path would read a narrow string in the ANSI code page).
fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The folder of atshost itself, UTF-8.
std::string ownFolder() {
    const std::string self = ownProgramPath();
    const std::size_t slash = self.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

std::string timestampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

}  // namespace

void testOptions(CLI::App& command, TestOptions& test) {
    command.add_option("path", test.paths, "Call scripts, drives and folders of them (searched recursively)");
    command.add_option("--plugins", test.plugins, "Folder of the plug-ins (default: the folder of atshost)");
    command.add_option("--jobs", test.jobs, "Files run at once (default: every core)")->check(CLI::Range(1, 4096));
    optionalValue(command, "--junit", test.junit, "Write JUnit XML: one test case per file");
    command.add_flag("--coverage", test.coverage, "Print what the suite never exercised of each plug-in");
    optionalValue(command, "--coverage-json", test.coverageJson, "Write the same as JSON (implies --coverage)");
    optionalValue(command, "--report-failures", test.reportFailures, "Write each failing file's HTML report here");
    optionalValue(command, "--child", test.child, "")->group("");
}

int testCommand(const TestOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        const std::string pluginDir = options.plugins.empty() ? ownFolder() : options.plugins;
        if (options.child) {
            fmt::print(out, "{}", suiteResultLine(runSuiteFile(*options.child, pluginDir,
                                                               options.reportFailures.value_or(""))));
            return 0;
        }
        if (options.paths.empty()) {
            throw InputError("atshost test: no path given (atshost test DIR runs the scripts and drives in DIR)");
        }
        const std::vector<std::string> found = findSuiteFiles(options.paths);
        if (found.empty()) {
            throw InputError(fmt::format("{}: no .script or .drive file in it", fmt::join(options.paths, ", ")));
        }
        std::error_code error;
        if (!fs::is_directory(pathOf(pluginDir), error)) {
            throw InputError(fmt::format("{}: {} (--plugins DIR names the folder of the plug-ins)", pluginDir,
                                         fs::exists(pathOf(pluginDir), error) ? "is not a folder" : "no such folder"));
        }
        // The outputs are checked against the inputs before anything runs; the JUnit file and the coverage's are
        // written whole at the end, or not at all.
        RunFiles files;
        for (const std::string& file : found) files.input(file, "a file of the suite");
        OutputFile* junit = options.junit ? &files.output(*options.junit, "--junit") : nullptr;
        OutputFile* coverageJson = options.coverageJson ? &files.output(*options.coverageJson, "--coverage-json")
                                                        : nullptr;
        if (options.reportFailures) {
            fs::create_directories(pathOf(*options.reportFailures), error);
            if (!fs::is_directory(pathOf(*options.reportFailures), error)) {
                throw InputError(fmt::format("{}: cannot make the folder (--report-failures DIR)",
                                             *options.reportFailures));
            }
        }

        SuiteRunOptions run;
        run.program = ownProgramPath();
        run.pluginDir = pluginDir;
        run.reportDir = options.reportFailures.value_or("");
        run.jobs = options.jobs > 0 ? options.jobs : coreCount();
        ProgressLine progress(err, found.size());
        run.progress = [&](std::size_t done, std::size_t failed) { progress.show(done, failed); };
        const auto started = std::chrono::steady_clock::now();
        const std::vector<SuiteFileResult> results = runSuite(found, run);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        progress.clear();

        std::size_t failed = 0;
        JunitSuite suite{"atshost test", took.count(), timestampNow(), hostName(), {}, {}};
        for (const SuiteFileResult& r : results) {
            if (!r.passed) {
                failed += 1;
                fmt::print(out, "{}\n", r.failures.front());
            }
            suite.cases.push_back({r.path, r.plugin.empty() ? "atshost" : r.plugin, r.seconds, r.failures});
        }
        const bool coverage = options.coverage || options.coverageJson;
        if (coverage) {
            const std::vector<SuiteGaps> gaps = suiteGaps(results);
            const std::string json = suiteGapsJson(gaps);
            fmt::print(out, "{}", suiteGapsText(gaps));
            suite.properties.emplace_back("atshost.coverage", json);
            if (coverageJson != nullptr) coverageJson->write(json);
        }
        if (junit != nullptr) junit->write(junitXml(suite));
        files.commit();
        fmt::print(out, "{} passed, {} failed\n", results.size() - failed, failed);
        return failed == 0 ? 0 : 1;
    });
}

}  // namespace atshost

// A vehicle's regression suite (`atshost test`): the call scripts and drives found under the paths given, each run
// in a child process of atshost against the plug-in its `plugin` line names, several at a time; what each came to,
// and what the whole suite never exercised of each plug-in's profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace atshost {

// The .script and .drive files that `paths` name: a file as it is, a folder searched recursively, each folder's
// entries in name order; a file named twice runs once. Throws InputError for a path that is not there, a folder
// that cannot be read, or a file given by name that is neither a .script nor a .drive.
std::vector<std::string> findSuiteFiles(const std::vector<std::string>& paths);

// What one file exercised of its plug-in.
struct SuiteCoverage {
    std::set<std::int32_t> panelChanged;  // panel slots whose value changed from one frame to the next
    std::set<std::int32_t> soundPlayed;   // sound slots set to play, looping or once
    std::set<std::int32_t> keysPressed;   // KeyDown's keys
    std::set<std::int32_t> beaconTypes;   // SetBeaconData's types
    std::set<std::int32_t> tripBeacons;   // beacon types passed in the two seconds before a trip began
};

struct SuiteFileResult {
    std::string path;
    std::string plugin;  // its `plugin` line's name, or empty
    bool passed = false;
    std::vector<std::string> failures;  // "file:line: what", as `run` and `drive` print them
    double seconds = 0.0;               // the child's wall-clock time
    SuiteCoverage coverage;
};

// The plug-in file a `plugin NAME` line names in `pluginDir` (NAME.so or NAME.dll, letter case aside), or empty.
std::string findSuitePlugin(const std::string& pluginDir, const std::string& name);

// The work of one child: runs `file` as `atshost run` or `atshost drive` would run it alone, against the plug-in
// of its `plugin` line in `pluginDir`, watching what it exercises; bad input of the file is its failure. With
// `reportDir`, a failing file's report is written there (suiteReportName). Never throws.
SuiteFileResult runSuiteFile(const std::string& file, const std::string& pluginDir, const std::string& reportDir);

// The report's file name for a suite file: its path with '_' between its parts, every other character but ASCII
// letters, digits, '.' and '-' as %XX (each byte), and ".html"; two files never share a name.
std::string suiteReportName(const std::string& file);

// A child's result as the one JSON line it prints, and read back from what a child printed and how it ended (a
// child that crashed or printed no result fails its file with one line saying so).
std::string suiteResultLine(const SuiteFileResult& result);
SuiteFileResult readSuiteResult(const std::string& file, int exit, bool signalled, const std::string& output);

struct SuiteRunOptions {
    std::string program;    // atshost itself
    std::string pluginDir;
    std::string reportDir;  // empty: no reports
    unsigned jobs = 1;
    // Called after each file, one call at a time: files done, failures so far.
    std::function<void(std::size_t done, std::size_t failed)> progress;
};

// Runs every file in a child `program test --child FILE --plugins DIR [--report-failures DIR]`, `jobs` at a time.
// The results are in the files' order.
std::vector<SuiteFileResult> runSuite(const std::vector<std::string>& files, const SuiteRunOptions& options);

// What a suite never exercised of one plug-in's profile, each entry "slot name" or "type name".
struct SuiteGaps {
    std::string plugin;
    std::size_t files = 0;
    bool profiled = false;  // atshost has a profile of it; without one nothing is named
    struct Item {
        std::int32_t number;
        std::string name;
    };
    std::vector<Item> panel;       // named panel slots never changed
    std::vector<Item> sound;       // named sound slots never played
    std::vector<Item> keys;        // named keys never pressed
    std::vector<Item> beacons;     // named beacon types never passed
    std::vector<Item> tripCauses;  // beacon types whose checks trip, never seen causing a trip
};

// Per plug-in, in name order, over the files that ran (passed or failed).
std::vector<SuiteGaps> suiteGaps(const std::vector<SuiteFileResult>& results);
// The gaps as text lines for people and as JSON.
std::string suiteGapsText(const std::vector<SuiteGaps>& gaps);
std::string suiteGapsJson(const std::vector<SuiteGaps>& gaps);

}  // namespace atshost

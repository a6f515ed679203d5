#include "host/run/suite_runner.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "host/drive/ats_brake_watch.hpp"
#include "host/drive/drive.hpp"
#include "host/drive/drive_history.hpp"
#include "host/drive/drive_summary.hpp"
#include "host/input/text_input.hpp"
#include "host/output/output_file.hpp"
#include "host/output/report_writer.hpp"
#include "host/plugin/plugin_session.hpp"
#include "host/run/script_history.hpp"
#include "host/profile/profile.hpp"
#include "host/run/child_process.hpp"
#include "host/run/drive_sim.hpp"
#include "host/run/script_runner.hpp"
#include "host/script/call_script.hpp"
#include "interface/sound.hpp"

namespace atshost {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* pluginSuffix = ".dll";
#else
constexpr const char* pluginSuffix = ".so";
#endif

// Paths are UTF-8 inside atshost; a path from the system is made UTF-8 with '/' between its parts, so that a suite
// prints the same names on every platform.
fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
std::string textOf(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool isSuiteFile(const fs::path& path) { return path.extension() == ".script" || path.extension() == ".drive"; }

void addFolder(const fs::path& folder, std::vector<fs::path>& found) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(*it);
    if (error) throw InputError(fmt::format("{}: cannot read the folder: {}", textOf(folder), error.message()));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const fs::directory_entry& entry : entries) {
        if (entry.is_directory(error)) {
            addFolder(entry.path(), found);
        } else if (isSuiteFile(entry.path()) && entry.is_regular_file(error)) {
            found.push_back(entry.path());
        }
    }
}

// Watches a run: what it exercises of the plug-in, and, for a call script's report, its frames as a drive keeps them.
class CoverageWatch final : public CallObserver {
public:
    explicit CoverageWatch(SuiteCoverage& coverage) : coverage_(coverage) {}

    void keep(ScriptHistory* history) noexcept { history_ = history; }

    void call(const Call& call) override {
        if (call.entry == Entry::KeyDown) coverage_.keysPressed.insert(call.value);
        if (call.entry == Entry::SetBeaconData) {
            coverage_.beaconTypes.insert(call.beacon.type);
            beacons_.push_back({call.beacon.type, latestTime_});
        }
    }

    void frame(const PluginSession& session) override {
        const std::int32_t* panel = session.panel();
        const std::int32_t* sound = session.sound();
        if (frames_ > 0 && std::memcmp(panel, panel_.data(), sizeof panel_) != 0) {
            for (std::size_t s = 0; s < slotCount; ++s) {
                if (panel[s] != panel_[s]) coverage_.panelChanged.insert(static_cast<std::int32_t>(s));
            }
        }
        std::memcpy(panel_.data(), panel, sizeof panel_);
        for (std::size_t s = 0; s < slotCount; ++s) {
            const std::int32_t v = sound[s];
            if (v != ats::SoundStop && v != ats::SoundContinue && v != untouchedSlot) {
                coverage_.soundPlayed.insert(static_cast<std::int32_t>(s));
            }
        }
        // A trip as a drive counts it: the plug-in begins to brake harder than the driver's handle after a quiet
        // spell; the beacons passed shortly before it are taken as its cause.
        const ATS_VEHICLESTATE& state = session.state();
        const double t = state.time / 1000.0;
        latestTime_ = t;
        const bool braking = session.handles().brake > session.driver().brake;
        const bool tripped = watch_.frame(t, state.speed, braking);
        if (tripped) {
            for (const auto& [type, at] : beacons_) {
                if (t - at <= AtsBrakeWatch::tripGap) coverage_.tripBeacons.insert(type);
            }
        }
        std::erase_if(beacons_, [t](const auto& b) { return t - b.second > AtsBrakeWatch::tripGap; });
        if (history_ != nullptr) history_->frame(session);
        frames_ += 1;
    }

private:
    SuiteCoverage& coverage_;
    ScriptHistory* history_ = nullptr;
    AtsBrakeWatch watch_;
    std::array<std::int32_t, slotCount> panel_{};
    std::vector<std::pair<std::int32_t, double>> beacons_;  // type, time of the frame before it
    std::size_t frames_ = 0;
    double latestTime_ = 0.0;
};

// The points a failing file's report keeps, as `drive --report` keeps them.
constexpr std::size_t reportPoints = 60000;

void writeReport(const std::string& reportDir, const std::string& file, const std::string& plugin,
                 const DriveHistory& history, const DriveSummary& summary) {
    RunFiles files;
    files.input(file, "the file");
    OutputFile& out = files.output(textOf(pathOf(reportDir) / suiteReportName(file)), "--report-failures");
    out.write(reportHtml(history, summary, fmt::format("{} on {}", plugin, textOf(pathOf(file).filename()))));
    files.commit();
}

// The outcome of a run by the rules of `run` and `drive`: a failed expectation, or a run that checked nothing.
void runScript(const std::string& file, const std::string& pluginPath, const std::string& reportDir,
               SuiteFileResult& result) {
    const CallScript script = parseCallScript(readInputFile(file));
    if (!script.uses.any()) throw InputError(fmt::format("{}: no call in the file", script.path));
    const Profile* profile = bundledProfile(result.plugin);
    std::optional<ScriptHistory> history;
    if (!reportDir.empty()) history.emplace(script, profile, reportPoints);
    CoverageWatch watch(result.coverage);
    watch.keep(history ? &*history : nullptr);
    PluginSession plugin(pluginPath);
    plugin.observe(&watch);
    const ScriptResult ran = runCallScript(script, plugin, nullptr);
    plugin.observe(nullptr);
    plugin.dispose();
    result.failures = ran.failures;
    if (ran.frames == 0 && ran.failures.empty()) {
        result.failures.push_back(fmt::format("{}: no frame ran, {}: nothing was checked", script.path,
                                              script.expects
                                                  ? "and expect version= checks only what the host checked on loading"
                                                  : "and the script has no expect line"));
    } else if (ran.failures.empty() && !script.expects) {
        result.failures.push_back(fmt::format("{}: {} frame{}, but the script has no expect line: nothing was checked",
                                              script.path, ran.frames, ran.frames == 1 ? "" : "s"));
    }
    if (!result.failures.empty() && history && ran.frames > 0) {
        history->history().finish();
        writeReport(reportDir, file, result.plugin, history->history(), history->summary());
    }
}

void runDriveFile(const std::string& file, const std::string& pluginPath, const std::string& reportDir,
                  SuiteFileResult& result) {
    const Drive drive = parseDrive(readInputFile(file));
    const Profile* profile = bundledProfile(result.plugin);
    if (profile != nullptr) checkBeaconLimits(drive, *profile);
    std::optional<DriveHistory> history;
    if (!reportDir.empty()) history.emplace(drive, profile, HistoryWindow{}, reportPoints);
    CoverageWatch watch(result.coverage);
    PluginSession plugin(pluginPath);
    plugin.observe(&watch);
    const DriveSummary summary = runDrive(drive, plugin, nullptr, history ? &*history : nullptr);
    plugin.observe(nullptr);
    plugin.dispose();
    result.failures = checkSummary(drive.path, drive.expects, summary);
    if (result.failures.empty() && drive.expects.empty()) {
        result.failures.push_back(fmt::format("{}: the drive has no expect line: nothing was checked", drive.path));
    }
    if (!result.failures.empty() && history) writeReport(reportDir, file, result.plugin, *history, summary);
}

// The `plugin` line of a file, read before the file is run in full: its name and line.
std::pair<std::string, int> pluginLineOf(const std::string& file) {
    const InputFile input = readInputFile(file);
    if (pathOf(file).extension() == ".drive") {
        const Drive drive = parseDrive(input);
        return {drive.plugin, drive.pluginLine};
    }
    const CallScript script = parseCallScript(input);
    return {script.plugin, script.pluginLine};
}

nlohmann::json numbers(const std::set<std::int32_t>& set) {
    return nlohmann::json(std::vector(set.begin(), set.end()));
}
std::set<std::int32_t> numberSet(const nlohmann::json& list) {
    std::set<std::int32_t> set;
    for (const auto& n : list) set.insert(n.get<std::int32_t>());
    return set;
}

}  // namespace

std::vector<std::string> findSuiteFiles(const std::vector<std::string>& paths) {
    std::vector<fs::path> found;
    for (const std::string& given : paths) {
        const fs::path path = pathOf(given);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (fs::is_directory(status)) {
            addFolder(path, found);
        } else if (fs::is_regular_file(status)) {
            if (!isSuiteFile(path)) {
                throw InputError(fmt::format("{}: neither a .script nor a .drive (atshost test runs call scripts, "
                                             "drives and the folders that hold them)",
                                             given));
            }
            found.push_back(path);
        } else {
            throw InputError(fmt::format("{}: no such file or folder", given));
        }
    }
    std::vector<std::string> files;
    std::set<fs::path> seen;
    for (const fs::path& path : found) {
        std::error_code error;
        const fs::path same = fs::weakly_canonical(path, error);
        if (seen.insert(error ? path : same).second) files.push_back(textOf(path.lexically_normal()));
    }
    return files;
}

std::string findSuitePlugin(const std::string& pluginDir, const std::string& name) {
    if (name.empty()) return {};
    const fs::path exact = pathOf(pluginDir) / pathOf(name + pluginSuffix);
    std::error_code error;
    if (fs::is_regular_file(exact, error)) return textOf(exact);
    for (fs::directory_iterator it(pathOf(pluginDir), error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const fs::path& p = it->path();
        if (sameNameIgnoringCase(textOf(p.extension()), pluginSuffix) && sameNameIgnoringCase(textOf(p.stem()), name) &&
            it->is_regular_file(error)) {
            return textOf(p);
        }
    }
    return {};
}

std::string suiteReportName(const std::string& file) {
    std::string name;
    for (const char c : file) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x80 && std::isalnum(u)) || c == '.' || c == '-') {
            name += c;
        } else if (c == '/') {
            name += '_';
        } else {
            name += fmt::format("%{:02x}", u);
        }
    }
    return name + ".html";
}

SuiteFileResult runSuiteFile(const std::string& file, const std::string& pluginDir, const std::string& reportDir) {
    SuiteFileResult result;
    result.path = file;
    try {
        const auto [plugin, line] = pluginLineOf(file);
        result.plugin = plugin;
        if (plugin.empty()) {
            throw InputError(fmt::format("{}: no plugin line: atshost test runs each file against the plug-in its "
                                         "`plugin NAME` line names",
                                         file));
        }
        const std::string pluginPath = findSuitePlugin(pluginDir, plugin);
        if (pluginPath.empty()) {
            throw InputError(fmt::format("{}:{}: no plug-in {}{} in {} (--plugins DIR names the plug-ins' folder)",
                                         file, line, clip(plugin), pluginSuffix, pluginDir));
        }
        if (pathOf(file).extension() == ".drive") {
            runDriveFile(file, pluginPath, reportDir, result);
        } else {
            runScript(file, pluginPath, reportDir, result);
        }
    } catch (const std::exception& e) {
        result.failures.push_back(e.what());
    }
    result.passed = result.failures.empty();
    return result;
}

std::string suiteResultLine(const SuiteFileResult& result) {
    const SuiteCoverage& c = result.coverage;
    const nlohmann::json json = {
        {"plugin", result.plugin},
        {"passed", result.passed},
        {"failures", result.failures},
        {"coverage",
         {{"panel", numbers(c.panelChanged)},
          {"sound", numbers(c.soundPlayed)},
          {"keys", numbers(c.keysPressed)},
          {"beacons", numbers(c.beaconTypes)},
          {"tripBeacons", numbers(c.tripBeacons)}}},
    };
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

SuiteFileResult readSuiteResult(const std::string& file, int exit, bool signalled, const std::string& output) {
    SuiteFileResult result;
    result.path = file;
    // The result is the child's last line; anything before it (a sanitizer's or the C run-time's words) is kept
    // only when no result came.
    std::string_view text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const std::size_t start = text.rfind('\n');
    const std::string_view last = start == std::string_view::npos ? text : text.substr(start + 1);
    if (!signalled && exit == 0) {
        try {
            const nlohmann::json json = nlohmann::json::parse(last);
            result.plugin = json.at("plugin").get<std::string>();
            result.passed = json.at("passed").get<bool>();
            result.failures = json.at("failures").get<std::vector<std::string>>();
            const nlohmann::json& c = json.at("coverage");
            result.coverage = {numberSet(c.at("panel")), numberSet(c.at("sound")), numberSet(c.at("keys")),
                               numberSet(c.at("beacons")), numberSet(c.at("tripBeacons"))};
            if (result.passed == result.failures.empty()) return result;
        } catch (const nlohmann::json::exception&) {
        }
    }
    const std::string_view first = text.substr(0, text.find('\n'));
    result = SuiteFileResult{};
    result.path = file;
    result.failures.push_back(fmt::format("{}: the run ended {} before it gave a result{}{}", file,
                                          signalled ? fmt::format("on signal {}", exit - 128)
                                                    : fmt::format("with exit code {:#x}", static_cast<unsigned>(exit)),
                                          first.empty() ? "" : ": ", clip(first)));
    return result;
}

std::vector<SuiteFileResult> runSuite(const std::vector<std::string>& files, const SuiteRunOptions& options) {
    std::vector<SuiteFileResult> results(files.size());
    std::atomic<std::size_t> next{0};
    std::mutex reporting;
    std::size_t done = 0;
    std::size_t failed = 0;
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
            std::vector<std::string> args{"test", "--child", files[i], "--plugins", options.pluginDir};
            if (!options.reportDir.empty()) {
                args.push_back("--report-failures");
                args.push_back(options.reportDir);
            }
            const auto started = std::chrono::steady_clock::now();
            SuiteFileResult result;
            try {
                const ChildEnd end = runChild(options.program, args);
                result = readSuiteResult(files[i], end.exit, end.signalled, end.output);
            } catch (const InputError& e) {
                result.path = files[i];
                result.failures.push_back(e.what());
            }
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const std::lock_guard<std::mutex> hold(reporting);
            done += 1;
            if (!result.passed) failed += 1;
            results[i] = std::move(result);
            if (options.progress) options.progress(done, failed);
        }
    };
    const std::size_t jobs = std::clamp<std::size_t>(options.jobs, 1, std::max<std::size_t>(files.size(), 1));
    // The calling thread is one of the workers.
    std::vector<std::thread> others;
    for (std::size_t t = 1; t < jobs; ++t) others.emplace_back(work);
    work();
    for (std::thread& other : others) other.join();
    return results;
}

std::vector<SuiteGaps> suiteGaps(const std::vector<SuiteFileResult>& results) {
    std::map<std::string, std::pair<std::size_t, SuiteCoverage>> byPlugin;
    for (const SuiteFileResult& r : results) {
        if (r.plugin.empty()) continue;
        // Letter case aside, as the plug-in is found.
        std::string key = r.plugin;
        for (const auto& [name, _] : byPlugin) {
            if (sameNameIgnoringCase(name, r.plugin)) key = name;
        }
        auto& [files, all] = byPlugin[key];
        files += 1;
        all.panelChanged.insert(r.coverage.panelChanged.begin(), r.coverage.panelChanged.end());
        all.soundPlayed.insert(r.coverage.soundPlayed.begin(), r.coverage.soundPlayed.end());
        all.keysPressed.insert(r.coverage.keysPressed.begin(), r.coverage.keysPressed.end());
        all.beaconTypes.insert(r.coverage.beaconTypes.begin(), r.coverage.beaconTypes.end());
        all.tripBeacons.insert(r.coverage.tripBeacons.begin(), r.coverage.tripBeacons.end());
    }
    std::vector<SuiteGaps> gaps;
    for (const auto& [plugin, counted] : byPlugin) {
        const auto& [files, seen] = counted;
        SuiteGaps g;
        g.plugin = plugin;
        g.files = files;
        const Profile* profile = bundledProfile(plugin);
        g.profiled = profile != nullptr;
        if (profile != nullptr) {
            for (const NamedSlot& s : profile->panel) {
                if (s.kind == SlotKind::Unused || seen.panelChanged.contains(s.slot)) continue;
                g.panel.push_back({s.slot, s.name});
            }
            for (const NamedSlot& s : profile->sound) {
                if (s.kind == SlotKind::Unused || seen.soundPlayed.contains(s.slot)) continue;
                g.sound.push_back({s.slot, s.name});
            }
            for (const NamedKey& k : profile->keys) {
                if (!seen.keysPressed.contains(k.key)) g.keys.push_back({k.key, k.name});
            }
            for (const NamedBeacon& b : profile->beacons) {
                if (!seen.beaconTypes.contains(b.type)) g.beacons.push_back({b.type, b.name});
                if (!b.checks.empty() && !seen.tripBeacons.contains(b.type)) g.tripCauses.push_back({b.type, b.name});
            }
        }
        gaps.push_back(std::move(g));
    }
    return gaps;
}

namespace {

struct GapList {
    const char* key;   // in the JSON
    const char* text;  // for people
    const char* what;  // each item's number: slot, key, type
    std::vector<SuiteGaps::Item> SuiteGaps::*items;
};
constexpr std::array<GapList, 5> gapLists{{
    {"panel", "panel slots never changed", "slot", &SuiteGaps::panel},
    {"sound", "sound slots never played", "slot", &SuiteGaps::sound},
    {"keys", "keys never pressed", "key", &SuiteGaps::keys},
    {"beacons", "beacon types never passed", "type", &SuiteGaps::beacons},
    {"tripCauses", "trip causes never seen (a trip after a beacon of the type)", "type", &SuiteGaps::tripCauses},
}};

}  // namespace

std::string suiteGapsText(const std::vector<SuiteGaps>& gaps) {
    std::string text;
    for (const SuiteGaps& g : gaps) {
        text += fmt::format("coverage of {} ({} file{}):\n", g.plugin, g.files, g.files == 1 ? "" : "s");
        if (!g.profiled) {
            text += "  atshost has no profile of it: nothing is named to cover\n";
            continue;
        }
        for (const GapList& list : gapLists) {
            const auto& items = g.*list.items;
            std::string names;
            for (const SuiteGaps::Item& item : items) {
                names += fmt::format("{}{} {}", names.empty() ? "" : ", ", item.number, item.name);
            }
            text += fmt::format("  {}: {}\n", list.text, items.empty() ? "none" : names);
        }
    }
    return text;
}

std::string suiteGapsJson(const std::vector<SuiteGaps>& gaps) {
    nlohmann::json plugins = nlohmann::json::array();
    for (const SuiteGaps& g : gaps) {
        nlohmann::json one = {{"plugin", g.plugin}, {"files", g.files}, {"profiled", g.profiled}};
        for (const GapList& list : gapLists) {
            nlohmann::json items = nlohmann::json::array();
            for (const SuiteGaps::Item& item : g.*list.items) {
                items.push_back({{list.what, item.number}, {"name", item.name}});
            }
            one["never"][list.key] = items;
        }
        plugins.push_back(one);
    }
    return nlohmann::json{{"plugins", plugins}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace atshost

// Every plug-in page in docs/ against the built plug-in: the slots, keys and beacon types that its tables name
// are exactly those the library writes or acts on. A change to either side without the other fails here.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "interface/sound.hpp"
#include "tests/docs/doc_tables.hpp"
#include "tests/docs/plugin_probe.hpp"

namespace {

using atsdocs::Page;
using atsdocs::PluginProbe;
using atsdocs::Table;
using atsdocs::TableKind;

struct Documented {
    std::string name;  // the plug-in, as the deliverable is named
    std::string library;
    std::string page;  // relative to docs/
};

std::vector<Documented> documented() {
    return {
        {"orsadastd", PLUGIN_orsadastd, "orsadastd.md"},
        {"orsadagov", PLUGIN_orsadagov, "orsadagov.md"},
        {"orsadafirst", PLUGIN_orsadafirst, "orsadafirst.md"},
        {"Ats", PLUGIN_Ats, "ats.md"},
    };
}

void PrintTo(const Documented& d, std::ostream* os) { *os << d.name; }

std::string pagePath(const Documented& d) { return std::string(DOCS_DIR) + "/" + d.page; }

std::string listOf(const std::set<std::int32_t>& numbers) {
    return numbers.empty() ? "none" : fmt::format("{}", fmt::join(numbers, ", "));
}

// Compares a table's numbers with what the plug-in does and says where they part.
void expectSameNumbers(const Page& page, TableKind kind, const std::set<std::int32_t>& actual, const char* what) {
    const Table& table = page.table(kind);
    const std::set<std::int32_t> claimed = table.numbers();
    std::set<std::int32_t> onlyClaimed;
    std::set<std::int32_t> onlyActual;
    std::set_difference(claimed.begin(), claimed.end(), actual.begin(), actual.end(),
                        std::inserter(onlyClaimed, onlyClaimed.end()));
    std::set_difference(actual.begin(), actual.end(), claimed.begin(), claimed.end(),
                        std::inserter(onlyActual, onlyActual.end()));
    EXPECT_TRUE(onlyClaimed.empty() && onlyActual.empty())
        << page.path << ":" << table.line << ": the \"" << atsdocs::kindName(kind) << "\" table names "
        << listOf(claimed) << "; the plug-in " << what << " " << listOf(actual) << ".\n  in the table only: "
        << listOf(onlyClaimed) << "\n  in the plug-in only: " << listOf(onlyActual);
}

class PluginPage : public testing::TestWithParam<Documented> {
protected:
    Page page() const { return atsdocs::readPage(pagePath(GetParam())); }
    PluginProbe probe{GetParam().library};
};

INSTANTIATE_TEST_SUITE_P(Docs, PluginPage, testing::ValuesIn(documented()),
                         [](const auto& info) { return info.param.name; });

// The parts every plug-in page has, in the same order, so that a vehicle author finds the same things in the same
// places on every page.
TEST_P(PluginPage, HasEveryPartInOrder) {
    const Page p = page();
    std::ptrdiff_t previous = -1;
    const char* previousPart = "the start";
    for (const char* part : {"Start modes", "Keys", "What a frame returns", "Panel slots", "Sound slots", "Beacons",
                             "Choices"}) {
        const auto it = std::find_if(p.headings.begin(), p.headings.end(),
                                     [&](const std::string& h) { return h.rfind(part, 0) == 0; });
        if (it == p.headings.end()) {
            ADD_FAILURE() << p.path << ":1: no section whose heading starts with \"" << part << "\"";
            continue;
        }
        const std::ptrdiff_t at = it - p.headings.begin();
        EXPECT_GT(at, previous) << p.path << ": the section \"" << *it << "\" comes before \"" << previousPart
                                << "\"; the parts go in the order of docs/README.md";
        previous = at;
        previousPart = part;
    }
    for (const auto& [kind, table] : p.tables)
        EXPECT_FALSE(table.numbers().empty())
            << p.path << ":" << table.line << ": the \"" << atsdocs::kindName(kind) << "\" table names no number";
    for (const char* platform : {"win32", "win64"}) {
        const std::string file = fmt::format("dist/{}/{}.dll", platform, GetParam().name);
        EXPECT_NE(p.text.find(file), std::string::npos) << p.path << ":1: does not name the file to install, " << file;
    }
}

// "The host must supply at least P panel slots and S sound slots": one past the highest slot of each table.
TEST_P(PluginPage, StatesTheArrayLengthsTheTablesNeed) {
    const Page p = page();
    const auto lengths = atsdocs::statedArrayLengths(p.text);
    ASSERT_TRUE(lengths) << p.path << ":1: does not say \"at least P panel slots and S sound slots\"";
    const std::set<std::int32_t> panel = p.table(TableKind::PanelSlots).numbers();
    const std::set<std::int32_t> sound = p.table(TableKind::SoundSlots).numbers();
    ASSERT_FALSE(panel.empty() || sound.empty());
    EXPECT_EQ(lengths->panel, *panel.rbegin() + 1) << p.path << ": the panel length";
    EXPECT_EQ(lengths->sound, *sound.rbegin() + 1) << p.path << ": the sound length";
}

TEST_P(PluginPage, PanelSlotsAreTheSlotsWritten) {
    const Page p = page();
    const PluginProbe::Written w = probe.panelSlots();
    expectSameNumbers(p, TableKind::PanelSlots, w.everyFrame, "writes in every frame");
    EXPECT_EQ(w.someFrame, w.everyFrame) << "slots written in some frames only: the tables say every frame";
    // A row whose meaning reads "always N" holds N in every frame.
    for (const atsdocs::TableRow& row : p.table(TableKind::PanelSlots).rows) {
        if (row.cells.size() < 2) continue;
        const auto always = atsdocs::alwaysValue(row.cells[1]);
        if (!always) continue;
        for (std::int32_t slot : row.numbers)
            EXPECT_EQ(probe.panelValuesSeen().at(slot), std::set<std::int32_t>{*always})
                << p.path << ":" << row.line << ": panel slot " << slot << " is documented as always " << *always;
    }
}

TEST_P(PluginPage, SoundSlotsAreTheSlotsWritten) {
    const PluginProbe::Written w = probe.soundSlots();
    expectSameNumbers(page(), TableKind::SoundSlots, w.everyFrame, "writes in every frame");
    EXPECT_EQ(w.someFrame, w.everyFrame) << "slots written in some frames only: the tables say every frame";
}

// The commands column of the sound table names exactly the commands each slot carries over every run of the
// probes (the page's keys and beacon types included, so that the rarer commands come up).
TEST_P(PluginPage, SoundCommandsAreTheCommandsSent) {
    const Page p = page();
    const Table& table = p.table(TableKind::SoundSlots);
    const auto column = table.column("commands");
    ASSERT_TRUE(column) << p.path << ":" << table.line << ": the sound table has no \"commands\" column";
    const auto listed = [&](TableKind kind) {
        const std::set<std::int32_t> numbers = p.table(kind).numbers();
        return std::vector<std::int32_t>(numbers.begin(), numbers.end());
    };
    probe.soundSlots();
    probe.actingKeys(listed(TableKind::Keys));
    probe.actingBeaconTypes(listed(TableKind::Beacons));
    const auto names = [](const std::set<std::int32_t>& commands) {
        std::vector<std::string> out;
        for (std::int32_t c : commands)
            out.push_back(c == ats::SoundStop   ? "SoundStop"
                          : c == ats::SoundLoop ? "SoundLoop"
                          : c == ats::SoundOnce ? "SoundOnce"
                          : c == ats::SoundContinue ? "SoundContinue"
                                                    : std::to_string(c));
        return fmt::format("{}", fmt::join(out, ", "));
    };
    for (const atsdocs::TableRow& row : table.rows) {
        if (row.cells.size() <= *column) continue;
        const std::set<std::int32_t> claimed = atsdocs::soundCommandsIn(row.cells[*column]);
        for (std::int32_t slot : row.numbers) {
            const auto seen = probe.soundCommandsSeen().find(slot);
            const std::set<std::int32_t> sent = seen == probe.soundCommandsSeen().end() ? std::set<std::int32_t>{}
                                                                                        : seen->second;
            EXPECT_EQ(claimed, sent) << p.path << ":" << row.line << ": sound slot " << slot << " is documented with "
                                     << names(claimed) << " but carries " << names(sent);
        }
    }
}

TEST_P(PluginPage, KeysAreTheKeysActedOn) {
    expectSameNumbers(page(), TableKind::Keys, probe.actingKeys(), "acts on keys");
}

TEST_P(PluginPage, BeaconsAreTheTypesActedOn) {
    expectSameNumbers(page(), TableKind::Beacons, probe.actingBeaconTypes(), "acts on beacon types");
}

}  // namespace

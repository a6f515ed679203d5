// docs/wiring.md against the plug-in pages: every plug-in's wiring section names exactly the panel slots, sound
// slots and keys that its page names (and so, through docs_match_test, that the plug-in writes and acts on), and
// a sound slot is wired as looping or once as the page's commands say.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interface/sound.hpp"
#include "tests/docs/doc_tables.hpp"

namespace {

using atsdocs::Page;
using atsdocs::TableKind;

// One test case: name serves as the heading to look for in wiring.md, as the name in messages and
// as the test's name; page is the file in the docs folder.
struct Plugin {
    const char* name;
    const char* page;
};
const Plugin plugins[] = {{"orsadastd", "orsadastd.md"}, {"orsadagov", "orsadagov.md"},
                          {"orsadafirst", "orsadafirst.md"}, {"Ats", "ats.md"}};

void PrintTo(const Plugin& p, std::ostream* os) { *os << p.name; }

std::string wiringPath() { return std::string(DOCS_DIR) + "/wiring.md"; }

// The section "## NAME" of the wiring page, read as a page of its own, with the line it starts on.
Page wiringSection(const std::string& name, int& firstLine) {
    std::ifstream in(wiringPath());
    std::string line;
    std::ostringstream section;
    bool inside = false;
    for (int number = 1; std::getline(in, line); ++number) {
        // The blank after the hashes keeps a ### heading inside its section; only the next
        // second-level heading ends it.
        if (line.rfind("## ", 0) == 0) {
            if (inside) break;
            inside = line == "## " + name;
            if (inside) firstLine = number;
        }
        if (inside) section << line << '\n';
    }
    // The failure is recorded without leaving the function, so an empty text is parsed next.
    if (!inside && section.str().empty()) ADD_FAILURE() << wiringPath() << ": no section \"## " << name << "\"";
    return atsdocs::parsePage(section.str(), wiringPath());
}

class Wiring : public testing::TestWithParam<Plugin> {};

TEST_P(Wiring, NamesExactlyTheSlotsAndKeysOfThePluginPage) {
    int first = 0;
    const Page wiring = wiringSection(GetParam().name, first);
    const Page page = atsdocs::readPage(std::string(DOCS_DIR) + "/" + GetParam().page);
    for (TableKind kind : {TableKind::PanelSlots, TableKind::SoundSlots, TableKind::Keys}) {
        // Compared as sets, so the order of the rows and a number given twice make no difference.
        const std::set<std::int32_t> wired = wiring.table(kind).numbers();
        const std::set<std::int32_t> documented = page.table(kind).numbers();
        EXPECT_EQ(wired, documented) << wiringPath() << ":" << first + wiring.table(kind).line - 1 << ": "
                                     << atsdocs::kindName(kind) << " of " << GetParam().name << ": wired "
                                     << fmt::format("{}", fmt::join(wired, ", ")) << ", the page names "
                                     << fmt::format("{}", fmt::join(documented, ", "));
    }
}

TEST_P(Wiring, SoundsLoopOrPlayOnceAsThePageSays) {
    int first = 0;
    const Page wiring = wiringSection(GetParam().name, first);
    const Page page = atsdocs::readPage(std::string(DOCS_DIR) + "/" + GetParam().page);
    const atsdocs::Table& documented = page.table(TableKind::SoundSlots);
    for (const atsdocs::TableRow& row : wiring.table(TableKind::SoundSlots).rows) {
        const std::string& kind = row.cells.back();
        for (std::int32_t slot : row.numbers) {
            // Gathers commands from every cell of the page's rows for this slot, so a command
            // named in any column counts.
            std::set<std::int32_t> commands;
            for (const atsdocs::TableRow& d : documented.rows) {
                if (!d.numbers.contains(slot)) continue;
                for (const std::string& cell : d.cells) commands.merge(atsdocs::soundCommandsIn(cell));
            }
            const bool loops = commands.contains(ats::SoundLoop);
            const bool once = commands.contains(ats::SoundOnce);
            // Checked in both directions: "loop" in the wiring's last column without the command
            // on the page fails, and so does the command without the word. A slot with both
            // commands needs both words, one with neither needs neither.
            EXPECT_EQ(kind.find("loop") != std::string::npos, loops)
                << wiringPath() << ":" << first + row.line - 1 << ": sound slot " << slot << " of " << GetParam().name;
            EXPECT_EQ(kind.find("once") != std::string::npos, once)
                << wiringPath() << ":" << first + row.line - 1 << ": sound slot " << slot << " of " << GetParam().name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, Wiring, testing::ValuesIn(plugins),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

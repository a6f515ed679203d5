// The built-in plug-in profiles (host/profile/) against the plug-in pages of docs/, which docs_match_test checks
// against the plug-ins: a profile names exactly the panel slots, sound slots, keys and beacon types of its page's
// tables, calls unused exactly the slots the page says are always one value, and a lamp that shows a limit is the
// lamp the page says shows it. A slot, key or beacon added on one side only fails here.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/profile/profile.hpp"
#include "tests/docs/doc_tables.hpp"

namespace {

using atsdocs::Page;
using atsdocs::TableKind;
using Numbers = std::set<std::int32_t>;

struct Documented {
    const char* plugin;
    const char* page;
};

constexpr Documented documented[] = {
    {"orsadastd", "orsadastd.md"}, {"orsadagov", "orsadagov.md"}, {"orsadafirst", "orsadafirst.md"}, {"Ats", "ats.md"}};

void PrintTo(const Documented& d, std::ostream* os) { *os << d.plugin; }

std::string listOf(const Numbers& numbers) {
    return numbers.empty() ? "none" : fmt::format("{}", fmt::join(numbers, ", "));
}

// The two sets are equal; the message names what only one side has.
void expectSame(const Numbers& inPage, const Numbers& inProfile, const std::string& where, const char* what) {
    Numbers onlyPage;
    Numbers onlyProfile;
    std::set_difference(inPage.begin(), inPage.end(), inProfile.begin(), inProfile.end(),
                        std::inserter(onlyPage, onlyPage.end()));
    std::set_difference(inProfile.begin(), inProfile.end(), inPage.begin(), inPage.end(),
                        std::inserter(onlyProfile, onlyProfile.end()));
    EXPECT_TRUE(onlyPage.empty() && onlyProfile.empty())
        << where << ": " << what << "\n  in the page only: " << listOf(onlyPage)
        << "\n  in the profile only: " << listOf(onlyProfile);
}

template <class List, class Field>
Numbers numbersOf(const List& list, Field field) {
    Numbers out;
    for (const auto& item : list) out.insert(item.*field);
    return out;
}

Numbers unusedOf(const std::vector<atshost::NamedSlot>& slots) {
    Numbers out;
    for (const auto& s : slots) {
        if (s.kind == atshost::SlotKind::Unused) out.insert(s.slot);
    }
    return out;
}

// "limit 0" or "26 km/h" in the text, the number a whole word.
bool namesLimit(const std::string& text, double limit) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (const std::string& form : {fmt::format("limit {:g}", limit), fmt::format("{:g} km/h", limit)}) {
        for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 1)) {
            const bool before = at > 0 && digit(text[at - 1]);
            const bool after = at + form.size() < text.size() && digit(text[at + form.size()]);
            if (!before && !after) return true;
        }
    }
    return false;
}

class ProfilePage : public testing::TestWithParam<Documented> {
protected:
    Page page() const { return atsdocs::readPage(std::string(DOCS_DIR) + "/" + GetParam().page); }
    const atshost::Profile& bundled() const {
        const atshost::Profile* p = atshost::bundledProfile(GetParam().plugin);
        if (p == nullptr) throw std::runtime_error(fmt::format("no built-in profile for {}", GetParam().plugin));
        return *p;
    }
};

INSTANTIATE_TEST_SUITE_P(Docs, ProfilePage, testing::ValuesIn(documented),
                         [](const auto& info) { return std::string(info.param.plugin); });

TEST_P(ProfilePage, NamesWhatThePageTablesName) {
    const Page p = page();
    const atshost::Profile& profile = bundled();
    EXPECT_EQ(profile.plugin, GetParam().plugin) << profile.path;
    const std::string where = fmt::format("{} against {}", profile.path, p.path);
    expectSame(p.table(TableKind::PanelSlots).numbers(), numbersOf(profile.panel, &atshost::NamedSlot::slot), where,
               "panel slots");
    expectSame(p.table(TableKind::SoundSlots).numbers(), numbersOf(profile.sound, &atshost::NamedSlot::slot), where,
               "sound slots");
    expectSame(p.table(TableKind::Keys).numbers(), numbersOf(profile.keys, &atshost::NamedKey::key), where, "keys");
    expectSame(p.table(TableKind::Beacons).numbers(), numbersOf(profile.beacons, &atshost::NamedBeacon::type), where,
               "beacon types");
}

// Unused panel slots are the rows "always N"; unused sound slots the rows whose sound is "none" or "—".
TEST_P(ProfilePage, UnusedSlotsAreThoseThePageSaysNeverChange) {
    const Page p = page();
    const atshost::Profile& profile = bundled();
    Numbers alwaysPanel;
    for (const atsdocs::TableRow& row : p.table(TableKind::PanelSlots).rows) {
        if (row.cells.size() >= 2 && atsdocs::alwaysValue(row.cells[1])) alwaysPanel.insert(row.numbers.begin(), row.numbers.end());
    }
    Numbers silentSound;
    for (const atsdocs::TableRow& row : p.table(TableKind::SoundSlots).rows) {
        if (row.cells.size() >= 2 && (row.cells[1] == "none" || row.cells[1] == "\u2014")) {
            silentSound.insert(row.numbers.begin(), row.numbers.end());
        }
    }
    const std::string where = fmt::format("{} against {}", profile.path, p.path);
    expectSame(alwaysPanel, unusedOf(profile.panel), where, "unused panel slots");
    expectSame(silentSound, unusedOf(profile.sound), where, "unused sound slots");
}

// A lamp that shows a limit: its row in the page names that many km/h ("speed-code lamp: 26 km/h", "limit 0").
TEST_P(ProfilePage, LimitLampsAreTheLampsThePageNamesTheLimitFor) {
    const Page p = page();
    const atshost::Profile& profile = bundled();
    for (const atshost::NamedSlot& slot : profile.panel) {
        if (!slot.limit) continue;
        const auto row = std::find_if(p.table(TableKind::PanelSlots).rows.begin(),
                                      p.table(TableKind::PanelSlots).rows.end(),
                                      [&](const atsdocs::TableRow& r) { return r.numbers.count(slot.slot) != 0; });
        ASSERT_NE(row, p.table(TableKind::PanelSlots).rows.end()) << profile.path << ": panel slot " << slot.slot;
        EXPECT_TRUE(row->cells.size() >= 2 && namesLimit(row->cells[1], *slot.limit))
            << profile.path << ": panel slot " << slot.slot << " shows limit " << *slot.limit << ", but " << p.path
            << ":" << row->line << " says \"" << (row->cells.size() >= 2 ? row->cells[1] : "") << "\"";
    }
}

// A key the profile marks `hold` is the key whose row in the page says it is "held while pressed", and no other.
TEST_P(ProfilePage, HeldKeysAreTheKeysThePageSaysAreHeld) {
    const Page p = page();
    const atshost::Profile& profile = bundled();
    Numbers heldInPage;
    for (const atsdocs::TableRow& row : p.table(TableKind::Keys).rows) {
        if (row.cells.size() >= 2 && row.cells[1].find("held while pressed") != std::string::npos) {
            heldInPage.insert(row.numbers.begin(), row.numbers.end());
        }
    }
    Numbers heldInProfile;
    for (const atshost::NamedKey& key : profile.keys) {
        if (key.hold) heldInProfile.insert(key.key);
    }
    expectSame(heldInPage, heldInProfile, fmt::format("{} against {}", profile.path, p.path), "held keys");
}

// Every built-in profile is of a documented plug-in, so that none goes unchecked.
TEST(Profiles, EveryBuiltInProfileIsOfADocumentedPlugin) {
    std::set<std::string> names;
    for (const Documented& d : documented) names.insert(d.plugin);
    const std::vector<std::string> builtIn = atshost::bundledProfileNames();
    EXPECT_EQ(std::set<std::string>(builtIn.begin(), builtIn.end()), names);
}

}  // namespace

// The table convention of the plug-in pages: what a first column names, and what breaks the convention.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "interface/sound.hpp"
#include "tests/docs/doc_tables.hpp"

namespace {

using atsdocs::parseNumberCell;
using Numbers = std::set<std::int32_t>;

struct CellCase {
    const char* cell;
    bool names;  // false: a row about "the rest"
    Numbers numbers;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the cell when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const CellCase& c, std::ostream* os) { *os << '"' << c.cell << '"'; }

class NumberCell : public testing::TestWithParam<CellCase> {};

TEST_P(NumberCell, NamesTheListedNumbers) {
    const auto parsed = parseNumberCell(GetParam().cell);
    // Presence is compared apart from the numbers, because a missing value and an empty set are
    // different answers.
    ASSERT_EQ(parsed.has_value(), GetParam().names);
    if (parsed) {
        EXPECT_EQ(*parsed, GetParam().numbers);
    }
}

// The cases cover each separator, both ways to write a range, and the markdown marks that are
// dropped. "any other (1 included)" must name nothing: the 1 sits in parentheses and the text left
// over starts with a letter.
INSTANTIATE_TEST_SUITE_P(Cells, NumberCell,
                         testing::Values(CellCase{"0", true, {0}},
                                         CellCase{"0 (deadman's grip)", true, {0}},
                                         CellCase{"8 / 9", true, {8, 9}},
                                         CellCase{"3, 4, 5, 6", true, {3, 4, 5, 6}},
                                         CellCase{"14 to 17", true, {14, 15, 16, 17}},
                                         CellCase{"20 \u2013 22", true, {20, 21, 22}},
                                         CellCase{"0, 2 to 4 and 9", true, {0, 2, 3, 4, 9}},
                                         CellCase{"5 or 7", true, {5, 7}},
                                         CellCase{"`-1`", true, {-1}},
                                         CellCase{"**2**", true, {2}},
                                         CellCase{"any other (1 included)", false, {}},
                                         CellCase{"others", false, {}},
                                         CellCase{"all others", false, {}},
                                         CellCase{"", false, {}}));

class BrokenCell : public testing::TestWithParam<const char*> {};

TEST_P(BrokenCell, IsRejected) { EXPECT_THROW(parseNumberCell(GetParam()), std::invalid_argument); }

// Each cell starts with a number and then fails differently: "7 and above" splits into "7" and
// "above", "3 to 1" runs backwards, "0 to 100000" is longer than the limit, "1, x" has an item
// that is no integer, and the last value does not fit 32 bits.
INSTANTIATE_TEST_SUITE_P(Cells, BrokenCell,
                         testing::Values("7 and above", "3 to 1", "0 to 100000", "1, x", "99999999999"));

const char* const page = R"(# p

## Start modes

| mode | what |
|---|---|
| 0 | on |

## Keys

Some prose before the table.

| key | effect |
|---|---|
| 0 (grip) | held |
| 8 / 9 | switch |
| any other | nothing |

A second table in the same section is not read:

| key | x |
|---|---|
| 42 | no |

## Panel slots (written every frame)

| slot | meaning |
|---|---|
| 0 to 2 | lamps |
| 3 | always 1 |

```
| 77 | inside a code block |
```

## Sound slots

| slot | sound | commands |
|---|---|---|
| 0 | bell | `SoundLoop` from load; `SoundStop` after key 3 |
| 1 | a \| b | always `SoundLoop` |
)";

TEST(Page, ReadsTheCheckedTables) {
    const atsdocs::Page p = atsdocs::parsePage(page, "p.md");
    // 42 is absent because it stands in the second table of the section, and the "any other" row
    // adds nothing. Likewise 77 is missing from the panel slots because its line is inside a code
    // fence.
    EXPECT_EQ(p.table(atsdocs::TableKind::Keys).numbers(), (Numbers{0, 8, 9}));
    EXPECT_EQ(p.table(atsdocs::TableKind::PanelSlots).numbers(), (Numbers{0, 1, 2, 3}));
    const atsdocs::Table& sound = p.table(atsdocs::TableKind::SoundSlots);
    // The header says "commands", so this also checks that case is ignored. It is an ASSERT
    // because the next lines index into the cells of this table.
    ASSERT_EQ(sound.column("Commands"), 2u);
    EXPECT_EQ(atsdocs::soundCommandsIn(sound.rows[0].cells[2]), (Numbers{ats::SoundLoop, ats::SoundStop}));
    // The escaped bar has to stay within one cell; splitting there would push the commands into a
    // fourth column.
    EXPECT_EQ(sound.rows[1].cells[1], "a | b");
    EXPECT_EQ(atsdocs::alwaysValue(p.table(atsdocs::TableKind::PanelSlots).rows[1].cells[1]), 1);
    EXPECT_EQ(p.table(atsdocs::TableKind::Keys).rows[1].line, 16);
    EXPECT_THROW(p.table(atsdocs::TableKind::Beacons), atsdocs::PageError);
}

// message is the complete expected text, with page name and line, not just a part of it.
struct BrokenPage {
    const char* text;
    const char* message;
};

void PrintTo(const BrokenPage& p, std::ostream* os) { *os << p.message; }

class BrokenPages : public testing::TestWithParam<BrokenPage> {};

TEST_P(BrokenPages, AreRejectedWithTheLine) {
    // EXPECT_THROW would check only the type of the exception; catching it here lets the whole
    // message be compared.
    try {
        atsdocs::parsePage(GetParam().text, "p.md");
        FAIL() << "accepted";
    } catch (const atsdocs::PageError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// A bad cell is reported at its own row, a section without a table at its heading, and a repeated
// section at the second heading. "Keys again" counts as a repeat because headings are matched by
// their start.
INSTANTIATE_TEST_SUITE_P(
    Pages, BrokenPages,
    testing::Values(BrokenPage{"## Keys\n\n| key | x |\n|---|---|\n| 1 to x | y |\n",
                               "p.md:5: first column: '1 to x' is not an integer"},
                    BrokenPage{"## Keys\n\n| key | x |\n| 1 | y |\n",
                               "p.md:4: table header is not followed by a |---| line"},
                    BrokenPage{"## Beacons\n\nNone.\n", "p.md:1: \"Beacons\" section has no table"},
                    BrokenPage{"## Keys\n| k |\n|---|\n| 1 |\n## Keys again\n",
                               "p.md:5: a second \"Keys\" section"}));

}  // namespace

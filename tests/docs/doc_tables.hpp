// Reads the machine-checked tables of a plug-in page in docs/ (the convention is described in docs/README.md).
//
// A checked table is the first markdown table under a heading whose text starts with "Keys", "Panel slots",
// "Sound slots" or "Beacons". Its first column names the numbers a row is about: a list of integers and ranges
// ("0", "8 / 9", "3, 4, 5, 6", "14 to 17", "0, 2 to 5 and 8 to 32"), with anything in parentheses ignored. A row
// whose first cell does not start with a number ("any other", "others") describes the rest and names none.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace atsdocs {

// A page that breaks the convention; the message is "file:line: what".
class PageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TableKind { Keys, PanelSlots, SoundSlots, Beacons };

struct TableRow {
    int line = 0;                       // line of the row in the page
    std::set<std::int32_t> numbers;     // empty for a row about "the rest"
    std::vector<std::string> cells;     // every cell, trimmed, as written
};

struct Table {
    int line = 0;                       // line of the heading
    std::vector<std::string> header;
    std::vector<TableRow> rows;

    std::set<std::int32_t> numbers() const;          // union of the rows' numbers
    std::optional<std::size_t> column(const std::string& name) const;  // by header text, case-insensitive
};

struct Page {
    std::string path;
    std::string text;                   // the whole page
    std::vector<std::string> headings;  // every heading's text, in order
    std::map<TableKind, Table> tables;  // the checked tables that the page has

    const Table& table(TableKind kind) const;  // throws PageError when the page lacks it
};

// Parses markdown text; `path` only names the page in messages.
Page parsePage(const std::string& text, const std::string& path);
Page readPage(const std::string& path);

// The numbers named by one first-column cell; nullopt for a cell about "the rest". Throws std::invalid_argument
// for a cell that starts with a number but does not follow the list syntax.
std::optional<std::set<std::int32_t>> parseNumberCell(const std::string& cell);

// The sound command names (SoundStop, SoundLoop, SoundOnce, SoundContinue) mentioned in a cell, as their values.
std::set<std::int32_t> soundCommandsIn(const std::string& cell);

// "always N ..." at the start of a cell gives N.
std::optional<std::int32_t> alwaysValue(const std::string& cell);

// The lengths in "at least P panel slots and S sound slots", if the text says so.
struct ArrayLengths {
    int panel = 0;
    int sound = 0;
};
std::optional<ArrayLengths> statedArrayLengths(const std::string& text);

const char* kindName(TableKind kind);

}  // namespace atsdocs

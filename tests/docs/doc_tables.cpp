/*
 * Turns the text of a documentation page into tables whose rows carry the integers they are about.
 * readPage loads the file and hands it to parsePage, which walks the lines, remembers which
 * checked heading still waits for its table, and splits table lines into cells. The first cell of
 * a data row goes through parseNumberCell, whose std::invalid_argument is turned into a PageError
 * with page and line. The remaining helpers take no part in parsing: callers apply them afterwards
 * to cells or to the whole text.
 */
#include "tests/docs/doc_tables.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#include "interface/sound.hpp"

namespace atsdocs {

namespace {

// Stripping '\r' as well lets a page with Windows line ends parse like any other, since
// std::getline leaves that character on the line.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The cells of a table line "| a | b |", split at every '|' that is not escaped.
std::vector<std::string> splitRow(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::string body = trim(line);
    if (!body.empty() && body.front() == '|') body.erase(0, 1);
    // The last '|' is only a border when no backslash precedes it; an escaped one belongs to the
    // cell. The size test keeps the index from wrapping below zero when a single character is
    // left.
    if (!body.empty() && body.back() == '|' && (body.size() < 2 || body[body.size() - 2] != '\\')) body.pop_back();
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (body[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += body[i];
        }
    }
    // The last cell has no '|' after it, so it is added here. The result therefore holds at least
    // one cell even for an empty body, which parsePage relies on when it calls cells.front().
    cells.push_back(trim(cell));
    return cells;
}

bool isSeparatorRow(const std::vector<std::string>& cells) {
    // Alignment colons are allowed, so ":---:" passes, but an empty cell does not.
    return std::all_of(cells.begin(), cells.end(), [](const std::string& c) {
        return !c.empty() && c.find_first_not_of(":-") == std::string::npos;
    });
}

std::optional<TableKind> kindOfHeading(const std::string& text) {
    static const std::pair<const char*, TableKind> prefixes[] = {
        {"Keys", TableKind::Keys},
        {"Panel slots", TableKind::PanelSlots},
        {"Sound slots", TableKind::SoundSlots},
        {"Beacons", TableKind::Beacons},
    };
    // Only the start has to match, so "Panel slots (written every frame)" is still the panel
    // table. The comparison is case-sensitive.
    for (const auto& [prefix, kind] : prefixes)
        if (text.rfind(prefix, 0) == 0) return kind;
    return std::nullopt;
}

std::int32_t parseInt(const std::string& text) {
    static const std::regex integer(R"(-?[0-9]+)");
    // The whole text is matched first because std::stoll alone would stop at the first non-digit
    // and read "1 to x" as 1. The range test then refuses values such as 99999999999, which fit a
    // long long but not 32 bits.
    if (!std::regex_match(text, integer)) throw std::invalid_argument(fmt::format("'{}' is not an integer", text));
    const long long v = std::stoll(text);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw std::invalid_argument(fmt::format("{} is outside 32 bits", text));
    return static_cast<std::int32_t>(v);
}

}  // namespace

// Drops parenthesised remarks and markdown marks, decides from the first character whether the
// cell lists numbers, then splits it into items. "0, 2 to 4 and 9" becomes the items "0", "2 to 4"
// and "9", and so the set 0, 2, 3, 4, 9.
std::optional<std::set<std::int32_t>> parseNumberCell(const std::string& cell) {
    std::string text;
    int depth = 0;
    for (char c : cell) {
        if (c == '(') ++depth;
        else if (c == ')') depth = std::max(0, depth - 1);
        else if (depth == 0 && c != '`' && c != '*') text += c;
    }
    text = trim(text);
    // This is the line between the two outcomes: "others" returns nullopt, but once a cell starts
    // with a number every item in it has to parse or the call throws.
    const bool numeric = !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) ||
                                           (text[0] == '-' && text.size() > 1 &&
                                            std::isdigit(static_cast<unsigned char>(text[1]))));
    if (!numeric) return std::nullopt;

    static const std::regex separator(R"(\s*(?:,|/|\band\b|\bor\b)\s*)");
    static const std::regex range(R"((-?[0-9]+)\s+to\s+(-?[0-9]+))");
    // The en dash takes three bytes in UTF-8, hence the length 3. "20–22" becomes "20 to 22", and
    // since the replacement holds no dash the loop ends.
    for (std::size_t at; (at = text.find("\u2013")) != std::string::npos;) text.replace(at, 3, " to ");
    std::set<std::int32_t> numbers;
    // The index -1 selects the text between the separators. Two separators in a row, as in "3, and
    // 4", leave an empty item, which is skipped.
    for (std::sregex_token_iterator it(text.begin(), text.end(), separator, -1), end; it != end; ++it) {
        const std::string item = trim(*it);
        if (item.empty()) continue;
        std::smatch m;
        if (std::regex_match(item, m, range)) {
            const std::int32_t from = parseInt(m[1]);
            const std::int32_t to = parseInt(m[2]);
            // The difference is taken in long long because it can exceed 32 bits. A range may span
            // at most 4096, that is 4097 numbers, so a typing slip cannot fill the set with
            // millions.
            if (to < from || static_cast<long long>(to) - from > 4096)
                throw std::invalid_argument(fmt::format("range '{}' is empty or too long", item));
            // The wide counter lets the loop end when the range stops at the largest 32-bit value,
            // where a 32-bit counter would overflow.
            for (long long v = from; v <= to; ++v) numbers.insert(static_cast<std::int32_t>(v));
        } else {
            numbers.insert(parseInt(item));
        }
    }
    return numbers;
}

std::set<std::int32_t> soundCommandsIn(const std::string& cell) {
    static const std::pair<const char*, std::int32_t> names[] = {
        {"SoundStop", ats::SoundStop},
        {"SoundLoop", ats::SoundLoop},
        {"SoundOnce", ats::SoundOnce},
        {"SoundContinue", ats::SoundContinue},
    };
    std::set<std::int32_t> found;
    for (const auto& [name, value] : names)
        if (cell.find(name) != std::string::npos) found.insert(value);
    return found;
}

std::optional<std::int32_t> alwaysValue(const std::string& cell) {
    // regex_match needs the whole cell to fit, so the trailing .* takes any further words. "always
    // 1" gives 1; "always `SoundLoop`" has no number and gives nullopt.
    static const std::regex always(R"(^always (-?[0-9]+)\b.*)");
    std::smatch m;
    if (!std::regex_match(cell, m, always)) return std::nullopt;
    return parseInt(m[1]);
}

std::optional<ArrayLengths> statedArrayLengths(const std::string& text) {
    // Every "at least " is tried in turn, because the page may use those words earlier in another
    // sentence.
    for (std::size_t at = text.find("at least "); at != std::string::npos; at = text.find("at least ", at + 1)) {
        ArrayLengths lengths;
        int used = 0;
        // %n is not counted in the result, so 2 only proves that both numbers were read. used
        // stays 0 unless the closing "sound slots" matched too.
        if (std::sscanf(text.c_str() + at, "at least %d panel slots and %d sound slots%n", &lengths.panel,
                        &lengths.sound, &used) == 2 &&
            used > 0)
            return lengths;
    }
    return std::nullopt;
}

const char* kindName(TableKind kind) {
    switch (kind) {
        case TableKind::Keys: return "Keys";
        case TableKind::PanelSlots: return "Panel slots";
        case TableKind::SoundSlots: return "Sound slots";
        case TableKind::Beacons: return "Beacons";
    }
    return "?";
}

std::set<std::int32_t> Table::numbers() const {
    std::set<std::int32_t> all;
    for (const TableRow& row : rows) all.insert(row.numbers.begin(), row.numbers.end());
    return all;
}

std::optional<std::size_t> Table::column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (lower(header[i]) == lower(name)) return i;
    return std::nullopt;
}

const Table& Page::table(TableKind kind) const {
    const auto it = tables.find(kind);
    if (it == tables.end())
        throw PageError(fmt::format("{}:1: no table under a heading starting with \"{}\"", path, kindName(kind)));
    return it->second;
}

// pending holds the kind of the latest heading until its table has ended, and current points to
// the table being filled. Lines inside code fences change neither.
Page parsePage(const std::string& text, const std::string& path) {
    Page page;
    page.path = path;
    page.text = text;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::optional<TableKind> pending;  // a checked heading whose table has not started yet
    Table* current = nullptr;          // the checked table being read
    int tableLine = 0;                 // lines of the current table read so far
    bool inFence = false;

    while (std::getline(in, line)) {
        ++number;
        const std::string t = trim(line);
        if (t.rfind("```", 0) == 0) inFence = !inFence;
        if (inFence) continue;

        if (!t.empty() && t[0] == '#') {
            current = nullptr;
            const std::string heading = trim(t.substr(t.find_first_not_of('#')));
            page.headings.push_back(heading);
            pending = kindOfHeading(heading);
            if (pending && page.tables.count(*pending))
                throw PageError(fmt::format("{}:{}: a second \"{}\" section", path, number, kindName(*pending)));
            // The entry is created at the heading, before any table is seen, so that the closing
            // loop can report a section without one and a repeated heading is caught above.
            if (pending) page.tables[*pending].line = number;
            continue;
        }
        if (t.empty() || t[0] != '|') {
            // Prose before the table leaves pending set, so the table is still found. After the
            // table both are cleared, so a second table in the section is ignored.
            if (current) {
                current = nullptr;
                pending.reset();
            }
            continue;
        }
        if (!current && pending) {
            current = &page.tables[*pending];
            tableLine = 0;
        }
        if (!current) continue;

        const std::vector<std::string> cells = splitRow(t);
        ++tableLine;
        if (tableLine == 1) {
            current->header = cells;
        } else if (tableLine == 2) {
            if (!isSeparatorRow(cells))
                throw PageError(fmt::format("{}:{}: table header is not followed by a |---| line", path, number));
        } else {
            TableRow row;
            row.line = number;
            row.cells = cells;
            try {
                // For a cell about the rest there is no value, and row.numbers stays empty while
                // the row itself is kept.
                if (auto numbers = parseNumberCell(cells.front())) row.numbers = std::move(*numbers);
            } catch (const std::invalid_argument& e) {
                throw PageError(fmt::format("{}:{}: first column: {}", path, number, e.what()));
            }
            current->rows.push_back(std::move(row));
        }
    }
    // A table with a header but no data rows fails here as well.
    for (const auto& [kind, table] : page.tables)
        if (table.rows.empty())
            throw PageError(fmt::format("{}:{}: \"{}\" section has no table", path, table.line, kindName(kind)));
    return page;
}

Page readPage(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw PageError(fmt::format("{}:1: cannot read the page", path));
    std::stringstream text;
    text << in.rdbuf();
    return parsePage(text.str(), path);
}

}  // namespace atsdocs

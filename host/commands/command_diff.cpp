// atshost diff A.csv B.csv: compares two traces frame by frame and column by column, by the columns' names.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "host/commands/command_inputs.hpp"
#include "host/commands/commands.hpp"
#include "host/commands/command_options.hpp"

namespace atshost {
namespace {

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// A trace read whole: the header's column names and one row of fields per frame.
struct Trace {
    std::string path;
    std::string text;
    std::vector<std::string_view> columns;
    struct Row {
        int line = 0;
        std::vector<std::string_view> fields;
    };
    std::vector<Row> rows;

    // Throws InputError "path: ..." or "path:line: ...".
    explicit Trace(std::string file) : path(std::move(file)) {
        text = readInputText(path);

        std::string_view rest = text;
        if (rest.starts_with("\xef\xbb\xbf")) rest.remove_prefix(3);  // a byte-order mark, as every input skips it
        for (int number = 1; !rest.empty(); ++number) {
            const std::size_t nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (number == 1) {
                columns = splitFields(line);
                if (!line.starts_with("time_ms,") ||
                    std::any_of(columns.begin(), columns.end(), [](std::string_view c) { return c.empty(); })) {
                    throw InputError(fmt::format("{}: not a trace: the first line is no header of columns "
                                                 "(time_ms,location_m,...)", path));
                }
                // Columns are matched by name: a name given twice would leave one of its columns uncompared.
                std::unordered_set<std::string_view> seen;
                for (std::string_view name : columns) {
                    if (!seen.insert(name).second) {
                        throw InputError(fmt::format("{}:1: the column {} is named twice", path, quoted(name)));
                    }
                }
                continue;
            }
            Row row{number, splitFields(line)};
            if (row.fields.size() != columns.size()) {
                throw InputError(fmt::format("{}:{}: {} fields, but the header names {} columns", path, number,
                                             row.fields.size(), columns.size()));
            }
            rows.push_back(std::move(row));
        }
        if (columns.empty()) throw InputError(fmt::format("{}: not a trace: the file is empty", path));
    }

    std::size_t column(std::string_view name) const {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    }
};

// "1 frame", "2 frames"
std::string frames(std::size_t n) { return fmt::format("{} frame{}", n, n == 1 ? "" : "s"); }

std::string names(const std::vector<std::string_view>& list) {
    std::vector<std::string> clipped;
    for (std::string_view name : list) clipped.push_back(clip(name));
    return fmt::format("{}", fmt::join(clipped, ", "));
}

// A field as the report shows it: quoted when it is empty or has spaces.
std::string shown(std::string_view field) {
    return field.empty() || field.find(' ') != std::string_view::npos ? quoted(field) : clip(field);
}

}  // namespace

void diffOptions(CLI::App& command, DiffOptions& diff) {
    command.add_option("a", diff.a, "A trace (CSV)")->required();
    command.add_option("b", diff.b, "The trace to compare it with")->required();
}

int diffCommand(const DiffOptions& options, std::FILE* out, std::FILE* err) {
    return exitCodeOf(err, [&] {
        const Trace a(options.a);
        const Trace b(options.b);
        // The same columns, matched by name (the order may differ).
        std::vector<std::string_view> onlyA;
        std::vector<std::string_view> onlyB;
        std::vector<std::size_t> inB;  // for each column of a, its index in b
        for (std::string_view name : a.columns) {
            inB.push_back(b.column(name));
            if (inB.back() == b.columns.size()) onlyA.push_back(name);
        }
        for (std::string_view name : b.columns) {
            if (a.column(name) == a.columns.size()) onlyB.push_back(name);
        }
        if (!onlyA.empty() || !onlyB.empty()) {
            std::vector<std::string> parts;
            if (!onlyA.empty()) parts.push_back(fmt::format("only {} has {}", a.path, names(onlyA)));
            if (!onlyB.empty()) parts.push_back(fmt::format("only {} has {}", b.path, names(onlyB)));
            throw InputError(fmt::format("{} and {} have different columns: {}", a.path, b.path, fmt::join(parts, "; ")));
        }

        const std::size_t common = std::min(a.rows.size(), b.rows.size());
        auto differs = [&](std::size_t r) {
            for (std::size_t c = 0; c < a.columns.size(); ++c) {
                if (a.rows[r].fields[c] != b.rows[r].fields[inB[c]]) return true;
            }
            return false;
        };
        std::size_t first = common;
        std::size_t count = std::max(a.rows.size(), b.rows.size()) - common;
        for (std::size_t r = 0; r < common; ++r) {
            if (!differs(r)) continue;
            if (first == common) first = r;
            count += 1;
        }
        if (count == 0 && a.rows.empty()) {
            // Two traces without a row have the same header and nothing else: no frame was compared.
            fmt::print(err, "{} and {}: neither trace has a frame: nothing was compared\n", a.path, b.path);
            return 1;
        }
        if (count == 0) {
            fmt::print(out, "{} and {}: the same {}\n", a.path, b.path, frames(a.rows.size()));
            return 0;
        }
        const std::size_t total = std::max(a.rows.size(), b.rows.size());
        fmt::print(out, "{} and {} differ in {} of {}\n", a.path, b.path, count, frames(total));
        if (a.rows.size() != b.rows.size()) {
            fmt::print(out, "{} has {}, {} has {}\n", a.path, frames(a.rows.size()), b.path, b.rows.size());
        }
        const Trace& longer = a.rows.size() > first ? a : b;
        fmt::print(out, "first at frame {} (line {}), time_ms={}:\n", first + 1, longer.rows[first].line,
                   longer.rows[first].fields[longer.column("time_ms")]);
        if (first == common) {
            fmt::print(out, "  only in {}\n", longer.path);
            return 1;
        }
        for (std::size_t c = 0; c < a.columns.size(); ++c) {
            const std::string_view va = a.rows[first].fields[c];
            const std::string_view vb = b.rows[first].fields[inB[c]];
            if (va != vb) fmt::print(out, "  {}: {} {}, {} {}\n", a.columns[c], a.path, shown(va), b.path, shown(vb));
        }
        return 1;
    });
}

}  // namespace atshost

// `atshost diff` through the built program on two traces that differ in one field only: every column, the first
// (time_ms) and the last (events) included, in the first, a middle and the last frame, with the second
// trace's columns in the same order or the others after time_ms reversed. Each must be found, in its frame,
// under its column's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/support/program.hpp"

namespace {

using Row = std::vector<std::string>;

const Row columns = {"time_ms", "location_m", "speed_kmh", "brake", "panel3_tripped", "sound0", "events"};
const std::vector<Row> frames = {
    {"0", "0.000", "0.000", "9", "1", "0", "SetBrake 9"},
    {"17", "0.010", "1.500", "9", "1", "0", ""},
    {"33", "0.020", "3.000", "8", "0", "1", "KeyDown 4"},
};

std::string csv(const Row& fields, const std::vector<std::size_t>& order) {
    std::string line;
    for (const std::size_t c : order) line += (line.empty() ? "" : ",") + fields[c];
    return line + "\n";
}

std::string trace(const std::vector<Row>& rows, const std::vector<std::size_t>& order) {
    std::string text = csv(columns, order);
    for (const Row& row : rows) text += csv(row, order);
    return text;
}

// A field as the report shows it: quoted when empty or when it has a space.
std::string shown(const std::string& field) {
    return field.empty() || field.find(' ') != std::string::npos ? "'" + field + "'" : field;
}

TEST(DiffColumns, FindsADifferenceInAnyOneField) {
    atstest::TestFolder dir("atshost-diff-columns");
    atstest::TestFolder scratch("atshost-diff-columns-out");
    std::vector<std::size_t> same(columns.size());
    for (std::size_t c = 0; c < same.size(); ++c) same[c] = c;
    // A trace begins with time_ms; the other columns in the reverse order.
    std::vector<std::size_t> reversed(same.rbegin(), same.rend() - 1);
    reversed.insert(reversed.begin(), 0);
    atstest::writeFile(dir / "a.csv", trace(frames, same));
    for (const auto* order : {&same, &reversed}) {
        for (std::size_t r = 0; r < frames.size(); ++r) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                std::vector<Row> other = frames;
                other[r][c] += "5";
                SCOPED_TRACE(fmt::format("{} of frame {}, columns {}", columns[c], r + 1,
                                         order == &same ? "in the same order" : "reversed"));
                atstest::writeFile(dir / "b.csv", trace(other, *order));
                const auto ran = atstest::runProgram({{ATSHOST, "diff", "a.csv", "b.csv"}, dir.path()}, scratch);
                EXPECT_EQ(ran.exit, 1) << ran.err;
                EXPECT_EQ(ran.out, fmt::format("a.csv and b.csv differ in 1 of 3 frames\n"
                                               "first at frame {} (line {}), time_ms={}:\n  {}: a.csv {}, b.csv {}\n",
                                               r + 1, r + 2, frames[r][0], columns[c], shown(frames[r][c]),
                                               shown(other[r][c])));
                EXPECT_EQ(ran.err, "");
            }
        }
        // The same fields in another column order are the same trace.
        atstest::writeFile(dir / "b.csv", trace(frames, *order));
        const auto ran = atstest::runProgram({{ATSHOST, "diff", "a.csv", "b.csv"}, dir.path()}, scratch);
        EXPECT_EQ(ran.exit, 0) << ran.err;
        EXPECT_EQ(ran.out, "a.csv and b.csv: the same 3 frames\n");
    }
}

// Differences in several frames are counted, and the first of them is reported with every column that differs
// in it, the first and the last column included.
TEST(DiffColumns, CountsEveryDifferingFrameAndReportsTheFirst) {
    atstest::TestFolder dir("atshost-diff-count");
    atstest::TestFolder scratch("atshost-diff-count-out");
    std::vector<std::size_t> order(columns.size());
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::vector<Row> other = frames;
    other[1][0] = "16";
    other[1][6] = "KeyUp 4";
    other[2][3] = "9";
    atstest::writeFile(dir / "a.csv", trace(frames, order));
    atstest::writeFile(dir / "b.csv", trace(other, order));
    const auto ran = atstest::runProgram({{ATSHOST, "diff", "a.csv", "b.csv"}, dir.path()}, scratch);
    EXPECT_EQ(ran.exit, 1) << ran.err;
    EXPECT_EQ(ran.out,
              "a.csv and b.csv differ in 2 of 3 frames\nfirst at frame 2 (line 3), time_ms=17:\n"
              "  time_ms: a.csv 17, b.csv 16\n  events: a.csv '', b.csv 'KeyUp 4'\n");
}

}  // namespace

// Reading the host's line-oriented input files (call scripts and drives): lines, words, numbers, and errors that
// name the file and line.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace atshost {

// Bad input: the message is one line, "file:line: what is wrong" (or "file: what is wrong" without a line).
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What is wrong with one word or line, before the reader adds file and line.
class ParseFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One word of a line: either "name=value" (named) or a bare word (value only). `text` is the word as written.
struct Word {
    std::string_view text;
    std::string_view name;
    std::string_view value;
    bool named = false;
};

// One non-empty line of a file, comments removed, split into words.
struct InputLine {
    int number = 0;
    std::vector<Word> words;
};

// A whole file read into memory; the lines' words point into `text`.
struct InputFile {
    std::string path;
    std::string text;
    std::vector<InputLine> lines;

    // "path:line: what"
    [[nodiscard]] InputError error(int line, std::string_view what) const;
};

// Reads and splits a file: a UTF-8 byte-order mark at its start is skipped, CRLF line ends read as LF. Throws
// InputError naming the file when it cannot be read (it does not exist, it is a folder, a read fails).
InputFile readInputFile(const std::string& path);
// The bytes of a file as they are, with the same errors.
std::string readInputText(const std::string& path);
// Splits text that is already in memory (named `path` in messages).
InputFile splitInput(std::string path, std::string text);

// Splits one line into words: whitespace separates, '#' starts a comment, and a value in double quotes
// (name="Central Square") may hold both. Throws ParseFailure for a quote that is not closed.
std::vector<Word> splitWords(std::string_view line);

// Text from a file as a message shows it: at most about 60 characters (an escaped byte counts as its four),
// control characters (C0, DEL, C1) and bytes that are not UTF-8 written as \xNN, the characters that would start
// a new line, reorder the text after them or hide in it (U+2028, the bidirectional controls, zero-width ones)
// written as \u{NNNN}, and "... (N bytes)" when it was cut. `quoted` adds single quotes around it.
std::string clip(std::string_view text);
std::string quoted(std::string_view text);
// As clip, but the part shown lies around the byte `at` (where the fault is), with "..." where the text was cut
// before it and after it.
std::string clipAround(std::string_view text, std::size_t at);

// What is wrong with a name that a drive or a profile gives and the trace, the plot or the report shows (a
// station, a plot row, a beacon type, a key), or nothing. A name is UTF-8 without control characters (C0, DEL,
// C1), which an SVG or a JSON page cannot hold, and without the characters that structure the trace: ',' between
// its columns, '"' that would quote a CSV field, "; " between the items of its events column and '[' ']' around
// the host's marks in it (`[station NAME]`, which a trace is read back by).
std::optional<std::string> nameFault(std::string_view name);
// The same for a text for people (a profile's `text`), which only the plot and the report show: UTF-8 without
// control characters.
std::optional<std::string> textFault(std::string_view text);

// The named words of a line after its head, each to be taken once by name; a word given twice, one left over at
// the end or a missing required one is an error. Calls may also have one bare word (KeyDown 4); settings lines
// (drives) may not.
class NamedWords {
public:
    enum class Kind : std::uint8_t { CallArguments, Settings };

    // `words` from `first` on; `owner` names the call or line in messages.
    NamedWords(const std::vector<Word>& words, std::size_t first, std::string_view owner, Kind kind);

    std::optional<std::string_view> take(std::string_view name);
    std::string_view require(std::string_view name);
    // The one bare word, if any (calls only).
    std::optional<std::string_view> takeBare();
    // Everything must have been taken.
    void finish() const;

private:
    std::string_view owner_;
    Kind kind_;
    std::vector<Word> words_;
    std::vector<bool> taken_;
};

// Numbers. Each throws ParseFailure naming `what` when the text is not a number of that kind or out of its range.
std::int32_t parseInt32(std::string_view text, std::string_view what);
float parseFloat32(std::string_view text, std::string_view what);
double parseFloat64(std::string_view text, std::string_view what);
// A float is read as a decimal number, inf, -inf or nan, or as bits:0x... for an exact bit pattern (a NaN's
// payload). exactNumber writes the shortest decimal that reads back as the same value, and a NaN (with its
// payload) or a subnormal number as its bits, into `out`; appendNumber appends the same text.
using NumberText = char[32];
std::string_view exactNumber(NumberText& out, float value) noexcept;
std::string_view exactNumber(NumberText& out, double value) noexcept;
void appendNumber(std::string& out, float value);
void appendNumber(std::string& out, double value);

// Names compare as Windows compares file names: letter case aside (a plug-in's name, a profile's `plugin`).
bool sameNameIgnoringCase(std::string_view a, std::string_view b) noexcept;
// A finite number of at least `min` (seconds, metres, rates in drives).
double parseFinite(std::string_view text, std::string_view what, double min);

// A decimal or a/b ("0.016", "1/60"): a decimal is any finite number, each part of a/b a number greater than 0.
// The caller checks the range of the value (a frame step's, for instance).
double parseDecimalOrRatio(std::string_view text, std::string_view what);

// Comma-separated finite non-negative numbers ("1.0,2.5,3").
std::vector<double> parseList(std::string_view text, std::string_view what);

}  // namespace atshost

// Reading the host's line-oriented input files (call scripts and drives): lines, words, numbers, and errors that
// name the file and line.
#pragma once

#include <cstdint>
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

// One word of a line: either "name=value" (named) or a bare word (value only).
struct Word {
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

// Reads and splits a file. Throws InputError when it cannot be read.
InputFile readInputFile(const std::string& path);
// Splits text that is already in memory (named `path` in messages).
InputFile splitInput(std::string path, std::string text);

// Splits one line into words: whitespace separates, '#' starts a comment.
std::vector<Word> splitWords(std::string_view line);

// Numbers. Each throws ParseFailure naming `what` when the text is not a number of that kind or out of its range.
std::int32_t parseInt32(std::string_view text, std::string_view what);
float parseFloat32(std::string_view text, std::string_view what);
double parseFloat64(std::string_view text, std::string_view what);
// A finite number of at least `min` (seconds, metres, rates in drives).
double parseFinite(std::string_view text, std::string_view what, double min);

// Comma-separated finite non-negative numbers ("1.0,2.5,3").
std::vector<double> parseList(std::string_view text, std::string_view what);

}  // namespace atshost

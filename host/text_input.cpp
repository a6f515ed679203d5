#include "host/text_input.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

namespace atshost {

InputError InputFile::error(int line, std::string_view what) const {
    return InputError(fmt::format("{}:{}: {}", path, line, what));
}

std::vector<Word> splitWords(std::string_view line) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#') {
            ++end;
        }
        const std::string_view text = line.substr(i, end - i);
        Word word;
        const std::size_t eq = text.find('=');
        if (eq != std::string_view::npos && eq > 0) {
            word.named = true;
            word.name = text.substr(0, eq);
            word.value = text.substr(eq + 1);
        } else {
            word.value = text;
        }
        words.push_back(word);
        i = end;
    }
    return words;
}

InputFile splitInput(std::string path, std::string text) {
    InputFile file;
    file.path = std::move(path);
    file.text = std::move(text);
    std::string_view rest = file.text;
    int number = 0;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        ++number;
        std::vector<Word> words = splitWords(line);
        if (!words.empty()) file.lines.push_back(InputLine{number, std::move(words)});
    }
    return file;
}

InputFile readInputFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(fmt::format("{}: cannot open: {}", path, std::strerror(errno)));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw InputError(fmt::format("{}: cannot read", path));
    return splitInput(path, std::move(text).str());
}

namespace {

template <class T>
T parseNumber(std::string_view text, std::string_view what, std::string_view kind) {
    T value{};
    std::string_view digits = text;
    // from_chars takes no leading '+'; a '+' followed by a sign would be malformed anyway.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+') digits.remove_prefix(1);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    std::from_chars_result result{};
    if constexpr (std::is_integral_v<T>) {
        result = std::from_chars(first, last, value, 10);
    } else {
        result = std::from_chars(first, last, value, std::chars_format::general);
    }
    if (result.ec == std::errc::result_out_of_range) {
        throw ParseFailure(fmt::format("{} '{}' is out of range for {}", what, text, kind));
    }
    if (result.ec != std::errc{} || result.ptr != last || text.empty()) {
        throw ParseFailure(fmt::format("{} '{}' is not {}", what, text, kind));
    }
    return value;
}

}  // namespace

std::int32_t parseInt32(std::string_view text, std::string_view what) {
    return parseNumber<std::int32_t>(text, what, "a 32-bit integer");
}

float parseFloat32(std::string_view text, std::string_view what) {
    return parseNumber<float>(text, what, "a 32-bit float");
}

double parseFloat64(std::string_view text, std::string_view what) {
    return parseNumber<double>(text, what, "a 64-bit float");
}

double parseFinite(std::string_view text, std::string_view what, double min) {
    const double value = parseNumber<double>(text, what, "a number");
    // Must come before the minimum: a NaN is not less than `min` and would pass that test.
    if (!std::isfinite(value)) throw ParseFailure(fmt::format("{} must be a finite number", what));
    if (value < min) throw ParseFailure(fmt::format("{} must be at least {}", what, min));
    return value;
}

// Every item must be a number of at least 0. Blanks are not skipped, and an empty item is refused,
// so "1,,2", "1," and an empty text throw, and the list returned has at least one value.
std::vector<double> parseList(std::string_view text, std::string_view what) {
    std::vector<double> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // For "100,250.5" the items start at 0 and 4. After the last comma the length is far too
        // large, and substr cuts it to the end of the text.
        values.push_back(parseFinite(text.substr(start, comma - start), what, 0.0));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return values;
}

}  // namespace atshost

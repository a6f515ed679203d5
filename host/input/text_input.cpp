#include "host/input/text_input.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "host/input/unicode_path.hpp"

namespace atshost {

InputError InputFile::error(int line, std::string_view what) const {
    return InputError(fmt::format("{}:{}: {}", path, line, what));
}

std::vector<Word> splitWords(std::string_view line) {
    std::vector<Word> words;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '#') break;
        if (blank(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && !blank(line[end]) && line[end] != '#' && line[end] != '"') ++end;
        Word word;
        const std::size_t eq = line.substr(i, end - i).find('=');
        const bool quotedValue = end < line.size() && line[end] == '"' && eq != std::string_view::npos &&
                                 i + eq + 1 == end;
        if (end < line.size() && line[end] == '"' && !quotedValue) {
            throw ParseFailure(fmt::format("a quote may only begin a value (name=\"...\"): {}",
                                           quoted(line.substr(i))));
        }
        if (quotedValue) {
            const std::size_t close = line.find('"', end + 1);
            if (close == std::string_view::npos) {
                throw ParseFailure(fmt::format("the quote is not closed: {}", quoted(line.substr(i))));
            }
            word.text = line.substr(i, close + 1 - i);
            word.named = true;
            word.name = line.substr(i, eq);
            word.value = line.substr(end + 1, close - end - 1);
            end = close + 1;
            if (end < line.size() && !blank(line[end]) && line[end] != '#') {
                throw ParseFailure(fmt::format("a quoted value must end its word: {}", quoted(line.substr(i))));
            }
        } else {
            const std::string_view text = line.substr(i, end - i);
            word.text = text;
            if (eq != std::string_view::npos && eq > 0) {
                word.named = true;
                word.name = text.substr(0, eq);
                word.value = text.substr(eq + 1);
            } else {
                word.value = text;
            }
        }
        words.push_back(word);
        i = end;
    }
    return words;
}

namespace {

constexpr std::size_t clipLength = 60;

// One character of the text: its length in bytes, and whether a message may show it as it is. A byte that does
// not start a well-formed UTF-8 sequence has length 1 and is not shown.
struct Character {
    std::size_t length = 1;
    std::uint32_t code = 0;
    bool shown = false;
};

// Code points that a terminal or an editor does not draw as a glyph but obeys: the line and paragraph separators,
// which start a new line inside a one-line message, and the marks, embeddings, overrides and isolates of
// bidirectional text, which reorder the text after them (a message could then show other text than the file
// holds). The zero-width characters and the byte-order mark hide differences between two names.
bool movesOrHidesText(std::uint32_t code) {
    return (code >= 0x200b && code <= 0x200f) || (code >= 0x2028 && code <= 0x202e) ||
           (code >= 0x2060 && code <= 0x2069) || code == 0x061c || code == 0xfeff;
}

// C0, DEL and C1 control characters, overlong forms and surrogates are not shown either.
Character characterAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b >= 0x20 && b < 0x7f) return {1, b, true};
    std::size_t n = 0;
    std::uint32_t min = 0;
    if ((b & 0xe0) == 0xc0) { n = 2; min = 0x80; }
    else if ((b & 0xf0) == 0xe0) { n = 3; min = 0x800; }
    else if ((b & 0xf8) == 0xf0) { n = 4; min = 0x10000; }
    else return {1, b, false};
    if (i + n > text.size()) return {1, b, false};
    std::uint32_t code = b & (0x7fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return {1, b, false};
        code = (code << 6) | (byte(i + k) & 0x3fu);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code < 0xa0) return {1, b, false};
    return {n, code, !movesOrHidesText(code)};
}

}  // namespace

std::string clip(std::string_view text) {
    std::string out;
    std::size_t shown = 0;
    std::size_t i = 0;
    // An escaped byte shows as the four characters of \xNN, an escaped code point as the eight of \u{NNNN}.
    while (i < text.size() && shown < clipLength) {
        const Character c = characterAt(text, i);
        if (c.shown) {
            out.append(text.substr(i, c.length));
            shown += 1;
        } else if (c.length == 1) {
            out += fmt::format("\\x{:02x}", c.code);
            shown += 4;
        } else {
            out += fmt::format("\\u{{{:04x}}}", c.code);
            shown += 8;
        }
        i += c.length;
    }
    if (i < text.size()) out += fmt::format("... ({} bytes)", text.size());
    return out;
}

std::string quoted(std::string_view text) { return fmt::format("'{}'", clip(text)); }

std::string clipAround(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    // A third of the window before the fault, and the window kept full where the text ends.
    std::size_t start = at > clipLength / 3 ? at - clipLength / 3 : 0;
    if (text.size() - start < clipLength) start = text.size() > clipLength ? text.size() - clipLength : 0;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;  // a character's start
    if (start == 0) return clip(text);
    std::string shown = clip(text.substr(start));
    const std::string cut = fmt::format("... ({} bytes)", text.size() - start);
    if (shown.ends_with(cut)) shown = shown.substr(0, shown.size() - cut.size()) + "...";
    return fmt::format("...{} ({} bytes)", shown, text.size());
}

namespace {

// The first byte or character of `text` that is not UTF-8 or is a control character, and why, or nothing.
std::optional<std::string> encodingFault(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7f) {
            return fmt::format("the control character \\x{:02x}, which the plot and the report cannot show", b);
        }
        const Character c = characterAt(text, i);
        if (c.length == 1 && b >= 0x80) {
            // characterAt does not decode a C1 control character; it is well-formed UTF-8 all the same.
            const bool c1 = b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                            static_cast<unsigned char>(text[i + 1]) < 0xa0;
            if (c1) {
                return fmt::format("the control character \\u{{{:04x}}}, which the plot and the report cannot show",
                                   static_cast<unsigned char>(text[i + 1]));
            }
            return fmt::format("the byte \\x{:02x}, which is not UTF-8 as the plot and the report are", b);
        }
        i += c.length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> nameFault(std::string_view name) {
    if (auto fault = encodingFault(name)) {
        return fmt::format("{} holds {}", quoted(name), *fault);
    }
    for (const char c : name) {
        switch (c) {
            case ',': return fmt::format("{} holds ',', which separates the columns of the trace (CSV)", quoted(name));
            case '"': return fmt::format("{} holds '\"', which quotes a field of the trace (CSV)", quoted(name));
            case ';':
                return fmt::format("{} holds ';', which separates the items of the trace's events column",
                                   quoted(name));
            case '[':
            case ']':
                return fmt::format("{} holds '{}', which marks what the host saw in the trace's events column",
                                   quoted(name), c);
            default: break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> textFault(std::string_view text) {
    if (auto fault = encodingFault(text)) {
        return fmt::format("{} holds {}", quoted(text), *fault);
    }
    return std::nullopt;
}

InputFile splitInput(std::string path, std::string text) {
    InputFile file;
    file.path = std::move(path);
    file.text = std::move(text);
    std::string_view rest = file.text;
    if (rest.starts_with("\xef\xbb\xbf")) rest.remove_prefix(3);  // a byte-order mark some editors write
    int number = 0;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        ++number;
        try {
            std::vector<Word> words = splitWords(line);
            if (!words.empty()) file.lines.push_back(InputLine{number, std::move(words)});
        } catch (const ParseFailure& failure) {
            throw file.error(number, failure.what());
        }
    }
    return file;
}

InputFile readInputFile(const std::string& path) { return splitInput(path, readInputText(path)); }

std::string readInputText(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = pathOf(path);
    if (std::filesystem::is_directory(file, error)) throw InputError(fmt::format("{}: is a folder, not a file", path));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError(fmt::format("{}: cannot open: {}", path, std::strerror(errno)));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw InputError(fmt::format("{}: cannot read", path));
    return std::move(text).str();
}

NamedWords::NamedWords(const std::vector<Word>& words, std::size_t first, std::string_view owner, Kind kind)
    : owner_(owner), kind_(kind) {
    // The names seen so far, in a hash set: a line of many settings is read in time linear in its length.
    std::unordered_set<std::string_view> names;
    for (std::size_t i = first; i < words.size(); ++i) {
        const Word& w = words[i];
        if (kind_ == Kind::Settings) {
            if (!w.named) {
                throw ParseFailure(
                    fmt::format("{}: unexpected word {} (expected name=value)", owner_, quoted(w.value)));
            }
            if (!names.insert(w.name).second) {
                throw ParseFailure(fmt::format("{}: {} is given twice", owner_, clip(w.name)));
            }
        }
        words_.push_back(w);
    }
    taken_.assign(words_.size(), false);
}

std::optional<std::string_view> NamedWords::take(std::string_view name) {
    std::optional<std::string_view> found;
    for (std::size_t i = 0; i < words_.size(); ++i) {
        if (taken_[i] || !words_[i].named || words_[i].name != name) continue;
        if (found) throw ParseFailure(fmt::format("{}: {} is given twice", owner_, name));
        found = words_[i].value;
        taken_[i] = true;
    }
    return found;
}

std::string_view NamedWords::require(std::string_view name) {
    const auto value = take(name);
    if (!value) {
        throw ParseFailure(kind_ == Kind::Settings ? fmt::format("{}: missing {}=", owner_, name)
                                                   : fmt::format("{}: missing argument {}=", owner_, name));
    }
    return *value;
}

std::optional<std::string_view> NamedWords::takeBare() {
    for (std::size_t i = 0; i < words_.size(); ++i) {
        if (taken_[i] || words_[i].named) continue;
        taken_[i] = true;
        return words_[i].value;
    }
    return std::nullopt;
}

void NamedWords::finish() const {
    for (std::size_t i = 0; i < words_.size(); ++i) {
        if (taken_[i]) continue;
        const Word& w = words_[i];
        if (!w.named) throw ParseFailure(fmt::format("{}: unexpected word {}", owner_, quoted(w.value)));
        throw ParseFailure(kind_ == Kind::Settings ? fmt::format("{}: unknown setting {}=", owner_, clip(w.name))
                                                   : fmt::format("{}: unknown argument {}=", owner_, clip(w.name)));
    }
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
        throw ParseFailure(fmt::format("{} {} is out of range for {}", what, quoted(text), kind));
    }
    if (result.ec != std::errc{} || result.ptr != last || text.empty()) {
        throw ParseFailure(fmt::format("{} {} is not {}", what, quoted(text), kind));
    }
    return value;
}

}  // namespace

std::int32_t parseInt32(std::string_view text, std::string_view what) {
    return parseNumber<std::int32_t>(text, what, "a 32-bit integer");
}

namespace {

constexpr std::string_view bitsPrefix = "bits:0x";

// The value of bits:0x... with at most `digits` hex digits.
std::uint64_t parseBits(std::string_view text, std::string_view what, std::size_t digits, std::string_view kind) {
    const std::string_view hex = text.substr(bitsPrefix.size());
    std::uint64_t bits = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
    if (ec != std::errc{} || end != hex.data() + hex.size() || hex.empty() || hex.size() > digits) {
        throw ParseFailure(fmt::format("{} {} is not the bit pattern of {}", what, quoted(text), kind));
    }
    return bits;
}

}  // namespace

float parseFloat32(std::string_view text, std::string_view what) {
    if (text.starts_with(bitsPrefix)) {
        return std::bit_cast<float>(static_cast<std::uint32_t>(parseBits(text, what, 8, "a 32-bit float")));
    }
    return parseNumber<float>(text, what, "a 32-bit float");
}

double parseFloat64(std::string_view text, std::string_view what) {
    if (text.starts_with(bitsPrefix)) return std::bit_cast<double>(parseBits(text, what, 16, "a 64-bit float"));
    return parseNumber<double>(text, what, "a 64-bit float");
}

namespace {

// bits:0x followed by the value's bits, all hex digits written: what the reader takes for an exact bit pattern.
template <class Bits>
std::string_view bitsText(NumberText& out, Bits bits) noexcept {
    constexpr int digits = sizeof(Bits) * 2;
    std::memcpy(out, bitsPrefix.data(), bitsPrefix.size());
    for (int i = 0; i < digits; ++i) {
        out[bitsPrefix.size() + static_cast<std::size_t>(i)] = "0123456789abcdef"[(bits >> (4 * (digits - 1 - i))) & 0xf];
    }
    return std::string_view(out, bitsPrefix.size() + digits);
}

// Subnormal numbers too as their bits, which no decimal reader has to get right.
template <class Bits, class Float>
std::string_view exactText(NumberText& out, Float value) noexcept {
    if (std::isnan(value) || std::fpclassify(value) == FP_SUBNORMAL) return bitsText(out, std::bit_cast<Bits>(value));
    const auto end = std::to_chars(out, out + sizeof out, value).ptr;
    return std::string_view(out, static_cast<std::size_t>(end - out));
}

}  // namespace

std::string_view exactNumber(NumberText& out, float value) noexcept { return exactText<std::uint32_t>(out, value); }
std::string_view exactNumber(NumberText& out, double value) noexcept { return exactText<std::uint64_t>(out, value); }

void appendNumber(std::string& out, float value) {
    NumberText text;
    out += exactNumber(text, value);
}

void appendNumber(std::string& out, double value) {
    NumberText text;
    out += exactNumber(text, value);
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) noexcept {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

double parseFinite(std::string_view text, std::string_view what, double min) {
    const double value = parseNumber<double>(text, what, "a number");
    if (!std::isfinite(value)) throw ParseFailure(fmt::format("{} must be a finite number", what));
    if (value < min) throw ParseFailure(fmt::format("{} must be at least {}", what, min));
    return value;
}

double parseDecimalOrRatio(std::string_view text, std::string_view what) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return parseFinite(text, what, -std::numeric_limits<double>::max());
    const double a = parseFinite(text.substr(0, slash), what, 0.0);
    const double b = parseFinite(text.substr(slash + 1), what, 0.0);
    if (!(a > 0.0 && b > 0.0)) throw ParseFailure("both parts of a/b must be greater than 0");
    return a / b;
}

std::vector<double> parseList(std::string_view text, std::string_view what) {
    std::vector<double> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        values.push_back(parseFinite(text.substr(start, comma - start), what, 0.0));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return values;
}

}  // namespace atshost

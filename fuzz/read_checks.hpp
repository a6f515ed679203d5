// What the fuzz targets of atshost's readers (call scripts, drives, the command line) check for every input:
//
//   - the reader returns a result, or refuses the input with one atshost::InputError whose message is one line
//     "FILE:LINE: what" or "FILE: what" naming the file it was given, with LINE a line of the input, at most
//     maxMessage bytes long, valid UTF-8 without control characters (the readers quote what they show of the input
//     with clip(), which escapes them);
//   - no other exception leaves the reader;
//   - what a result asks of the host is bounded (the targets check their own bounds on the result).
//
// A broken invariant prints what broke and aborts, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "host/input/text_input.hpp"

namespace atsfuzz::readers {

// The longest message a reader may give: the file name, a line number and a sentence quoting at most two clipped
// pieces of the input.
inline constexpr std::size_t maxMessage = 400;

// `text` with every byte outside printable ASCII as \xNN, so that a finding prints as it is.
inline std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out;
}

[[noreturn]] inline void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "reader invariant failed: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
                 escaped(detail).c_str());
    std::abort();
}

// Where `text` is not UTF-8 or holds a control character (C0, DEL or C1): the offset of the first offending byte,
// or npos.
inline std::size_t firstUnprintable(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7f) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        std::uint32_t code = 0;
        std::uint32_t min = 0;
        if ((b & 0xe0) == 0xc0) { n = 2; code = b & 0x1fu; min = 0x80; }
        else if ((b & 0xf0) == 0xe0) { n = 3; code = b & 0x0fu; min = 0x800; }
        else if ((b & 0xf8) == 0xf0) { n = 4; code = b & 0x07u; min = 0x10000; }
        else return i;
        if (i + n > text.size()) return i;
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xc0) != 0x80) return i;
            code = (code << 6) | (c & 0x3fu);
        }
        if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code < 0xa0) return i;
        i += n;
    }
    return std::string_view::npos;
}

// One line of at most maxMessage bytes, printable.
inline void checkOneLine(std::string_view message, std::string_view what) {
    if (message.size() > maxMessage) fail(what, "longer than the bound: " + std::string(message));
    if (firstUnprintable(message) != std::string_view::npos) {
        fail(what, "a control character or a byte that is not UTF-8: " + std::string(message));
    }
}

// The number of lines of `text` as the reader counts them (a last line without its line end counts).
inline std::size_t lineCount(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
        const std::size_t nl = text.find('\n', at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    return lines;
}

// A reader's refusal of `text`, read as `path`: "path:LINE: what" with LINE one of its lines, or "path: what".
inline void checkRefusal(std::string_view message, std::string_view path, std::string_view text) {
    checkOneLine(message, "the refusal");
    if (!message.starts_with(path) || message.size() < path.size() + 2 || message[path.size()] != ':') {
        fail("the refusal does not begin with the file name", message);
    }
    std::string_view rest = message.substr(path.size() + 1);
    if (rest.starts_with(' ')) {
        if (rest.size() < 2) fail("the refusal says nothing", message);
        return;
    }
    std::size_t digits = 0;
    std::size_t line = 0;
    while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9') {
        line = line * 10 + static_cast<std::size_t>(rest[digits] - '0');
        ++digits;
    }
    if (digits == 0 || rest[0] == '0' || !rest.substr(digits).starts_with(": ") || rest.size() < digits + 3) {
        fail("the refusal is neither FILE:LINE: what nor FILE: what", message);
    }
    if (line > lineCount(text)) fail("the refusal names a line the input does not have", message);
}

// Runs `read` on `text` (named `path`): it returns, or refuses with an InputError that passes checkRefusal.
template <class Read>
void readOrRefuse(std::string_view path, std::string_view text, Read&& read) {
    try {
        read();
    } catch (const atshost::InputError& e) {
        checkRefusal(e.what(), path, text);
    } catch (const std::exception& e) {
        fail("an exception other than InputError", e.what());
    } catch (...) {
        fail("an exception that is no std::exception", "");
    }
}

}  // namespace atsfuzz::readers

// The text readers: words of a line, numbers, and text as messages quote it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/input/text_input.hpp"

namespace {


TEST(SplitWords, CommentsNamedAndBareWords) {
    const auto words = atshost::splitWords("  KeyDown\tkey=4  # the reset\r");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_FALSE(words[0].named);
    EXPECT_EQ(words[0].value, "KeyDown");
    EXPECT_TRUE(words[1].named);
    EXPECT_EQ(words[1].name, "key");
    EXPECT_EQ(words[1].value, "4");
}

TEST(SplitWords, QuotedValuesHoldSpacesAndHashes) {
    const auto words = atshost::splitWords("station at=300 name=\"Central Square #2\" dwell=20 # a comment");
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[2].name, "name");
    EXPECT_EQ(words[2].value, "Central Square #2");
    EXPECT_EQ(words[2].text, "name=\"Central Square #2\"");
    EXPECT_EQ(words[3].value, "20");
    EXPECT_THROW(atshost::splitWords("name=\"open"), atshost::ParseFailure);
    EXPECT_THROW(atshost::splitWords("na\"me\"=x"), atshost::ParseFailure);
    EXPECT_THROW(atshost::splitWords("name=\"a\"b"), atshost::ParseFailure);
}

// Text from a file as messages quote it: cut after 60 characters, escaped where it is not printable UTF-8.
TEST(Messages, QuoteAtMostSixtyCharactersEscaped) {
    EXPECT_EQ(atshost::quoted("KeyDwn"), "'KeyDwn'");
    EXPECT_EQ(atshost::quoted(std::string(61, 'a')), "'" + std::string(60, 'a') + "... (61 bytes)'");
    EXPECT_EQ(atshost::quoted(std::string("\0\t\x7f", 3)), "'\\x00\\x09\\x7f'");
    EXPECT_EQ(atshost::quoted("Gr\xc3\xbc\xc3\x9f" "e"), "'Gr\xc3\xbc\xc3\x9f" "e'");  // UTF-8 kept
    EXPECT_EQ(atshost::quoted("\xc3(\xed\xa0\x80"), "'\\xc3(\\xed\\xa0\\x80'");  // broken and surrogate bytes
    // A line separator, a right-to-left override and a zero-width space: obeyed by a terminal, so escaped.
    EXPECT_EQ(atshost::quoted("a\xe2\x80\xa8" "b\xe2\x80\xae" "c\xe2\x80\x8b" "d"), "'a\\u{2028}b\\u{202e}c\\u{200b}d'");
    EXPECT_EQ(atshost::quoted("\xe2\x80\x94\xe2\x80\xb0"), "'\xe2\x80\x94\xe2\x80\xb0'");  // a dash and per mille stay
}

// A long text is cut around the part at fault: a window of 60 characters, a third of it before that byte, "..." on
// each side that was cut; a short text, or a fault near its start, is cut as clip cuts it.
TEST(Messages, CutAroundTheFault) {
    const std::string head(100, 'a');
    const std::string text = head + "FAULT" + std::string(100, 'b');
    EXPECT_EQ(atshost::clipAround(text, 100), "..." + std::string(20, 'a') + "FAULT" + std::string(35, 'b') +
                                                  "... (205 bytes)");
    EXPECT_EQ(atshost::clipAround(text, 3), atshost::clip(text));
    EXPECT_EQ(atshost::clipAround("short", 4), "short");
    // At the end: the last 60 characters, nothing cut after them.
    EXPECT_EQ(atshost::clipAround(text, text.size()), "..." + std::string(60, 'b') + " (205 bytes)");
    // The window starts on a character, not inside one.
    const std::string wide = std::string(50, 'a') + "\xc3\xbc" + std::string(100, 'c');
    EXPECT_EQ(atshost::clipAround(wide, 71).substr(0, 5), "...\xc3\xbc");
}

struct NumberCase {
    const char* text;
    bool valid;
};

class Int32Numbers : public testing::TestWithParam<NumberCase> {};
TEST_P(Int32Numbers, AcceptsExactlyTheInt32Range) {
    const auto& c = GetParam();
    if (c.valid) {
        EXPECT_NO_THROW(atshost::parseInt32(c.text, "n"));
    } else {
        EXPECT_THROW(atshost::parseInt32(c.text, "n"), atshost::ParseFailure);
    }
}
INSTANTIATE_TEST_SUITE_P(Table, Int32Numbers,
                         testing::Values(NumberCase{"0", true}, NumberCase{"-2147483648", true},
                                         NumberCase{"2147483647", true}, NumberCase{"+7", true},
                                         NumberCase{"2147483648", false}, NumberCase{"4x", false},
                                         NumberCase{"", false}, NumberCase{"1.5", false}, NumberCase{"--1", false},
                                         NumberCase{"+-1", false}));

TEST(Float32Numbers, SpecialValuesAndNearestFloat) {
    EXPECT_TRUE(std::isnan(atshost::parseFloat32("nan", "s")));
    EXPECT_EQ(atshost::parseFloat32("-inf", "s"), -INFINITY);
    EXPECT_TRUE(std::signbit(atshost::parseFloat32("-0", "s")));
    EXPECT_EQ(atshost::parseFloat32("47.2", "s"), 47.2f);
    EXPECT_THROW(atshost::parseFloat32("1e39", "s"), atshost::ParseFailure);
}

}  // namespace

// Expect lines: assertions on what the latest Elapse returned and wrote ("brake=9 panel[2]=1 sound[0]=SoundLoop
// panel[10..255]=untouched").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin/calls.hpp"
#include "interface/ats_records.hpp"

namespace atshost {

enum class Compare : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// The comparison's operator as written ("=", "!=", "<", ...).
const char* compareText(Compare op) noexcept;
bool compareHolds(Compare op, double actual, double expected) noexcept;

// Splits "name<op>value" at its operator. Throws ParseFailure when there is none.
struct Comparison {
    std::string_view name;
    Compare op = Compare::Equal;
    std::string_view value;
};
Comparison splitComparison(std::string_view text);

// One assertion of an expect line in a call script.
struct SlotExpect {
    enum class Target : std::uint8_t { Brake, Power, Reverser, ConstantSpeed, Version, Panel, Sound };
    Target target = Target::Brake;
    std::size_t first = 0;  // slot range for Panel and Sound
    std::size_t last = 0;
    Compare op = Compare::Equal;
    std::int32_t value = 0;
    std::string name;  // as written, e.g. "panel[2]"
};

// What an expect line is checked against.
struct Observed {
    ATS_HANDLES handles{};
    const std::int32_t* panel = nullptr;
    const std::int32_t* sound = nullptr;
    std::int32_t version = 0;
};

// Reads the words of an expect line (after the word "expect"). Throws ParseFailure.
std::vector<SlotExpect> parseSlotExpects(const std::vector<Word>& words, std::size_t first,
                                         const CallContext& context);

// Checks one line; returns "" when every item holds, else "expected ..., got ..." for the items that do not.
std::string checkSlotExpects(const std::vector<SlotExpect>& items, const Observed& observed);

// The name of a sound command (SoundStop, SoundLoop, SoundOnce, SoundContinue), or empty for any other value.
std::string_view soundCommandName(std::int32_t value) noexcept;

// A value as an expect line would write it: sound commands and `untouched` by name.
std::string slotValueText(SlotExpect::Target target, std::int32_t value);

}  // namespace atshost

#include "host/script/expectation.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "interface/sound.hpp"

namespace atshost {

namespace {

// The operators as written, two-character ones first so that "<=" is not read as "<".
struct Operator {
    std::string_view text;
    Compare op;
};
constexpr std::array<Operator, 6> operators{{
    {"!=", Compare::NotEqual},
    {"<=", Compare::LessEqual},
    {">=", Compare::GreaterEqual},
    {"=", Compare::Equal},
    {"<", Compare::Less},
    {">", Compare::Greater},
}};

}  // namespace

const char* compareText(Compare op) noexcept {
    for (const Operator& o : operators) {
        if (o.op == op) return o.text.data();
    }
    return "=";
}

bool compareHolds(Compare op, double actual, double expected) noexcept {
    switch (op) {
        case Compare::Equal: return actual == expected;
        case Compare::NotEqual: return actual != expected;
        case Compare::Less: return actual < expected;
        case Compare::LessEqual: return actual <= expected;
        case Compare::Greater: return actual > expected;
        case Compare::GreaterEqual: return actual >= expected;
    }
    return false;
}

Comparison splitComparison(std::string_view text) {
    const std::size_t at = text.find_first_of("=!<>");
    if (at == std::string_view::npos || at == 0) {
        throw ParseFailure(fmt::format("{} is not name=value (or !=, <, <=, >, >=)", quoted(text)));
    }
    Comparison c;
    c.name = text.substr(0, at);
    std::string_view rest = text.substr(at);
    const auto written = std::find_if(operators.begin(), operators.end(),
                                      [&](const Operator& o) { return rest.starts_with(o.text); });
    if (written == operators.end()) throw ParseFailure(fmt::format("{} is not name=value", quoted(text)));
    c.op = written->op;
    rest.remove_prefix(written->text.size());
    if (rest.empty()) throw ParseFailure(fmt::format("{} has no value", quoted(text)));
    c.value = rest;
    return c;
}

namespace {

using Target = SlotExpect::Target;

std::size_t parseSlot(std::string_view text, std::string_view what) {
    const std::int32_t slot = parseInt32(text, what);
    if (slot < 0 || static_cast<std::size_t>(slot) >= slotCount) {
        throw ParseFailure(fmt::format("{} slot {} is outside 0 to {}", what, slot, slotCount - 1));
    }
    return static_cast<std::size_t>(slot);
}

std::int32_t parseValue(std::string_view text, std::string_view what, const CallContext& context) {
    if (text == "untouched") return untouchedSlot;
    for (const std::int32_t command : {ats::SoundStop, ats::SoundLoop, ats::SoundOnce, ats::SoundContinue}) {
        if (text == soundCommandName(command)) return command;
    }
    return parseNotch(text, what, context);
}

}  // namespace

std::vector<SlotExpect> parseSlotExpects(const std::vector<Word>& words, std::size_t first,
                                         const CallContext& context) {
    std::vector<SlotExpect> items;
    for (std::size_t i = first; i < words.size(); ++i) {
        const Word& w = words[i];
        // splitWords cut the word at its first '='; put it back together to find the operator.
        const std::string_view text = w.text;
        const Comparison c = splitComparison(text);
        SlotExpect item;
        item.op = c.op;
        item.name = std::string(c.name);
        const std::string_view name = c.name;
        if (name == "brake") {
            item.target = Target::Brake;
        } else if (name == "power") {
            item.target = Target::Power;
        } else if (name == "reverser") {
            item.target = Target::Reverser;
        } else if (name == "constantSpeed") {
            item.target = Target::ConstantSpeed;
        } else if (name == "version") {
            item.target = Target::Version;
        } else if ((name.starts_with("panel[") || name.starts_with("sound[")) && name.ends_with("]")) {
            item.target = name[0] == 'p' ? Target::Panel : Target::Sound;
            const std::string_view what = name.substr(0, 5);
            const std::string_view inside = name.substr(6, name.size() - 7);
            const std::size_t dots = inside.find("..");
            if (dots == std::string_view::npos) {
                item.first = item.last = parseSlot(inside, what);
            } else {
                item.first = parseSlot(inside.substr(0, dots), what);
                item.last = parseSlot(inside.substr(dots + 2), what);
                if (item.last < item.first) throw ParseFailure(fmt::format("{}: empty slot range", clip(name)));
            }
        } else {
            throw ParseFailure(fmt::format("cannot expect {} (brake, power, reverser, constantSpeed, version, "
                                           "panel[i], panel[i..j], sound[i], sound[i..j])",
                                           clip(name)));
        }
        item.value = parseValue(c.value, clip(item.name), context);
        items.push_back(std::move(item));
    }
    if (items.empty()) throw ParseFailure(fmt::format("{}: nothing to check", first > 0 ? words[first - 1].value : "expect"));
    return items;
}

std::string_view soundCommandName(std::int32_t value) noexcept {
    switch (value) {
        case ats::SoundStop: return "SoundStop";
        case ats::SoundLoop: return "SoundLoop";
        case ats::SoundOnce: return "SoundOnce";
        case ats::SoundContinue: return "SoundContinue";
        default: return {};
    }
}

std::string slotValueText(Target target, std::int32_t value) {
    if (value == untouchedSlot) return "untouched";
    if (target == Target::Sound && !soundCommandName(value).empty()) return std::string(soundCommandName(value));
    return fmt::format("{}", value);
}

std::string checkSlotExpects(const std::vector<SlotExpect>& items, const Observed& observed) {
    std::string expected;
    std::string got;
    auto fail = [&](const SlotExpect& item, const std::string& name, std::int32_t actual) {
        if (!expected.empty()) {
            expected += ' ';
            got += ' ';
        }
        expected += fmt::format("{}{}{}", item.name, compareText(item.op), slotValueText(item.target, item.value));
        got += fmt::format("{}={}", name, slotValueText(item.target, actual));
    };
    for (const auto& item : items) {
        auto check = [&](const std::string& name, std::int32_t actual) {
            if (!compareHolds(item.op, actual, item.value)) {
                fail(item, name, actual);
                return false;
            }
            return true;
        };
        switch (item.target) {
            case Target::Brake: check(item.name, observed.handles.brake); break;
            case Target::Power: check(item.name, observed.handles.power); break;
            case Target::Reverser: check(item.name, observed.handles.reverser); break;
            case Target::ConstantSpeed: check(item.name, observed.handles.constantSpeed); break;
            case Target::Version: check(item.name, observed.version); break;
            case Target::Panel:
            case Target::Sound: {
                const std::int32_t* slots = item.target == Target::Panel ? observed.panel : observed.sound;
                const char* what = item.target == Target::Panel ? "panel" : "sound";
                // A range reports its first failing slot only.
                for (std::size_t s = item.first; s <= item.last; ++s) {
                    if (!check(fmt::format("{}[{}]", what, s), slots[s])) break;
                }
                break;
            }
        }
    }
    if (expected.empty()) return {};
    return fmt::format("expected {}, got {}", expected, got);
}

}  // namespace atshost

#include "host/profile/profile.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "host/input/bundled_files.hpp"
#include "host/input/text_input.hpp"

namespace atshost {

// --- Limit expressions ----------------------------------------------------------------------------------------------

LimitExpression LimitExpression::constant(double value) {
    LimitExpression e;
    e.nodes_.push_back({'n', value, -1, -1});
    e.text_ = fmt::format("{:g}", value);
    return e;
}

// Recursive descent over "expr := term {(+|-) term}; term := factor {(*|/) factor};
// factor := number | value | signal | sqrt(expr) | (expr) | -factor".
LimitExpression LimitExpression::parse(std::string_view text) {
    LimitExpression e;
    e.text_ = std::string(text);
    std::size_t at = 0;
    const auto skip = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    };
    const auto add = [&](char op, double number, int left, int right) {
        e.nodes_.push_back({op, number, left, right});
        return static_cast<int>(e.nodes_.size() - 1);
    };
    const auto fail = [&](std::string_view what) -> int {
        throw std::invalid_argument(fmt::format("limit \"{}\": {} at column {}", text, what, at + 1));
    };
    std::function<int()> expr;
    std::function<int()> factor = [&]() -> int {
        skip();
        if (at >= text.size()) return fail("an operand is missing");
        const char c = text[at];
        if (c == '(') {
            ++at;
            const int inner = expr();
            skip();
            if (at >= text.size() || text[at] != ')') return fail("')' is missing");
            ++at;
            return inner;
        }
        if (c == '-') {
            ++at;
            return add('-', 0.0, add('n', 0.0, -1, -1), factor());
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            std::size_t end = at;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
            double number = 0.0;
            try {
                std::size_t used = 0;
                number = std::stod(std::string(text.substr(at, end - at)), &used);
                if (used != end - at) return fail("a malformed number");
            } catch (const std::logic_error&) {
                return fail("a malformed number");
            }
            at = end;
            return add('n', number, -1, -1);
        }
        std::size_t end = at;
        while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
        const std::string_view word = text.substr(at, end - at);
        if (word == "value" || word == "signal") {
            at = end;
            return add(word == "value" ? 'v' : 's', 0.0, -1, -1);
        }
        if (word == "sqrt") {
            at = end;
            skip();
            if (at >= text.size() || text[at] != '(') return fail("sqrt without '('");
            ++at;
            const int inner = expr();
            skip();
            if (at >= text.size() || text[at] != ')') return fail("')' is missing");
            ++at;
            return add('q', 0.0, inner, -1);
        }
        return fail(word.empty() ? fmt::format("unexpected '{}'", c) : fmt::format("unknown name '{}'", word));
    };
    const auto term = [&]() -> int {
        int left = factor();
        for (skip(); at < text.size() && (text[at] == '*' || text[at] == '/'); skip()) {
            const char op = text[at++];
            left = add(op, 0.0, left, factor());
        }
        return left;
    };
    expr = [&]() -> int {
        int left = term();
        for (skip(); at < text.size() && (text[at] == '+' || text[at] == '-'); skip()) {
            const char op = text[at++];
            left = add(op, 0.0, left, term());
        }
        return left;
    };
    const int root = expr();
    skip();
    if (at != text.size()) fail(fmt::format("unexpected '{}'", text[at]));
    // The root last, so that evaluation starts at the back.
    e.nodes_.push_back(e.nodes_[static_cast<std::size_t>(root)]);
    return e;
}

double LimitExpression::at(int node, double signal, double value) const noexcept {
    const Node& n = nodes_[static_cast<std::size_t>(node)];
    switch (n.op) {
        case 'n': return n.number;
        case 'v': return value;
        case 's': return signal;
        case 'q': return std::sqrt(at(n.left, signal, value));
        case '+': return at(n.left, signal, value) + at(n.right, signal, value);
        case '-': return at(n.left, signal, value) - at(n.right, signal, value);
        case '*': return at(n.left, signal, value) * at(n.right, signal, value);
        case '/': return at(n.left, signal, value) / at(n.right, signal, value);
    }
    return 0.0;
}

bool LimitExpression::readsValue() const noexcept {
    return std::any_of(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.op == 'v'; });
}

bool LimitExpression::readsSignal() const noexcept {
    return std::any_of(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.op == 's'; });
}

double LimitExpression::evaluate(std::int32_t signal, std::int32_t value) const noexcept {
    if (nodes_.empty()) return 0.0;
    return at(static_cast<int>(nodes_.size() - 1), signal, value);
}

namespace {

// A value that is not finite as a message writes it: NaN without a sign, inf and -inf.
std::string notFinite(double value) { return std::isnan(value) ? "NaN" : fmt::format("{}", value); }

}  // namespace

// --- Lookups --------------------------------------------------------------------------------------------------------

namespace {

template <class T, class Key>
const T* find(const std::vector<T>& list, Key T::*field, std::int32_t wanted) noexcept {
    for (const T& item : list) {
        if (item.*field == wanted) return &item;
    }
    return nullptr;
}

}  // namespace

const NamedSlot* Profile::panelSlot(std::int32_t slot) const noexcept { return find(panel, &NamedSlot::slot, slot); }
const NamedSlot* Profile::soundSlot(std::int32_t slot) const noexcept { return find(sound, &NamedSlot::slot, slot); }
const NamedKey* Profile::key(std::int32_t k) const noexcept { return find(keys, &NamedKey::key, k); }
const NamedBeacon* Profile::beacon(std::int32_t type) const noexcept {
    return find(beacons, &NamedBeacon::type, type);
}

std::optional<double> Profile::beaconLimit(const ATS_BEACONDATA& data, std::int32_t cars) const noexcept {
    const NamedBeacon* b = beacon(data.type);
    if (b == nullptr) return std::nullopt;
    for (const BeaconCheck& check : b->checks) {
        if (check.signal && *check.signal != data.signal) continue;
        if (check.value && *check.value != data.value) continue;
        if (cars < check.cars) continue;
        return check.limit.evaluate(data.signal, data.value);
    }
    return std::nullopt;
}

void Profile::checkBeaconLimit(const ATS_BEACONDATA& data, std::int32_t cars, std::string_view from) const {
    const NamedBeacon* b = beacon(data.type);
    if (b == nullptr) return;
    for (const BeaconCheck& check : b->checks) {
        if (check.signal && *check.signal != data.signal) continue;
        if (check.value && *check.value != data.value) continue;
        if (cars < check.cars) continue;
        const double limit = check.limit.evaluate(data.signal, data.value);
        if (!std::isfinite(limit)) {
            throw InputError(fmt::format("{}:{}: limit \"{}\" is {} for the beacon type={} signal={} value={} at {}, "
                                         "not a number of km/h",
                                         path, check.line, clip(check.limit.text()), notFinite(limit), data.type,
                                         data.signal, data.value, from));
        }
        return;
    }
}

std::optional<double> Profile::panelLimit(const std::int32_t* values) const noexcept {
    std::optional<double> lowest;
    for (const NamedSlot& s : panel) {
        if (!s.limit || values[s.slot] == 0) continue;
        if (!lowest || *s.limit < *lowest) lowest = s.limit;
    }
    return lowest;
}

bool Profile::hasPanelLimit() const noexcept {
    return std::any_of(panel.begin(), panel.end(), [](const NamedSlot& s) { return s.limit.has_value(); });
}

namespace {

// The kinds of slot by the names a profile gives them (and the report and the cab show).
constexpr std::pair<const char*, SlotKind> slotKinds[] = {{"lamp", SlotKind::Lamp},
                                                          {"number", SlotKind::Number},
                                                          {"code", SlotKind::Code},
                                                          {"sound", SlotKind::Sound},
                                                          {"unused", SlotKind::Unused}};

}  // namespace

const char* slotKindName(SlotKind kind) noexcept {
    for (const auto& [name, k] : slotKinds) {
        if (k == kind) return name;
    }
    return "number";
}

std::string panelColumn(const Profile* profile, std::int32_t slot) {
    const NamedSlot* named = profile != nullptr ? profile->panelSlot(slot) : nullptr;
    if (named == nullptr || named->kind == SlotKind::Unused) return fmt::format("panel{}", slot);
    return fmt::format("panel{}_{}", slot, named->name);
}

std::string soundColumn(const Profile* profile, std::int32_t slot) {
    const NamedSlot* named = profile != nullptr ? profile->soundSlot(slot) : nullptr;
    if (named == nullptr || named->kind == SlotKind::Unused) return fmt::format("sound{}", slot);
    return fmt::format("sound{}_{}", slot, named->name);
}

// --- Reading --------------------------------------------------------------------------------------------------------

namespace {

class Reader {
public:
    explicit Reader(const std::string& path) : path_(path) {}

    [[noreturn]] void fail(const toml::node& at, std::string_view what) const {
        throw InputError(fmt::format("{}:{}: {}", path_, at.source().begin.line, what));
    }
    [[noreturn]] void fail(const toml::table& at, std::string_view key, std::string_view what) const {
        const toml::node* n = at.get(key);
        throw InputError(fmt::format("{}:{}: {}", path_, (n != nullptr ? n : &at)->source().begin.line, what));
    }

    // Every key of the table must be one of `known`.
    void onlyKeys(const toml::table& table, std::initializer_list<std::string_view> known) const {
        for (const auto& [key, node] : table) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                fail(node, fmt::format("unknown key '{}' (known: {})", clip(key.str()), fmt::join(known, ", ")));
            }
        }
    }

    std::string text(const toml::table& table, std::string_view key, bool required) const {
        const toml::node* n = table.get(key);
        if (n == nullptr) {
            if (required) fail(table, key, fmt::format("'{}' is missing", key));
            return {};
        }
        const auto* s = n->as_string();
        if (s == nullptr) fail(*n, fmt::format("'{}' must be a string", key));
        return s->get();
    }

    // A name the trace, the plot or the report shows (nameFault), and a text for people that the plot and the
    // report show (textFault).
    std::string shownName(const toml::table& table, std::string_view key) const {
        std::string name = text(table, key, true);
        if (auto fault = nameFault(name)) fail(table, key, fmt::format("'{}' {}", key, *fault));
        return name;
    }
    std::string shownText(const toml::table& table, std::string_view key) const {
        std::string words = text(table, key, false);
        if (auto fault = textFault(words)) fail(table, key, fmt::format("'{}' {}", key, *fault));
        return words;
    }

    std::int32_t integer(const toml::node& n, std::string_view what, std::int64_t low, std::int64_t high) const {
        const auto* i = n.as_integer();
        if (i == nullptr) fail(n, fmt::format("{} must be an integer", what));
        if (i->get() < low || i->get() > high) fail(n, fmt::format("{} must be from {} to {}", what, low, high));
        return static_cast<std::int32_t>(i->get());
    }

    std::optional<std::int32_t> optionalInt(const toml::table& table, std::string_view key) const {
        const toml::node* n = table.get(key);
        if (n == nullptr) return std::nullopt;
        return integer(*n, fmt::format("'{}'", key), std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max());
    }

    std::optional<double> number(const toml::table& table, std::string_view key) const {
        const toml::node* n = table.get(key);
        if (n == nullptr) return std::nullopt;
        if (const auto* i = n->as_integer()) return static_cast<double>(i->get());
        if (const auto* f = n->as_floating_point()) return f->get();
        fail(*n, fmt::format("'{}' must be a number", key));
    }

    const toml::array* list(const toml::table& table, std::string_view key) const {
        const toml::node* n = table.get(key);
        if (n == nullptr) return nullptr;
        const auto* a = n->as_array();
        if (a == nullptr) fail(*n, fmt::format("'{}' must be an array", key));
        return a;
    }

    const toml::table& entry(const toml::node& n, std::string_view what) const {
        const auto* t = n.as_table();
        if (t == nullptr) fail(n, fmt::format("each {} entry must be a table {{ ... }}", what));
        return *t;
    }

    void slots(const toml::table& root, std::string_view key, std::vector<NamedSlot>& out) const {
        const toml::array* entries = list(root, key);
        if (entries == nullptr) return;
        std::map<std::int32_t, int> seen;
        for (const toml::node& n : *entries) {
            const toml::table& t = entry(n, key);
            onlyKeys(t, {"slot", "slots", "name", "kind", "text", "limit"});
            std::vector<std::int32_t> numbers;
            const toml::node* one = t.get("slot");
            const toml::node* many = t.get("slots");
            if ((one == nullptr) == (many == nullptr)) fail(t, "slot", "give either 'slot' or 'slots'");
            if (one != nullptr) numbers.push_back(integer(*one, "'slot'", 0, 255));
            if (many != nullptr) {
                const auto* a = many->as_array();
                if (a == nullptr || a->empty()) fail(*many, "'slots' must be a non-empty array of slots");
                for (const toml::node& s : *a) numbers.push_back(integer(s, "a slot", 0, 255));
            }
            NamedSlot slot;
            slot.name = text(t, "name", true);
            const bool nameOk = !slot.name.empty() && std::all_of(slot.name.begin(), slot.name.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            });
            if (!nameOk) fail(t, "name", fmt::format("name '{}': only a-z, 0-9 and _", clip(slot.name)));
            const std::string kind = text(t, "kind", true);
            const auto k = std::find_if(std::begin(slotKinds), std::end(slotKinds),
                                        [&](const auto& p) { return kind == p.first; });
            if (k == std::end(slotKinds)) fail(t, "kind", fmt::format("kind '{}': lamp, number, code, sound or unused", clip(kind)));
            slot.kind = k->second;
            const bool soundKind = slot.kind == SlotKind::Sound || slot.kind == SlotKind::Unused;
            const bool panelKind = slot.kind != SlotKind::Sound;
            if (key == "sound" ? !soundKind : !panelKind) {
                fail(t, "kind", key == "sound" ? "a sound slot is of kind sound or unused"
                                               : "a panel slot is of kind lamp, number, code or unused");
            }
            slot.text = shownText(t, "text");
            slot.limit = number(t, "limit");
            if (slot.limit && slot.kind != SlotKind::Lamp) fail(t, "limit", "only a lamp shows a limit");
            // The drive's history keeps a lamp's limit as a float, as the panel's limit is compared with the speed.
            if (slot.limit && !std::isfinite(*slot.limit)) {
                fail(t, "limit", fmt::format("'limit' {} is not a finite number of km/h", notFinite(*slot.limit)));
            }
            if (slot.limit && !std::isfinite(static_cast<float>(*slot.limit))) {
                fail(t, "limit", fmt::format("'limit' {} is too large for a speed (km/h, as a float)", *slot.limit));
            }
            for (std::int32_t s : numbers) {
                const int line = static_cast<int>(n.source().begin.line);
                if (!seen.emplace(s, line).second) {
                    fail(n, fmt::format("{} slot {} is named twice (also line {})", key, s, seen[s]));
                }
                slot.slot = s;
                out.push_back(slot);
            }
        }
        std::sort(out.begin(), out.end(), [](const NamedSlot& a, const NamedSlot& b) { return a.slot < b.slot; });
    }

    // Two keys of one name are taken, with a warning: the events and the cab could not tell them apart.
    void keys(const toml::table& root, std::vector<NamedKey>& out, std::vector<std::string>& warnings) const {
        const toml::array* entries = list(root, "keys");
        if (entries == nullptr) return;
        for (const toml::node& n : *entries) {
            const toml::table& t = entry(n, "keys");
            onlyKeys(t, {"key", "name", "hold"});
            const toml::node* k = t.get("key");
            if (k == nullptr) fail(t, "'key' is missing");
            NamedKey key{integer(*k, "'key'", std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()),
                         shownName(t, "name"), false};
            if (const toml::node* h = t.get("hold")) {
                const auto* flag = h->as_boolean();
                if (flag == nullptr) fail(*h, "'hold' must be true or false");
                key.hold = flag->get();
            }
            for (const NamedKey& other : out) {
                if (other.key == key.key) fail(t, fmt::format("key {} is named twice", key.key));
            }
            for (const NamedKey& other : out) {
                if (other.name != key.name) continue;
                warnings.push_back(fmt::format("{}:{}: warning: keys {} and {} are both named '{}', so their "
                                               "presses read alike (give each key a name of its own)",
                                               path_, t.source().begin.line, other.key, key.key, clip(key.name)));
                break;
            }
            out.push_back(std::move(key));
        }
    }

    void beacons(const toml::table& root, std::vector<NamedBeacon>& out) const {
        const toml::array* entries = list(root, "beacons");
        if (entries == nullptr) return;
        for (const toml::node& n : *entries) {
            const toml::table& t = entry(n, "beacons");
            onlyKeys(t, {"type", "name", "text", "checks"});
            const toml::node* type = t.get("type");
            if (type == nullptr) fail(t, "'type' is missing");
            NamedBeacon b;
            b.type = integer(*type, "'type'", std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max());
            for (const NamedBeacon& other : out) {
                if (other.type == b.type) fail(t, fmt::format("beacon type {} is named twice", b.type));
            }
            b.name = shownName(t, "name");
            b.text = shownText(t, "text");
            if (const toml::array* checks = list(t, "checks")) {
                for (const toml::node& c : *checks) {
                    const toml::table& ct = entry(c, "checks");
                    onlyKeys(ct, {"signal", "value", "cars", "limit"});
                    BeaconCheck check;
                    check.signal = optionalInt(ct, "signal");
                    check.value = optionalInt(ct, "value");
                    check.cars = optionalInt(ct, "cars").value_or(0);
                    const toml::node* limit = ct.get("limit");
                    if (limit == nullptr) fail(ct, "'limit' is missing");
                    check.line = static_cast<int>(limit->source().begin.line);
                    if (const auto* s = limit->as_string()) {
                        try {
                            check.limit = LimitExpression::parse(s->get());
                        } catch (const std::invalid_argument& e) {
                            fail(*limit, e.what());
                        }
                    } else if (const auto l = number(ct, "limit")) {
                        if (!std::isfinite(*l)) {
                            fail(*limit, fmt::format("'limit' {} is not a finite number of km/h", notFinite(*l)));
                        }
                        check.limit = LimitExpression::constant(*l);
                    }
                    // A limit that reads only fields the check fixes is known now; one that reads a field the
                    // check leaves open is checked against the beacons of a drive (checkBeaconLimit).
                    const bool readsOpenField = (check.limit.readsSignal() && !check.signal) ||
                                                (check.limit.readsValue() && !check.value);
                    if (!readsOpenField) {
                        const double value = check.limit.evaluate(check.signal.value_or(0), check.value.value_or(0));
                        if (!std::isfinite(value)) {
                            fail(*limit, fmt::format("limit \"{}\" is {}, not a number of km/h",
                                                     clip(check.limit.text()), notFinite(value)));
                        }
                    }
                    b.checks.push_back(std::move(check));
                }
            }
            out.push_back(std::move(b));
        }
    }

private:
    const std::string& path_;
};

}  // namespace

Profile parseProfile(std::string_view text, const std::string& path) {
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        // The reader's message ends with what it saw, so the part shown of a long one is its end.
        const std::string_view what = e.description();
        throw InputError(fmt::format("{}:{}: {}", path, e.source().begin.line, clipAround(what, what.size())));
    }
    const Reader read(path);
    read.onlyKeys(root, {"plugin", "panel", "sound", "keys", "beacons"});
    Profile p;
    p.path = path;
    p.plugin = read.text(root, "plugin", true);
    if (p.plugin.empty()) read.fail(root, "plugin", "'plugin' is empty");
    read.slots(root, "panel", p.panel);
    read.slots(root, "sound", p.sound);
    read.keys(root, p.keys, p.warnings);
    read.beacons(root, p.beacons);
    return p;
}

Profile readProfile(const std::string& path) {
    return parseProfile(readInputText(path), path);
}

namespace {

const std::vector<Profile>& bundled() {
    static const std::vector<Profile> profiles = [] {
        std::vector<Profile> out;
        for (const BundledFile& b : bundledProfileTexts()) {
            out.push_back(parseProfile(b.text, b.name));
            out.back().builtIn = true;
        }
        return out;
    }();
    return profiles;
}

}  // namespace

const Profile* bundledProfile(std::string_view pluginName) {
    for (const Profile& p : bundled()) {
        if (sameNameIgnoringCase(p.plugin, pluginName)) return &p;
    }
    return nullptr;
}

std::vector<std::string> bundledProfileNames() {
    std::vector<std::string> names;
    for (const Profile& p : bundled()) names.push_back(p.plugin);
    return names;
}

}  // namespace atshost

// A plug-in profile: the names of what a plug-in writes and reads, so that traces, plots and reports speak of
// `panel13_pattern_exceeded` and "speed check 65 km/h" rather than of slot numbers and raw beacon fields.
//
// A profile is a TOML file (host/profile/*.toml, the format described in Ats.toml there). The four of this
// project are built into atshost and picked by the plug-in's name; `--profile FILE` gives one for any plug-in.
// Every field is checked when the file is read; a plug-in without a profile is traced with plain slot numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/ats_records.hpp"

namespace atshost {

enum class SlotKind : std::uint8_t { Lamp, Number, Code, Sound, Unused };

// The kind as a profile writes it: "lamp", "number", "code", "sound", "unused".
const char* slotKindName(SlotKind kind) noexcept;

struct NamedSlot {
    std::int32_t slot = 0;
    std::string name;                   // a column name: a-z, 0-9 and _
    SlotKind kind = SlotKind::Lamp;
    std::string text;                   // what it means, for people
    std::optional<double> limit;        // a lamp that shows the supervised limit: km/h while lit
};

struct NamedKey {
    std::int32_t key = 0;
    std::string name;
    bool hold = false;  // the plug-in reads the key as held between KeyDown and KeyUp (a grip): the cab holds it
};

// A limit expression over the beacon's fields: a number, `value`, `signal`, + - * /, sqrt(), parentheses.
class LimitExpression {
public:
    // Throws std::invalid_argument naming what is wrong.
    static LimitExpression parse(std::string_view text);
    static LimitExpression constant(double value);
    double evaluate(std::int32_t signal, std::int32_t value) const noexcept;
    const std::string& text() const noexcept { return text_; }
    // Whether the expression reads the beacon's `value`, its `signal`.
    bool readsValue() const noexcept;
    bool readsSignal() const noexcept;

private:
    struct Node {
        char op;  // 'n' number, 'v' value, 's' signal, 'q' sqrt, or + - * /
        double number;
        int left;
        int right;
    };
    double at(int node, double signal, double value) const noexcept;
    std::vector<Node> nodes_;
    std::string text_;
};

// One check of a beacon type: the beacons it is about (a field left out matches any) and the limit it sets.
struct BeaconCheck {
    std::optional<std::int32_t> signal;
    std::optional<std::int32_t> value;
    std::int32_t cars = 0;  // the least number of cars the check applies to
    LimitExpression limit;
    int line = 0;  // of its limit in the profile
};

struct NamedBeacon {
    std::int32_t type = 0;
    std::string name;
    std::string text;
    std::vector<BeaconCheck> checks;  // the first that matches a beacon gives its limit
};

struct Profile {
    std::string path;    // the file, or "profiles/NAME.toml" for a built-in one
    bool builtIn = false;
    std::string plugin;  // the plug-in it describes
    std::vector<NamedSlot> panel;  // in slot order, one per slot
    std::vector<NamedSlot> sound;
    std::vector<NamedKey> keys;
    std::vector<NamedBeacon> beacons;
    // What the profile may mean other than it says, one line each ("path:line: warning: ..."): the commands print
    // them on stderr and go on.
    std::vector<std::string> warnings;

    const NamedSlot* panelSlot(std::int32_t slot) const noexcept;
    const NamedSlot* soundSlot(std::int32_t slot) const noexcept;
    const NamedKey* key(std::int32_t key) const noexcept;
    const NamedBeacon* beacon(std::int32_t type) const noexcept;
    // The limit a beacon's check sets on a train of `cars` cars, if the profile knows one.
    std::optional<double> beaconLimit(const ATS_BEACONDATA& beacon, std::int32_t cars) const noexcept;
    // Throws InputError "profile:line: ..." when the check that `beacon` matches on a train of `cars` cars sets a
    // limit that is no finite number (sqrt(0 - value) for a positive value), which no plot or report can show;
    // `from` says where the beacon comes from ("d.drive:16").
    void checkBeaconLimit(const ATS_BEACONDATA& beacon, std::int32_t cars, std::string_view from) const;
    // The supervised limit the panel shows: the lowest limit of the lit limit lamps, if any is lit.
    std::optional<double> panelLimit(const std::int32_t* panel) const noexcept;
    bool hasPanelLimit() const noexcept;
};

// Reads a profile from TOML text. Throws InputError "path:line: what".
Profile parseProfile(std::string_view text, const std::string& path);
// Reads a profile file. Throws InputError.
Profile readProfile(const std::string& path);

// The built-in profile of the plug-in whose file name (without its folder and extension) is `pluginName`,
// letter case aside; null when there is none.
const Profile* bundledProfile(std::string_view pluginName);
// The built-in profiles' plug-in names.
std::vector<std::string> bundledProfileNames();

// The name of a trace column: `panel13_pattern_exceeded`, or `panel13` when the profile does not name the slot
// (or names it unused).
std::string panelColumn(const Profile* profile, std::int32_t slot);
std::string soundColumn(const Profile* profile, std::int32_t slot);

}  // namespace atshost

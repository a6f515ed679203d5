// "Did you mean": the known name nearest to one that was mistyped.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace atshost {

// The edits (a character inserted, removed, changed, or two side by side swapped) that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b);

// The name of `known` nearest to `typed`, when it is near enough to be what was meant: at most one edit for a
// name of up to four characters, two for a longer one. Letter case counts as no edit. The first of equals wins.
std::optional<std::string> nearestName(std::string_view typed, std::span<const std::string> known);

}  // namespace atshost

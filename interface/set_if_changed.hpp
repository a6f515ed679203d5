// A store into a plug-in's state record that is skipped when the field already holds the value.
#pragma once

#include <type_traits>

namespace ats {

// A frame sets a few fields of the state record and soon after copies them, with their neighbours, to the host's
// arrays; the compiler does that with wide loads, and a wide load that overlaps a narrow store still on its way to
// memory waits until that store is done. Most frames find these fields as the previous frame left them: skipping
// the store then leaves nothing to wait for, and the code that stores lies out of the way of the frame's path.
template <class T>
constexpr void setIfChanged(T& field, std::type_identity_t<T> value) noexcept {
    if (field != value) [[unlikely]] field = value;
}

}  // namespace ats

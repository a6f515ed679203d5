// Adjacent int32 slots written with one store.
//
// A plug-in's slots are mostly flags and small codes that the processor combines in registers at almost no cost,
// while each store takes a turn at the store unit: two slots go as one 64-bit store, four as one 128-bit store.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ats {

// Slots [0] and [1] of `slots`.
inline void writeSlotPair(std::int32_t* slots, std::int32_t first, std::int32_t second) noexcept {
    static_assert(std::endian::native == std::endian::little, "the first slot is the low half of the pair");
    const std::uint64_t pair =
        static_cast<std::uint32_t>(first) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(second)) << 32;
    std::memcpy(slots, &pair, sizeof pair);
}

// Slots [0] to [3] of `slots`, built in a vector register (SSE2 on every target the plug-ins are built for).
inline void writeSlotQuad(std::int32_t* slots, std::int32_t first, std::int32_t second, std::int32_t third,
                          std::int32_t fourth) noexcept {
    using Quad = std::int32_t __attribute__((vector_size(16)));
    const Quad quad = {first, second, third, fourth};
    std::memcpy(slots, &quad, sizeof quad);
}

}  // namespace ats

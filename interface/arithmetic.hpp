// Arithmetic on values the host passes, defined for every int32.
//
// The host may pass any 32-bit value; a plain `x + 1` is undefined behaviour at INT32_MAX. These helpers compute in
// unsigned arithmetic and convert back, which C++20 defines as two's complement: the same bits a 32-bit x86 `add`
// gives, so values inside the ordinary range are untouched and values at the edge wrap instead of trapping.
#pragma once

#include <cstdint>

namespace ats {

constexpr std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t wrappingSub(std::int32_t a, std::int32_t b) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Sum held at the int32 bounds instead of wrapping: a deadline far in the future stays far in the future.
constexpr std::int32_t saturatingAdd(std::int32_t a, std::int32_t b) noexcept {
    const std::int64_t sum = static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b);
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(sum);
}

// Signed division truncating toward zero, with INT32_MIN / -1 (the one overflowing case) wrapping to INT32_MIN as
// the two's complement result would. Divisors here are constants, never 0.
constexpr std::int32_t truncatingDiv(std::int32_t a, std::int32_t b) noexcept {
    if (b == -1) return wrappingSub(0, a);
    return a / b;
}

// Remainder taking the sign of the dividend (C++'s %), with INT32_MIN % -1 defined as 0.
constexpr std::int32_t truncatingMod(std::int32_t a, std::int32_t b) noexcept {
    if (b == -1) return 0;
    return a % b;
}

constexpr std::int32_t asFlag(bool b) noexcept { return b ? 1 : 0; }

}  // namespace ats

// Sound commands: the values a plug-in writes into the host's sound slots.
#pragma once

#include <cstdint>

namespace ats {

inline constexpr std::int32_t SoundStop = -10000;  // stop the slot's sound
inline constexpr std::int32_t SoundLoop = 0;       // play it repeatedly
inline constexpr std::int32_t SoundOnce = 1;       // play it once
inline constexpr std::int32_t SoundContinue = 2;   // leave it as it is

}  // namespace ats

// What the Orsada cores share besides the beacon check and CommonCore: the key numbers and the moving indicator's
// threshold.
#pragma once

#include <cstdint>

namespace orsada {

// Key numbers of the Orsada cab. Which of them a core acts on, and how, is the core's own.
namespace key {
inline constexpr std::int32_t deadmanGrip = 0;
inline constexpr std::int32_t tripReset = 1;
inline constexpr std::int32_t bellStop = 3;
inline constexpr std::int32_t reset = 4;
inline constexpr std::int32_t atsSwitchOn = 5;
inline constexpr std::int32_t atsSwitchOff = 6;
inline constexpr std::int32_t notchSwitchOn = 8;
inline constexpr std::int32_t notchSwitchOff = 9;
}  // namespace key

inline constexpr float movingThreshold = 5.0f;  // km/h; strictly above counts as moving (doors closed)

}  // namespace orsada

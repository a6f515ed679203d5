// The interface version every plug-in answers to GetPluginVersion.
#pragma once

#include <cstdint>

namespace ats {

inline constexpr std::int32_t PluginVersion = 0x20000;  // 131072

}  // namespace ats

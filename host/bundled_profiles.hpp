// The profiles of host/profiles/, built into atshost so that a trace of one of this project's plug-ins is named
// without a profile file beside it.
#pragma once

#include <vector>

namespace atshost {

struct BundledProfile {
    const char* name;  // "profiles/Ats.toml"
    const char* text;
};

const std::vector<BundledProfile>& bundledProfileTexts();

}  // namespace atshost

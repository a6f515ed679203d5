// Files of the source tree built into atshost, so that it needs no files beside it: the drives of examples/ (for
// `atshost demo`) and the plug-in profiles of host/profile/ (to name a trace's columns).
#pragma once

#include <vector>

namespace atshost {

struct BundledFile {
    const char* name;  // as in the source tree: "examples/orsadastd-beacon-trip.drive", "profiles/Ats.toml"
    const char* text;
};

const std::vector<BundledFile>& bundledDrives();
const std::vector<BundledFile>& bundledProfileTexts();

}  // namespace atshost

// The drives of examples/, built into atshost so that `atshost demo` needs no files besides the plug-ins.
#pragma once

#include <vector>

namespace atshost {

struct BundledDrive {
    const char* name;  // "examples/orsadastd-beacon-trip.drive"
    const char* text;
};

const std::vector<BundledDrive>& bundledDrives();

}  // namespace atshost

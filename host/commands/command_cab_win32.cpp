// atshost cab in the Windows builds: the cab serves its page with Debian's cpp-httplib, which is a Linux library,
// so it is part of the Linux atshost only.
#include <fmt/format.h>

#include "host/commands/commands.hpp"

namespace atshost {

int cabCommand(const CabOptions&, std::FILE*, std::FILE* err) {
    fmt::print(err, "atshost: the cab is in the Linux build only (atshost cab serves its page from Linux)\n");
    return 2;
}

}  // namespace atshost

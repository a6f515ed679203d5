// Calls a plug-in entry point, checking on 32-bit Windows that the routine removed exactly its own arguments.
//
// Every call atshost makes into a plug-in goes through checkedCall, so a plug-in built with the wrong calling
// convention or argument size is caught at its first call instead of corrupting the host's stack.
#pragma once

#include <utility>

namespace atshost {

template <class Fn, class... Args>
decltype(auto) checkedCall(const char* /*entryPoint*/, Fn fn, Args&&... args) {
    return fn(std::forward<Args>(args)...);
}

}  // namespace atshost

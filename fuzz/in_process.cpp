#include "fuzz/in_process.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/calls.hpp"

namespace atsfuzz {

int runInProcess(const Rules& rules, const Plugin& plugin, void (*resetState)(), const std::uint8_t* data,
                 std::size_t size) {
    const std::vector<Call> calls = decode({data, size});
    const Loader load = [&plugin, resetState] {
        resetState();
        return std::shared_ptr<const Plugin>(&plugin, [](const Plugin*) {});
    };
    if (const auto failure = check(rules, calls, load)) {
        std::fprintf(stderr, "invariant failed: %s\n", failure->c_str());
        std::abort();
    }
    return 0;
}

}  // namespace atsfuzz

// Tables of what a restart keeps: one row per field of a plug-in's state record, each row putting the field into a
// value that shows, restarting the run, and checking what a host then sees (handles, panel and sound slots).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/cab.hpp"

namespace atstest {

// What a host sees in one frame: the three handles and some slots, each as (slot, value).
struct Seen {
    std::int32_t brake;
    std::int32_t power;
    std::int32_t reverser;
    std::vector<std::pair<std::size_t, std::int32_t>> panel{};
    std::vector<std::pair<std::size_t, std::int32_t>> sound{};
};

inline void expectSeen(const Frame& f, const Seen& seen) {
    EXPECT_EQ(f.handles.brake, seen.brake) << "brake";
    EXPECT_EQ(f.handles.power, seen.power) << "power";
    EXPECT_EQ(f.handles.reverser, seen.reverser) << "reverser";
    for (const auto& [slot, value] : seen.panel) EXPECT_EQ(f.panel[slot], value) << "panel slot " << slot;
    for (const auto& [slot, value] : seen.sound) EXPECT_EQ(f.sound[slot], value) << "sound slot " << slot;
}

// One row: the field, the calls that give it a value that shows (after the start of a run), the calls after the
// restart that end in the frame a host looks at, and what it sees there.
template <class Target>
struct RestartRow {
    const char* field;
    void (*before)(Cab<Target>&);
    Frame (*after)(Cab<Target>&);
    Seen seen;
};

}  // namespace atstest

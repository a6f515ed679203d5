// Checks that the three Orsada plug-ins (first, standard and governor) share, over a cab of tests/support/cab.hpp.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>

#include "tests/support/cab.hpp"

namespace orsadatest {

// Slots every frame of every Orsada plug-in writes with the same value: panel 3 lit, panel 9 dark, sound 1 looping,
// and no constant-speed command.
inline void expectFixedSlots(const atstest::Frame& f) {
    EXPECT_EQ(f.panel[3], 1);
    EXPECT_EQ(f.panel[9], 0);
    EXPECT_EQ(f.sound[1], 0) << "SoundLoop";
    EXPECT_EQ(f.handles.constantSpeed, 0);
}

// The emergency position is brakeNotches + 1, held at INT32_MAX (a wrapped sum would be a negative notch that no host
// reads as braking). A run started with `mode` returns it in its first frame.
template <class Target>
void expectEmergencyIsBrakeNotchesPlusOne(std::int32_t mode) {
    for (const auto& [notches, emergency] : {std::pair{8, 9}, std::pair{0, 1}, std::pair{-1, 0},
                                            std::pair{INT32_MAX, INT32_MAX}}) {
        auto cab = atstest::startedCab<Target>(notches, mode);
        EXPECT_EQ(cab.frame().handles.brake, emergency) << notches << " notches";
    }
}

// Two frames that must not differ: the same slots and the same handles.
inline void expectSameFrame(const atstest::Frame& a, const atstest::Frame& b) {
    EXPECT_EQ(a.panel, b.panel);
    EXPECT_EQ(a.sound, b.sound);
    EXPECT_EQ(a.handles.brake, b.handles.brake);
    EXPECT_EQ(a.handles.power, b.handles.power);
    EXPECT_EQ(a.handles.reverser, b.handles.reverser);
}

}  // namespace orsadatest

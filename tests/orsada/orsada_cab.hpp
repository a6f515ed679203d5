// The three Orsada plug-ins (first, standard and governor) as a cab of tests/support/cab.hpp describes them, and
// checks that they share.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>

#include "orsada/first_core.hpp"
#include "orsada/orsada_core.hpp"
#include "tests/support/cab.hpp"

namespace orsadatest {

// The three plug-ins as a cab describes them (a test that includes this is given all three: PLUGINS in CMakeLists.txt).
struct Orsadastd {
    using Core = orsada::StandardCore;
    static constexpr const char* path = PLUGIN_orsadastd;
    static constexpr const char* name = "standard";
    static constexpr bool governor = false;
};
struct Orsadagov {
    using Core = orsada::GovernorCore;
    static constexpr const char* path = PLUGIN_orsadagov;
    static constexpr const char* name = "governor";
    static constexpr bool governor = true;
};
struct Orsadafirst {
    using Core = orsada::FirstCore;
    static constexpr const char* path = PLUGIN_orsadafirst;
    static constexpr const char* name = "first";
};

// orsadastd and orsadagov, each on a fresh core object and through a freshly loaded library: the targets of a typed
// test of both variants.
using OrsadaTargets = testing::Types<atstest::OnCore<Orsadastd>, atstest::OnLibrary<Orsadastd>,
                                     atstest::OnCore<Orsadagov>, atstest::OnLibrary<Orsadagov>>;

// What a sound slot says.
inline constexpr std::int32_t SoundStop = -10000, SoundLoop = 0, SoundOnce = 1;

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

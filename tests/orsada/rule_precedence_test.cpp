// Which rule wins in the Orsada plug-ins when two act at once: every pair of the rules behind the brake (a trip, the
// ATS switched off, orsadagov's overspeed brake, orsadafirst's deadman brake, the driver's handle), the power (the
// doors, orsadagov's cut-off and notch substitution, orsadafirst's brake-handle gate) and the bell, with the position
// and slots that win; and handle positions beyond the vehicle's 8 notches. Each row starts from a fresh core object
// or a freshly loaded library.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "orsada/first_core.hpp"
#include "orsada/orsada_core.hpp"
#include "tests/support/cab.hpp"
#include "tests/support/restart_table.hpp"

namespace {

using atstest::Cab;
using atstest::Frame;
using atstest::Seen;

constexpr std::int32_t SoundStop = -10000, SoundLoop = 0, SoundOnce = 1;
constexpr std::size_t atsOnLamp = 0, slot1 = 1, slot2 = 2, alarmLamp = 5, atsOffLamp = 8;
constexpr std::size_t bell = 0;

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

// Two rules made active and the frame they meet in; what each variant shows (none: not the variant's pair).
template <class Target>
struct PrecedenceRow {
    const char* rules;
    Frame (*play)(Cab<Target>&);
    std::optional<Seen> standard;
    std::optional<Seen> governor;
};

// --- orsadastd and orsadagov --------------------------------------------------------------------------------------

template <class Target>
class OrsadaPrecedence : public testing::Test {};
using OrsadaTargets = testing::Types<atstest::OnCore<Orsadastd>, atstest::OnLibrary<Orsadastd>,
                                     atstest::OnCore<Orsadagov>, atstest::OnLibrary<Orsadagov>>;
TYPED_TEST_SUITE(OrsadaPrecedence, OrsadaTargets, atstest::TargetName);

// A run under way: ATS on (mode 0), the grip held, the doors closed, the brake released.
template <class Target>
void underWay(Cab<Target>& c) {
    c.key(0);
    c.doorsClose();
    c.brake(0);
}

// Tripped by a type-9 beacon (limit 60 + 5) at 70 km/h.
template <class Target>
void tripped(Cab<Target>& c) {
    c.frame(70.0f);
    c.beacon(9, 0, 60);
}

// The ATS switched off with the handle at the emergency position, then the handle moved to `notch`.
template <class Target>
void switchedOff(Cab<Target>& c, std::int32_t notch) {
    c.brake(9);
    c.key(6);
    c.brake(notch);
}

template <class Target>
std::vector<PrecedenceRow<Target>> orsadaRows() {
    using C = Cab<Target>;
    return {
        {"a trip and the overspeed brake: the emergency brake",
         [](C& c) {
             underWay(c);
             tripped(c);
             return c.frame(120.0f);
         },
         Seen{9, 0, 0, {{slot1, 0}, {slot2, 1}}}, Seen{9, 0, 0, {{slot1, 1}, {slot2, 1}}}},
        {"a trip and the ATS off: the emergency brake",
         [](C& c) {
             underWay(c);
             tripped(c);
             switchedOff(c, 0);
             return c.frame(0.0f);
         },
         Seen{9, 0, 0, {{slot2, 1}, {atsOffLamp, 1}}}, Seen{9, 0, 0, {{slot2, 1}, {atsOffLamp, 1}}}},
        {"a trip and the driver's notch 3: the emergency brake, the power kept",
         [](C& c) {
             underWay(c);
             c.power(3);
             tripped(c);
             c.brake(3);
             return c.frame(50.0f);
         },
         Seen{9, 3, 0, {{slot2, 1}}}, Seen{9, 3, 0, {{slot2, 1}}}},
        {"the ATS off and 120 km/h: the emergency brake, no overspeed brake",
         [](C& c) {
             underWay(c);
             switchedOff(c, 0);
             return c.frame(120.0f);
         },
         Seen{9, 0, 0, {{slot1, 0}}}, Seen{9, 0, 0, {{slot1, 0}}}},
        {"the ATS off and the driver's notch 3: the emergency brake",
         [](C& c) {
             underWay(c);
             switchedOff(c, 3);
             return c.frame(0.0f);
         },
         Seen{9, 0, 0, {{atsOnLamp, 0}}}, Seen{9, 0, 0, {{atsOnLamp, 0}}}},
        {"the ATS off and the driver's power: the emergency brake, the power kept",
         [](C& c) {
             underWay(c);
             c.power(3);
             switchedOff(c, 0);
             return c.frame(50.0f);
         },
         Seen{9, 3, 0, {{atsOffLamp, 1}}}, Seen{9, 3, 0, {{atsOffLamp, 1}}}},
        {"the overspeed brake and the driver's emergency position: the full service brake",
         [](C& c) {
             underWay(c);
             c.brake(9);
             return c.frame(117.0f);
         },
         Seen{9, 0, 0, {{slot1, 0}}}, Seen{8, 0, 0, {{slot1, 1}}}},
        {"the overspeed brake and the released handle: the full service brake",
         [](C& c) {
             underWay(c);
             return c.frame(117.0f);
         },
         Seen{0, 0, 0, {{slot1, 0}}}, Seen{8, 0, 0, {{slot1, 1}}}},
        {"the overspeed brake and the driver's power: cut off",
         [](C& c) {
             underWay(c);
             c.power(3);
             return c.frame(120.0f);
         },
         Seen{0, 3, 0}, Seen{8, 0, 0}},
        {"the doors open and the notch substitution: notch 8",
         [](C& c) {
             c.key(0);
             c.key(8);
             c.power(5);
             c.brake(0);
             return c.frame(0.0f);
         },
         Seen{0, 0, 0}, Seen{0, 8, 0}},
        {"the cut-off and the notch substitution: notch 8",
         [](C& c) {
             underWay(c);
             c.key(8);
             c.power(5);
             return c.frame(110.0f);
         },
         Seen{0, 5, 0}, Seen{0, 8, 0}},
        {"the doors open and the cut-off: no power",
         [](C& c) {
             c.key(0);
             c.power(3);
             c.brake(0);
             return c.frame(110.0f);
         },
         Seen{0, 0, 0}, Seen{0, 0, 0}},
        {"the substitution with another notch: the cut-off holds",
         [](C& c) {
             underWay(c);
             c.key(8);
             c.power(4);
             return c.frame(110.0f);
         },
         Seen{0, 4, 0}, Seen{0, 0, 0}},
        {"the deadman trip and key 3 in its frame: the bell keeps ringing",
         [](C& c) {
             underWay(c);
             c.key(3);
             c.reverser(1);
             c.releaseKey(0);
             c.frame(0.0f);
             c.key(3);
             return c.frame(0.0f);
         },
         Seen{9, 0, 1, {{alarmLamp, 1}, {slot2, 1}}, {{bell, SoundLoop}}},
         Seen{9, 0, 1, {{alarmLamp, 1}, {slot2, 1}}, {{bell, SoundLoop}}}},
    };
}

TYPED_TEST(OrsadaPrecedence, EveryPairOfRulesActiveAtOnce) {
    constexpr bool governor = TypeParam::Described::governor;
    for (const PrecedenceRow<TypeParam>& row : orsadaRows<TypeParam>()) {
        const std::optional<Seen>& seen = governor ? row.governor : row.standard;
        if (!seen) continue;
        SCOPED_TRACE(row.rules);
        auto cab = atstest::startedCab<TypeParam>(8, 0, 10);
        atstest::expectSeen(row.play(cab), *seen);
    }
}

// Handle positions beyond the 8 notches are taken as the host sends them: returned when nothing overrides them,
// never taken for the emergency position, which alone lets keys 5 and 6 act.
TYPED_TEST(OrsadaPrecedence, HandlesBeyondTheNotches) {
    for (const std::int32_t notch : {10, 127, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(notch);
        auto cab = atstest::startedCab<TypeParam>(8, 0, 10);
        underWay(cab);
        cab.power(notch);
        cab.reverser(notch);
        cab.brake(notch);
        const Frame f = cab.frame(0.0f);
        EXPECT_EQ(f.handles.brake, notch);
        EXPECT_EQ(f.handles.power, notch);
        EXPECT_EQ(f.handles.reverser, notch);
        cab.key(6);
        EXPECT_EQ(cab.frame(0.0f).panel[atsOnLamp], 1) << "key 6 needs the handle at the emergency position";
        EXPECT_EQ(cab.frame(0.0f).handles.brake, notch);
    }
}

// --- orsadafirst ------------------------------------------------------------------------------------------------

template <class Target>
class FirstPrecedence : public testing::Test {};
TYPED_TEST_SUITE(FirstPrecedence, atstest::Targets<Orsadafirst>, atstest::TargetName);

// ATS switched on (key 5 with the handle at emergency from the start), the doors closed, the grip held.
template <class Target>
void firstUnderWay(Cab<Target>& c) {
    c.key(5);
    c.doorsClose();
    c.key(0);
}

// The deadman brake latched: the grip released with the reverser set, one frame, then the grip held again.
template <class Target>
void deadmanBrake(Cab<Target>& c) {
    c.reverser(1);
    c.releaseKey(0);
    c.frame(0.0f);
    c.key(0);
}

template <class Target>
std::vector<PrecedenceRow<Target>> firstRows() {
    using C = Cab<Target>;
    return {
        {"a trip and the deadman brake: the emergency brake",
         [](C& c) {
             firstUnderWay(c);
             deadmanBrake(c);
             c.beacon(0, 0, 0);
             c.brake(0);
             return c.frame(0.0f);
         },
         Seen{9, 0, 1, {{slot1, 1}, {slot2, 1}}}, std::nullopt},
        {"the ATS off and the deadman brake: the emergency brake",
         [](C& c) {
             firstUnderWay(c);
             deadmanBrake(c);
             c.key(6);
             c.brake(0);
             return c.frame(0.0f);
         },
         Seen{9, 0, 1, {{slot1, 1}, {atsOnLamp, 0}}}, std::nullopt},
        {"a trip and the ATS off: the emergency brake",
         [](C& c) {
             c.beacon(0, 0, 0);
             c.brake(0);
             return c.frame(0.0f);
         },
         Seen{9, 0, 0, {{slot1, 0}, {slot2, 1}, {atsOnLamp, 0}}}, std::nullopt},
        {"the ATS off and the driver's released handle: the emergency brake, the power kept",
         [](C& c) {
             c.doorsClose();
             c.key(0);
             c.brake(0);
             c.power(3);
             return c.frame(0.0f);
         },
         Seen{9, 3, 0, {{atsOnLamp, 0}, {slot2, 0}}}, std::nullopt},
        {"the deadman brake and the driver's emergency position: the full service brake",
         [](C& c) {
             firstUnderWay(c);
             deadmanBrake(c);
             return c.frame(0.0f);
         },
         Seen{8, 0, 1, {{slot1, 1}, {slot2, 1}}}, std::nullopt},
        {"the deadman brake and the driver's power with the handle released: the power kept",
         [](C& c) {
             firstUnderWay(c);
             deadmanBrake(c);
             c.brake(0);
             c.power(3);
             return c.frame(0.0f);
         },
         Seen{8, 3, 1, {{slot1, 1}}}, std::nullopt},
        {"a trip and the driver's power with the handle released: the power kept",
         [](C& c) {
             firstUnderWay(c);
             c.beacon(0, 0, 0);
             c.brake(0);
             c.power(3);
             return c.frame(0.0f);
         },
         Seen{9, 3, 0, {{slot2, 1}}}, std::nullopt},
        {"the driver's handle at notch 1 and the power: no power",
         [](C& c) {
             firstUnderWay(c);
             c.brake(1);
             c.power(3);
             return c.frame(0.0f);
         },
         Seen{1, 0, 0}, std::nullopt},
        {"the doors open and the released handle: no power",
         [](C& c) {
             c.key(5);
             c.key(0);
             c.brake(0);
             c.power(3);
             return c.frame(0.0f);
         },
         Seen{0, 0, 0}, std::nullopt},
        {"the deadman trip and its acknowledgement in one frame: the bell stopped, the brake latched",
         [](C& c) {
             firstUnderWay(c);
             c.brake(8);
             c.reverser(1);
             c.releaseKey(0);
             return c.frame(0.0f);
         },
         Seen{8, 0, 1, {{slot1, 1}, {slot2, 1}, {alarmLamp, 0}}, {{bell, SoundStop}}}, std::nullopt},
        {"a ringing beacon bell and the acknowledgement of an alarm: the bell stopped",
         [](C& c) {
             firstUnderWay(c);
             c.reverser(1);
             c.releaseKey(0);
             c.frame(0.0f);
             c.beacon(0, 0, 0);
             c.brake(8);
             return c.frame(0.0f);
         },
         Seen{9, 0, 1, {{alarmLamp, 0}, {slot2, 1}}, {{bell, SoundStop}}}, std::nullopt},
        {"key 5's bell and the deadman trip in the next frame: the bell rings",
         [](C& c) {
             c.doorsClose();
             c.reverser(1);
             c.key(5);
             return c.frame(0.0f);
         },
         Seen{8, 0, 1, {{slot1, 1}, {alarmLamp, 1}}, {{bell, SoundLoop}}}, std::nullopt},
        {"key 3 with the alarm lit: the bell keeps ringing",
         [](C& c) {
             firstUnderWay(c);
             deadmanBrake(c);
             c.key(3);
             return c.frame(0.0f);
         },
         Seen{8, 0, 1, {{alarmLamp, 1}}, {{bell, SoundLoop}}}, std::nullopt},
        {"key 5's bell once, before any trip",
         [](C& c) {
             c.key(5);
             return c.frame(0.0f);
         },
         Seen{9, 0, 0, {{atsOnLamp, 1}}, {{bell, SoundOnce}}}, std::nullopt},
    };
}

TYPED_TEST(FirstPrecedence, EveryPairOfRulesActiveAtOnce) {
    for (const PrecedenceRow<TypeParam>& row : firstRows<TypeParam>()) {
        SCOPED_TRACE(row.rules);
        auto cab = atstest::startedCab<TypeParam>(8, 0, 10);
        atstest::expectSeen(row.play(cab), *row.standard);
    }
}

// Beyond the 8 notches: power passes only with the handle at exactly 0, only the full service position 8
// acknowledges the alarm, and only the emergency position 9 lets key 5 act.
TYPED_TEST(FirstPrecedence, HandlesBeyondTheNotches) {
    for (const std::int32_t notch : {10, 127, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(notch);
        auto cab = atstest::startedCab<TypeParam>(8, 0, 10);
        cab.brake(notch);
        cab.key(5);
        EXPECT_EQ(cab.frame(0.0f).panel[atsOnLamp], 0) << "key 5 needs the handle at the emergency position";
        cab = atstest::startedCab<TypeParam>(8, 0, 10);
        firstUnderWay(cab);
        cab.brake(notch);
        cab.power(notch);
        cab.reverser(1);
        cab.releaseKey(0);
        const Frame f = cab.frame(0.0f);
        EXPECT_EQ(f.handles.brake, 8) << "the deadman brake";
        EXPECT_EQ(f.handles.power, 0);
        EXPECT_EQ(f.panel[alarmLamp], 1) << "not acknowledged";
        EXPECT_EQ(f.sound[bell], SoundLoop);
    }
}

}  // namespace

// Which rule wins in Ats when two act at once: every pair of the rules behind the brake (the supervision's full
// service and emergency brakes, the driver's handle), the limit (speed codes, timed checks, restricted running, the
// 117/111 hysteresis), the power and reverser (notch substitution, door interlock) and the pattern lamp, with the
// position and slots that win. Each row starts from a fresh core object or a freshly loaded library.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/restart_table.hpp"
#include "tests/vantel/ats_cab.hpp"

namespace vantel::test {
namespace {

using atstest::Seen;

template <class Target>
class AtsPrecedence : public testing::Test {};
TYPED_TEST_SUITE(AtsPrecedence, atstest::Targets<Ats>, atstest::TargetName);

// Two rules made active (in a run started with the doors closed), the frame they meet in, and what wins.
template <class Target>
struct PrecedenceRow {
    const char* rules;
    Frame (*play)(Cab<Target>&);
    Seen seen;
};

template <class Target>
std::vector<PrecedenceRow<Target>> precedenceRows() {
    using C = Cab<Target>;
    return {
        {"full service brake at limit 46 over the driver's emergency position",
         [](C& c) {
             c.beacon(1, 2, 0);
             c.brake(emergencyBrake);
             return c.frame(50.0f);
         },
         Seen{serviceBrake, 0, 0, {{emergencyLamp, 0}, {atsBrakeLamp, 1}}}},
        {"emergency brake at limit 16 over the driver's notch 3",
         [](C& c) {
             c.key(4);
             c.brake(3);
             return c.frame(16.0f);
         },
         Seen{emergencyBrake, 0, 0, {{emergencyLamp, 1}, {atsBrakeLamp, 1}}}},
        {"emergency brake at limit 0 at a stand over the released handle",
         [](C& c) {
             c.beacon(1, 0, 0);
             return c.frame(0.0f);
         },
         Seen{emergencyBrake, 0, 0, {{emergencyLamp, 1}, {atsBrakeLamp, 1}}}},
        {"the driver's emergency position below the limit",
         [](C& c) {
             c.brake(emergencyBrake);
             return c.frame(50.0f);
         },
         Seen{emergencyBrake, 0, 0, {{emergencyLamp, 1}, {atsBrakeLamp, 0}}}},
        {"restricted running over a speed code: the code ignored",
         [](C& c) {
             c.key(4);
             c.beacon(1, 3, 0);
             return c.frame(20.0f);
         },
         Seen{emergencyBrake, 0, 0, {{restrictedLamp, 1}, {speedLamp76, 0}}}},
        {"restricted running over a stop code with a value: the code ignored",
         [](C& c) {
             c.key(4);
             c.beacon(1, 0, 5);
             return c.frame(10.0f);
         },
         Seen{0, 0, 0, {{restrictedLamp, 1}, {speedLamp0, 0}}}},
        {"a timed check during restricted running: the check's limit",
         [](C& c) {
             c.key(4);
             timedCheckTo(c, 36, 1000, 0.0);
             return c.frame(30.0f, 1500, 20.0);
         },
         Seen{0, 0, 0, {{restrictedLamp, 1}}}},
        {"key 4 after a speed code: the restricted limit",
         [](C& c) {
             c.beacon(1, 3, 0);
             c.key(4);
             return c.frame(16.0f);
         },
         Seen{emergencyBrake, 0, 0, {{restrictedLamp, 1}, {speedLamp76, 0}}}},
        {"a speed code after restricted running is over: the code",
         [](C& c) {
             c.frame(0.0f, 1000);
             c.key(4);
             c.frame(0.0f, 31001);
             c.beacon(1, 3, 0);
             return c.frame(70.0f, 31002);
         },
         Seen{0, 0, 0, {{restrictedLamp, 0}, {speedLamp76, 1}}}},
        {"the hysteresis's 111 and the code for 117 at 114 km/h: released",
         [](C& c) {
             c.frame(117.0f);
             c.beacon(1, 4, 0);
             return c.frame(114.0f);
         },
         Seen{0, 0, 0, {{atsBrakeLamp, 0}}}},
        {"the hysteresis's 111 and the code for 76 at 114 km/h: the full service brake",
         [](C& c) {
             c.frame(117.0f);
             c.beacon(1, 3, 0);
             return c.frame(114.0f);
         },
         Seen{serviceBrake, 0, 0, {{atsBrakeLamp, 1}}}},
        {"the hysteresis's 111 and key 4 at 114 km/h: the emergency brake",
         [](C& c) {
             c.frame(117.0f);
             c.key(4);
             return c.frame(114.0f);
         },
         Seen{emergencyBrake, 0, 0, {{atsBrakeLamp, 1}, {emergencyLamp, 1}}}},
        {"a timed check's limit 111 below it: back to 117",
         [](C& c) {
             timedCheckTo(c, 111, 1000, 0.0);
             c.frame(110.0f, 1600);
             return c.frame(112.0f, 1700);
         },
         Seen{0, 0, 0, {{atsBrakeLamp, 0}}}},
        {"the pattern exceeded and the supervision braking: the supervision's brake, both lamps",
         [](C& c) {
             c.beacon(2, 0, 1000);
             c.doorsOpen();
             c.doorsClose();
             c.beacon(1, 2, 0);
             c.frame(60.0f, 1000, 900.0);
             c.beacon(7, 0, 0);
             return c.frame(60.0f, 1050, 900.0);
         },
         Seen{serviceBrake, 0, 0, {{patternLamp, 1}, {atsBrakeLamp, 1}}, {{warningSound, SoundLoop}}}},
        {"the pattern exceeded below the limit: the driver's brake",
         [](C& c) {
             c.beacon(2, 0, 1000);
             c.doorsOpen();
             c.doorsClose();
             c.brake(2);
             c.frame(60.0f, 1000, 900.0);
             c.beacon(7, 0, 0);
             return c.frame(60.0f, 1050, 900.0);
         },
         Seen{2, 0, 0, {{patternLamp, 1}, {atsBrakeLamp, 0}}, {{warningSound, SoundLoop}}}},
        {"the supervision braking and the driver's power: power kept",
         [](C& c) {
             c.power(3);
             return c.frame(120.0f);
         },
         Seen{serviceBrake, 3, 0}},
        {"the notch substitution while braking: notch 4 raised to 5",
         [](C& c) {
             c.key(5);
             c.power(4);
             c.key(4);
             return c.frame(20.0f);
         },
         Seen{emergencyBrake, 5, 0}},
        {"the door interlock while braking: the reverser in neutral, the brake the supervision's",
         [](C& c) {
             c.reverser(1);
             c.doorsOpen();
             return c.frame(120.0f);
         },
         Seen{serviceBrake, 0, 0}},
        {"the door interlock and the notch substitution: neutral, notch 5 kept at 4",
         [](C& c) {
             c.reverser(-1);
             c.doorsOpen();
             c.power(5);
             return c.frame(0.0f);
         },
         Seen{0, 4, 0}},
    };
}

TYPED_TEST(AtsPrecedence, EveryPairOfRulesActiveAtOnce) {
    for (const PrecedenceRow<TypeParam>& row : precedenceRows<TypeParam>()) {
        SCOPED_TRACE(row.rules);
        auto cab = startedCab<TypeParam>();
        atstest::expectSeen(row.play(cab), row.seen);
    }
}

}  // namespace
}  // namespace vantel::test

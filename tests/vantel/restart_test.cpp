// What a restart keeps in Ats: one row per field of the state record (vantel/ats_state.hpp), each giving the field a
// value that shows, restarting with Initialize in every start mode and after a door opening at a station, and
// checking what a host sees. Every row starts from a fresh core object or a freshly loaded library.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/restart_table.hpp"
#include "tests/vantel/ats_cab.hpp"

namespace vantel::test {
namespace {

using atstest::Seen;

template <class Target>
class AtsRestart : public testing::Test {};
TYPED_TEST_SUITE(AtsRestart, atstest::Targets<Ats>, atstest::TargetName);

// A row, and whether it is also played with the restart after a door opening (false where the door opening itself
// changes what the row shows: the stop location it takes over, the pattern lamp it darkens, the door state).
template <class Target>
struct AtsRow {
    atstest::RestartRow<Target> row;
    bool afterDoorOpening;
};

// The stop location 1000 m taken over at a door opening, then the pattern armed at 900 m at 60 km/h, above the
// pattern speed there (46.9 km/h): lamp 13 lit, the warning looping.
template <class Target>
void patternExceededAt900(Cab<Target>& cab) {
    cab.beacon(2, 0, 1000);
    cab.doorsOpen();
    cab.doorsClose();
    cab.frame(60.0f, 1000, 900.0);
    cab.beacon(7, 0, 0);
    cab.frame(60.0f, 1050, 900.0);
}

template <class Target>
std::vector<AtsRow<Target>> restartRows() {
    using C = Cab<Target>;
    return {
        {{"emergencyNotch kept: the emergency brake of the vehicle given last",
          [](C& c) { c.vehicleSpec(6); },
          [](C& c) {
              c.beacon(1, 0, 0);
              return c.frame(0.0f);
          },
          Seen{7, 0, 0, {{emergencyLamp, 1}, {atsBrakeLamp, 1}, {speedLamp0, 1}}}},
         true},
        {{"driverBrake kept", [](C& c) { c.brake(3); }, [](C& c) { return c.frame(0.0f); },
          Seen{3, 0, 0, {{emergencyLamp, 0}}}},
         true},
        {{"driverBrake kept at the emergency position", [](C& c) { c.brake(emergencyBrake); },
          [](C& c) { return c.frame(0.0f); }, Seen{emergencyBrake, 0, 0, {{emergencyLamp, 1}, {atsBrakeLamp, 0}}}},
         true},
        {{"driverPower kept", [](C& c) { c.power(3); }, [](C& c) { return c.frame(0.0f); }, Seen{0, 3, 0}}, true},
        {{"driverReverser and doorsClosed kept", [](C& c) { c.reverser(-1); }, [](C& c) { return c.frame(0.0f); },
          Seen{0, 0, -1}},
         true},
        {{"doorsClosed kept open: the reverser in neutral",
          [](C& c) {
              c.doorsOpen();
              c.reverser(1);
          },
          [](C& c) { return c.frame(0.0f); }, Seen{0, 0, 0}},
         false},
        {{"currentTime kept: key 4 before the first frame counts 30 s from the last frame of the previous run",
          [](C& c) { c.frame(0.0f, 5000); },
          [](C& c) {
              c.key(4);
              c.frame(0.0f, 35000);
              c.beacon(1, 4, 0);  // ignored: restricted running lasts up to 35000 ms
              return c.frame(20.0f, 35000);
          },
          Seen{emergencyBrake, 0, 0, {{restrictedLamp, 1}, {speedLamp117, 0}}}},
         true},
        {{"currentSpeed kept: a type-7 beacon before the first frame halves the previous run's speed",
          [](C& c) { c.frame(80.0f, 1000); },
          [](C& c) {
              c.beacon(7, 0, 0);
              return c.frame(39.0f, 1100);
          },
          Seen{0, 0, 0, {{mainField, 38}}}},
         true},
        {{"restrictedRunning cleared (restrictedUntil kept, and set again by the next key 4)",
          [](C& c) {
              c.frame(0.0f, 1000);
              c.key(4);
          },
          [](C& c) {
              c.frame(0.0f, 2000);
              c.beacon(1, 3, 0);
              return c.frame(76.0f, 2000);
          },
          Seen{serviceBrake, 0, 0, {{speedLamp76, 1}, {restrictedLamp, 0}}}},
         true},
        {{"nextStopLocation kept: the next door opening takes it over",
          [](C& c) { c.beacon(2, 0, 1000); },
          [](C& c) {
              c.doorsOpen();
              c.doorsClose();
              c.frame(60.0f, 1000, 900.0);
              c.beacon(7, 0, 0);
              return c.frame(60.0f, 1050, 900.0);
          },
          Seen{0, 0, 0, {{patternLamp, 1}}, {{warningSound, SoundLoop}}}},
         true},
        {{"stopLocation kept: the first pattern of the run uses the previous run's stop",
          [](C& c) {
              c.beacon(2, 0, 1000);
              c.doorsOpen();
              c.doorsClose();
              c.beacon(2, 0, 5000);
          },
          [](C& c) {
              c.frame(60.0f, 1000, 900.0);
              c.beacon(7, 0, 0);
              return c.frame(60.0f, 1050, 900.0);
          },
          Seen{0, 0, 0, {{patternLamp, 1}}, {{warningSound, SoundLoop}}}},
         false},
        {{"stationCodeHigh, Mid and Low kept", [](C& c) { c.beacon(3, 0, 120305); },
          [](C& c) {
              c.doorsOpen();
              return c.frame(0.0f);
          },
          Seen{0, 0, 0, {{stationLeft, 5}, {stationMiddle, 3}, {stationRight, 12}, {mainField, 3}}}},
         true},
        {{"doorDisplayCode kept", [](C& c) { c.beacon(5, 0, 42); },
          [](C& c) {
              c.doorsOpen();
              return c.frame(0.0f);
          },
          Seen{0, 0, 0, {{doorDisplay, 42}}}},
         true},
        {{"numberOdd kept, and the four-digit number's slots",
          [](C& c) {
              c.beacon(6, 0, 57);
              c.beacon(3, 0, 120305);
          },
          [](C& c) {
              c.doorsOpen();
              return c.frame(0.0f);
          },
          Seen{0, 0, 0, {{14, 0}, {15, 0}, {16, 5}, {17, 7}, {stationLeft, 12}, {stationRight, 5}}}},
         true},
        {{"stopLocationAhead taken again at arming: a stop behind the train gives no pattern",
          [](C& c) { patternExceededAt900(c); },
          [](C& c) {
              c.frame(60.0f, 1100, 1100.0);
              c.beacon(7, 0, 0);
              return c.frame(60.0f, 1150, 1100.0);
          },
          Seen{0, 0, 0, {{patternLamp, 0}}, {{warningSound, SoundStop}}}},
         true},
        {{"currentLocation cleared: a timed check started before the first frame starts at 0 m",
          [](C& c) { c.frame(0.0f, 1000, 900.0); },
          [](C& c) {
              c.beacon(0, 0, 2000);
              c.frame(0.0f, 1500, 10.0);
              c.beacon(0, 0, 0);  // 10 m in 0.5 s: limit 18
              return c.frame(17.0f, 1500, 10.0);
          },
          Seen{0, 0, 0, {{atsBrakeLamp, 0}}}},
         true},
        {{"timingDeadline and timingStartLocation cleared: the pending check ends with the run",
          [](C& c) {
              c.frame(0.0f, 0, 0.0);
              c.beacon(0, 0, 10000);
          },
          [](C& c) {
              c.frame(20.0f, 1000, 10.0);
              c.beacon(0, 0, 10000);  // starts a check; completing the old one would give limit 18
              return c.frame(20.0f, 1100, 10.0);
          },
          Seen{0, 0, 0, {{atsBrakeLamp, 0}, {emergencyLamp, 0}}}},
         true},
        {{"speedLimit 117 and lamp 4 lit, the other speed lamps kept", [](C& c) { c.beacon(1, 1, 0); },
          [](C& c) { return c.frame(100.0f); },
          Seen{0, 0, 0, {{speedLamp26, 1}, {speedLamp117, 1}, {atsBrakeLamp, 0}}}},
         true},
        {{"speedLimit 117 after the hysteresis's 111", [](C& c) { c.frame(117.0f); },
          [](C& c) { return c.frame(111.0f); }, Seen{0, 0, 0, {{atsBrakeLamp, 0}}}},
         true},
        {{"approachStep and approachStepDue cleared: the next arming shows 0",
          [](C& c) {
              c.frame(0.0f, 1000);
              c.beacon(7, 0, 0);
              c.frame(0.0f, 1200);
              c.frame(0.0f, 1400);
          },
          [](C& c) {
              c.beacon(7, 0, 0);
              return c.frame(0.0f, 1450);
          },
          Seen{0, 0, 0, {{approachCounter, 0}}}},
         true},
        {{"twoDigitValue cleared: both places show 11", [](C& c) { c.beacon(4, 0, 42); },
          [](C& c) { return c.frame(0.0f); }, Seen{0, 0, 0, {{twoDigitTens, 11}, {twoDigitUnits, 11}}}},
         true},
        {{"overspeed cleared", [](C& c) { c.frame(120.0f); }, [](C& c) { return c.frame(0.0f); },
          Seen{0, 0, 0, {{atsBrakeLamp, 0}, {emergencyLamp, 0}}}},
         true},
        {{"notchFiveOn cleared: notch 4 stays 4", [](C& c) { c.key(5); },
          [](C& c) {
              c.power(4);
              return c.frame(0.0f);
          },
          Seen{0, 4, 0}},
         true},
        {{"equalGroupsSeen cleared: the next door opening shows indicator 0", [](C& c) { c.beacon(3, 0, 70707); },
          [](C& c) {
              c.doorsOpen();
              return c.frame(0.0f);
          },
          Seen{0, 0, 0, {{stationIndicator, 0}}}},
         true},
        {{"patternArmed cleared: lamp 13 kept as it was, the warning stopped and not sounded again",
          [](C& c) { patternExceededAt900(c); }, [](C& c) { return c.frame(60.0f, 1100, 900.0); },
          Seen{0, 0, 0, {{patternLamp, 1}, {approachCounter, 0}}, {{warningSound, SoundStop}, {armedChime, SoundStop}}}},
         false},
        {{"halfArmingSpeed cleared",
          [](C& c) {
              c.frame(80.0f, 1000);
              c.beacon(7, 0, 0);
          },
          [](C& c) { return c.frame(30.0f, 1100); }, Seen{0, 0, 0, {{mainField, 65}}}},
         true},
        {{"patternShown forgotten: a pattern armed again sounds its warning",
          [](C& c) { patternExceededAt900(c); },
          [](C& c) {
              c.frame(60.0f, 1100, 900.0);
              c.beacon(7, 0, 0);
              return c.frame(60.0f, 1150, 900.0);
          },
          Seen{0, 0, 0, {{patternLamp, 1}}, {{warningSound, SoundLoop}}}},
         true},
        {{"soundState all stopped, oneShotPending with it: no chime carried into the run",
          [](C& c) {
              c.beacon(7, 0, 0);
              c.doorsClose();
          },
          [](C& c) { return c.frame(0.0f); },
          Seen{0, 0, 0, {}, {{warningSound, SoundStop}, {armedChime, SoundStop}, {closingChime, SoundStop}}}},
         true},
        {{"panelState: slot 8 kept", [](C& c) { c.key(0); }, [](C& c) { return c.frame(0.0f); },
          Seen{0, 0, 0, {{keyZeroLamp, 1}}}},
         true},
        {{"panelState: the restricted-running lamp kept once restricted running is over",
          [](C& c) {
              c.frame(0.0f, 1000);
              c.key(4);
              c.frame(0.0f, 40000);
          },
          [](C& c) { return c.frame(0.0f, 41000); },
          Seen{0, 0, 0, {{restrictedLamp, 1}, {speedLamp117, 1}, {speedLamp0, 0}}}},
         true},
        {{"panelState: station mark 1 and main field 65, slot 12 dark",
          [](C& c) {
              c.beacon(3, 0, 70707);
              c.doorsOpen();
          },
          [](C& c) { return c.frame(0.0f); }, Seen{0, 0, 0, {{stationMark, 1}, {mainField, 65}, {alwaysDark, 0}}}},
         false},
    };
}

TYPED_TEST(AtsRestart, EachFieldClearedOrKeptInEveryStartModeAndAfterADoorOpening) {
    for (const AtsRow<TypeParam>& r : restartRows<TypeParam>()) {
        for (const std::int32_t mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << r.row.field << ", Initialize " << mode);
            auto cab = startedCab<TypeParam>();
            r.row.before(cab);
            cab.initialize(mode);
            atstest::expectSeen(r.row.after(cab), r.row.seen);
        }
        if (!r.afterDoorOpening) continue;
        SCOPED_TRACE(testing::Message() << r.row.field << ", Initialize after a door opening at a station");
        auto cab = startedCab<TypeParam>();
        r.row.before(cab);
        cab.doorsOpen();
        cab.doorsClose();
        cab.initialize(0);
        atstest::expectSeen(r.row.after(cab), r.row.seen);
    }
}

}  // namespace
}  // namespace vantel::test

// What a restart keeps in the three Orsada plug-ins: one row per field of each core's state record
// (orsada/common_core.hpp, orsada/orsada_core.hpp, orsada/first_core.hpp), each giving the field a value that shows,
// restarting with Initialize in the start modes named in the row, and checking what a host sees. Every row starts
// from a fresh core object or a freshly loaded library.
#include <gtest/gtest.h>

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

// Panel slots.
constexpr std::size_t atsOnLamp = 0, slot1 = 1, slot2 = 2, gripLamp = 4, alarmLamp = 5, movingLamp = 6,
                      notchSwitchLamp = 7, atsOffLamp = 8;
// Sound slots.
constexpr std::size_t bell = 0, movingOn = 2, movingOff = 3, powerSound = 9;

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

// --- orsadastd and orsadagov --------------------------------------------------------------------------------------

template <class Target>
class OrsadaRestart : public testing::Test {};
using OrsadaTargets = testing::Types<atstest::OnCore<Orsadastd>, atstest::OnLibrary<Orsadastd>,
                                     atstest::OnCore<Orsadagov>, atstest::OnLibrary<Orsadagov>>;
TYPED_TEST_SUITE(OrsadaRestart, OrsadaTargets, atstest::TargetName);

// A row of the two variants: the start modes it is played in, and what each variant shows (none: the row is not
// the variant's).
template <class Target>
struct OrsadaRow {
    const char* field;
    std::vector<std::int32_t> modes;
    void (*before)(Cab<Target>&);
    Frame (*after)(Cab<Target>&);
    std::optional<Seen> standard;
    std::optional<Seen> governor;
};

// The grip held while the reverser is set, then released with the doors closed: the next frame trips the deadman.
template <class Target>
void deadmanTrip(Cab<Target>& c) {
    c.key(0);
    c.reverser(1);
    c.releaseKey(0);
    c.doorsClose();
    c.frame();
}

// The grip held, the doors closed, power notch 3, a frame at 110 km/h: orsadagov latches its power cut-off.
template <class Target>
void cutOffLatched(Cab<Target>& c) {
    c.key(0);
    c.doorsClose();
    c.power(3);
    c.frame(110.0f);
}

template <class Target>
std::vector<OrsadaRow<Target>> orsadaRows() {
    using C = Cab<Target>;
    return {
        {"brakeNotches and emergencyNotch kept: the emergency brake of the vehicle given last", {1, 2},
         [](C& c) { c.vehicleSpec(6); }, [](C& c) { return c.frame(); }, Seen{7, 0, 0}, Seen{7, 0, 0}},
        {"brakeNotches kept: the start brake of the vehicle given last", {0, 3}, [](C& c) { c.vehicleSpec(6); },
         [](C& c) { return c.frame(); }, Seen{3, 0, 0}, Seen{6, 0, 0}},
        {"cars kept: a long-train check trips with 7 cars", {0, 1, 2}, [](C& c) { c.vehicleSpec(8, 7); },
         [](C& c) {
             c.frame(12.0f);
             c.beacon(3, 0, 0);
             return c.frame(12.0f);
         },
         Seen{9, 0, 0, {{slot2, 1}}}, Seen{9, 0, 0, {{slot2, 1}}}},
        {"currentSpeed cleared: a beacon before the first frame meets 0 km/h", {0, 1},
         [](C& c) { c.frame(50.0f); },
         [](C& c) {
             c.beacon(0, 0, 50);
             c.brake(3);
             return c.frame();
         },
         Seen{3, 0, 0, {{slot2, 0}}, {{bell, SoundLoop}}}, Seen{3, 0, 0, {{slot2, 0}}, {{bell, SoundLoop}}}},
        {"currentSpeed cleared: key 4 before the first frame is at standstill", {1, 2},
         [](C& c) {
             c.frame(50.0f);
             c.beacon(9, 0, 10);
         },
         [](C& c) {
             c.key(4);
             return c.frame(50.0f);
         },
         Seen{9, 0, 0, {{slot2, 0}}}, Seen{9, 0, 0, {{slot2, 0}}}},
        {"atsOn set by modes 0, 1 and 3",
         {0, 1, 3},
         [](C& c) {
             c.brake(9);
             c.key(6);
         },
         [](C& c) {
             c.brake(0);
             return c.frame();
         },
         Seen{0, 0, 0, {{atsOnLamp, 1}, {atsOffLamp, 0}}}, Seen{0, 0, 0, {{atsOnLamp, 1}, {atsOffLamp, 0}}}},
        {"atsOn cleared by mode 2", {2}, [](C&) {},
         [](C& c) {
             c.brake(0);
             return c.frame();
         },
         Seen{9, 0, 0, {{atsOnLamp, 0}, {atsOffLamp, 1}}}, Seen{9, 0, 0, {{atsOnLamp, 0}, {atsOffLamp, 1}}}},
        {"deadmanHeld cleared: a power notch set before the grip stores 0", {0, 1}, [](C& c) { c.key(0); },
         [](C& c) {
             c.doorsClose();
             c.power(3);
             c.brake(0);
             return c.frame();
         },
         Seen{0, 0, 0, {{gripLamp, 0}, {alarmLamp, 0}}}, Seen{0, 0, 0, {{gripLamp, 0}, {alarmLamp, 0}}}},
        {"deadmanAlarm cleared: key 3 stops the bell; the trip kept where only key 4 ends it", {1, 2},
         [](C& c) {
             deadmanTrip(c);
             c.key(0);
             c.reverser(0);
         },
         [](C& c) {
             c.key(3);
             return c.frame();
         },
         Seen{9, 0, 0, {{alarmLamp, 0}, {slot2, 0}}, {{bell, SoundStop}}},
         Seen{9, 0, 0, {{alarmLamp, 0}, {slot2, 1}}, {{bell, SoundStop}}}},
        {"atsTripped kept", {0, 1, 2}, [](C& c) { c.beacon(0, 0, 0); }, [](C& c) { return c.frame(); },
         Seen{9, 0, 0, {{slot2, 1}}, {{bell, SoundLoop}}}, Seen{9, 0, 0, {{slot2, 1}}, {{bell, SoundLoop}}}},
        {"doorsClosed kept", {0, 1}, [](C& c) { c.doorsClose(); },
         [](C& c) {
             c.key(0);
             c.power(3);
             c.brake(0);
             return c.frame();
         },
         Seen{0, 3, 0}, Seen{0, 3, 0}},
        {"driverPower kept: no deadman trip with the ATS off", {2},
         [](C& c) {
             c.key(0);
             c.doorsClose();
             c.power(3);
         },
         [](C& c) { return c.frame(); }, Seen{9, 3, 0, {{alarmLamp, 0}}}, Seen{9, 3, 0, {{alarmLamp, 0}}}},
        {"driverPower kept: the grip released by the restart trips the deadman", {0, 1},
         [](C& c) {
             c.key(0);
             c.doorsClose();
             c.power(3);
         },
         [](C& c) { return c.frame(); }, Seen{9, 3, 0, {{alarmLamp, 1}, {slot2, 1}}},
         Seen{9, 3, 0, {{alarmLamp, 1}, {slot2, 1}}}},
        {"driverReverser kept", {2},
         [](C& c) {
             c.key(0);
             c.doorsClose();
             c.reverser(-1);
         },
         [](C& c) { return c.frame(); }, Seen{9, 0, -1, {{alarmLamp, 0}}}, Seen{9, 0, -1, {{alarmLamp, 0}}}},
        {"driverReverser kept: the deadman trips", {0, 1},
         [](C& c) {
             c.key(0);
             c.doorsClose();
             c.reverser(-1);
         },
         [](C& c) { return c.frame(); }, Seen{9, 0, -1, {{alarmLamp, 1}}}, Seen{9, 0, -1, {{alarmLamp, 1}}}},
        {"driverBrake set by modes 0 and 3", {0, 3}, [](C& c) { c.brake(2); }, [](C& c) { return c.frame(); },
         Seen{4, 0, 0}, Seen{8, 0, 0}},
        {"driverBrake set to emergency by mode 1", {1}, [](C& c) { c.brake(2); }, [](C& c) { return c.frame(); },
         Seen{9, 0, 0, {{atsOnLamp, 1}}}, Seen{9, 0, 0, {{atsOnLamp, 1}}}},
        {"driverBrake set to emergency by mode 2: key 5 accepted", {2}, [](C& c) { c.brake(2); },
         [](C& c) {
             c.key(5);
             return c.frame();
         },
         Seen{9, 0, 0, {{atsOnLamp, 1}, {atsOffLamp, 0}}}, Seen{9, 0, 0, {{atsOnLamp, 1}, {atsOffLamp, 0}}}},
        {"movingIndicator taken again from the frame", {0, 1},
         [](C& c) {
             c.doorsClose();
             c.frame(30.0f);
         },
         [](C& c) {
             c.brake(0);
             return c.frame(3.0f);
         },
         Seen{0, 0, 0, {{movingLamp, 0}}}, Seen{0, 0, 0, {{movingLamp, 0}}}},
        {"movingIndicator with the doors kept closed", {0, 1},
         [](C& c) { c.doorsClose(); },
         [](C& c) {
             c.brake(0);
             return c.frame(30.0f);
         },
         Seen{0, 0, 0, {{movingLamp, 1}}}, Seen{0, 0, 0, {{movingLamp, 1}}}},
        {"notchSwitch cleared: lamp 7 dark, notch 5 stays 5", {0, 1}, [](C& c) { c.key(8); },
         [](C& c) {
             c.key(0);
             c.doorsClose();
             c.power(5);
             c.brake(0);
             return c.frame();
         },
         Seen{0, 5, 0, {{notchSwitchLamp, 0}}}, Seen{0, 5, 0, {{notchSwitchLamp, 0}}}},
        {"bellSound kept stopped", {1, 2}, [](C& c) { c.key(3); }, [](C& c) { return c.frame(); },
         Seen{9, 0, 0, {}, {{bell, SoundStop}}}, Seen{9, 0, 0, {}, {{bell, SoundStop}}}},
        {"bellSound kept ringing", {1, 2},
         [](C& c) {
             c.key(3);
             c.brake(9);
             c.key(5);
         },
         [](C& c) { return c.frame(); }, Seen{9, 0, 0, {}, {{bell, SoundLoop}}},
         Seen{9, 0, 0, {}, {{bell, SoundLoop}}}},
        {"governorSpeed 110: no overspeed brake at 116.9 km/h", {0, 1}, [](C&) {},
         [](C& c) {
             c.brake(0);
             return c.frame(116.9f);
         },
         Seen{0, 0, 0, {{slot1, 0}}}, Seen{0, 0, 0, {{slot1, 0}}}},
        {"governorSpeed 110: the overspeed brake from 117 km/h replaces the start brake", {0, 1}, [](C&) {},
         [](C& c) { return c.frame(117.0f); }, std::nullopt, Seen{8, 0, 0, {{slot1, 1}}}},
        {"overspeedBrake taken again from the frame", {0, 1}, [](C& c) { c.frame(120.0f); },
         [](C& c) {
             c.brake(0);
             return c.frame(50.0f);
         },
         Seen{0, 0, 0, {{slot1, 0}}}, Seen{0, 0, 0, {{slot1, 0}}}},
        {"overspeedBrake: none with the ATS off by mode 2", {2}, [](C& c) { c.frame(120.0f); },
         [](C& c) { return c.frame(120.0f); }, Seen{9, 0, 0, {{slot1, 0}}}, Seen{9, 0, 0, {{slot1, 0}}}},
        {"powerCutOff cleared: power returns at 107 km/h", {0, 1}, [](C& c) { cutOffLatched(c); },
         [](C& c) {
             c.key(0);
             c.brake(0);
             return c.frame(107.0f);
         },
         Seen{0, 3, 0}, Seen{0, 3, 0}},
        {"the cut-off's steady range forgotten: 110 km/h latches it again", {0, 1, 2},
         [](C& c) { cutOffLatched(c); },
         [](C& c) {
             c.key(0);
             c.brake(9);
             return c.frame(110.0f);
         },
         Seen{9, 3, 0}, Seen{9, 0, 0}},
    };
}

TYPED_TEST(OrsadaRestart, EachFieldClearedOrKeptAsTheStartModeSays) {
    constexpr bool governor = TypeParam::Described::governor;
    for (const OrsadaRow<TypeParam>& row : orsadaRows<TypeParam>()) {
        const std::optional<Seen>& seen = governor ? row.governor : row.standard;
        if (!seen) continue;
        for (const std::int32_t mode : row.modes) {
            SCOPED_TRACE(testing::Message() << row.field << ", Initialize " << mode);
            auto cab = atstest::startedCab<TypeParam>(8, 0, 10);
            row.before(cab);
            cab.initialize(mode);
            atstest::expectSeen(row.after(cab), *seen);
        }
    }
}

// --- orsadafirst: every start mode acts alike ------------------------------------------------------------------

template <class Target>
class FirstRestart : public testing::Test {};
TYPED_TEST_SUITE(FirstRestart, atstest::Targets<Orsadafirst>, atstest::TargetName);

template <class Target>
std::vector<atstest::RestartRow<Target>> firstRows() {
    using C = Cab<Target>;
    return {
        {"brakeNotches and emergencyNotch kept", [](C& c) { c.vehicleSpec(6); }, [](C& c) { return c.frame(); },
         Seen{7, 0, 0, {{atsOffLamp, 1}}}},
        {"cars kept: a long-train check trips with 7 cars", [](C& c) { c.vehicleSpec(8, 7); },
         [](C& c) {
             c.frame(12.0f);
             c.beacon(3, 0, 0);
             return c.frame(12.0f);
         },
         Seen{9, 0, 0, {{slot2, 1}}}},
        {"currentSpeed cleared: key 4 before the first frame is at standstill",
         [](C& c) {
             c.frame(50.0f);
             c.beacon(9, 0, 10);
         },
         [](C& c) {
             c.key(4);
             return c.frame(50.0f);
         },
         Seen{9, 0, 0, {{slot2, 0}}}},
        {"atsOn cleared", [](C& c) { c.key(5); }, [](C& c) { return c.frame(); },
         Seen{9, 0, 0, {{atsOnLamp, 0}, {atsOffLamp, 1}}}},
        {"deadmanHeld cleared", [](C& c) { c.key(0); }, [](C& c) { return c.frame(); },
         Seen{9, 0, 0, {{gripLamp, 0}}}},
        {"deadmanAlarm cleared, deadmanBrake kept: the full service brake once the ATS is on",
         [](C& c) {
             c.doorsClose();
             c.reverser(1);
             c.frame();
             c.reverser(0);
         },
         [](C& c) {
             c.key(5);
             return c.frame();
         },
         Seen{8, 0, 0, {{slot1, 1}, {slot2, 1}, {alarmLamp, 0}}, {{bell, SoundOnce}}}},
        {"atsTripped kept", [](C& c) { c.beacon(0, 0, 0); },
         [](C& c) {
             c.key(5);
             return c.frame();
         },
         Seen{9, 0, 0, {{atsOnLamp, 1}, {slot1, 0}, {slot2, 1}}}},
        {"doorsClosed kept", [](C& c) { c.doorsClose(); },
         [](C& c) {
             c.key(0);
             c.key(5);
             c.brake(0);
             c.power(3);
             return c.frame();
         },
         Seen{0, 3, 0, {{atsOnLamp, 1}}, {{powerSound, SoundStop}}}},
        {"driverPower kept", [](C& c) { c.power(3); },
         [](C& c) {
             c.doorsClose();
             c.key(0);
             c.key(5);
             c.brake(0);
             return c.frame();
         },
         Seen{0, 3, 0}},
        {"driverReverser kept", [](C& c) { c.reverser(1); }, [](C& c) { return c.frame(); }, Seen{9, 0, 1}},
        {"driverBrake set to emergency: key 5 accepted", [](C& c) { c.brake(0); },
         [](C& c) {
             c.key(5);
             return c.frame();
         },
         Seen{9, 0, 0, {{atsOnLamp, 1}}, {{bell, SoundOnce}}}},
        {"movingIndicator taken again from the frame, movingOnSound stopped",
         [](C& c) {
             c.doorsClose();
             c.frame(30.0f);
         },
         [](C& c) { return c.frame(0.0f); }, Seen{9, 0, 0, {{movingLamp, 0}}, {{movingOn, SoundStop}, {movingOff, SoundOnce}}}},
        {"movingOffSound stopped", [](C& c) { c.frame(0.0f); },
         [](C& c) {
             c.doorsClose();
             return c.frame(30.0f);
         },
         Seen{9, 0, 0, {{movingLamp, 1}}, {{movingOn, SoundOnce}, {movingOff, SoundStop}}}},
        {"bellSound stopped", [](C& c) { c.beacon(0, 0, 0); }, [](C& c) { return c.frame(); },
         Seen{9, 0, 0, {{slot2, 1}}, {{bell, SoundStop}}}},
        {"powerSound stopped",
         [](C& c) {
             c.doorsClose();
             c.reverser(1);
             c.key(0);
             c.power(1);
         },
         [](C& c) {
             c.key(0);
             return c.frame();
         },
         Seen{9, 0, 1, {{alarmLamp, 0}}, {{powerSound, SoundStop}}}},
    };
}

TYPED_TEST(FirstRestart, EachFieldClearedOrKeptInEveryStartMode) {
    for (const atstest::RestartRow<TypeParam>& row : firstRows<TypeParam>()) {
        for (const std::int32_t mode : {0, 1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << row.field << ", Initialize " << mode);
            auto cab = atstest::startedCab<TypeParam>(8, 0, 10);
            row.before(cab);
            cab.initialize(mode);
            atstest::expectSeen(row.after(cab), row.seen);
        }
    }
}

}  // namespace

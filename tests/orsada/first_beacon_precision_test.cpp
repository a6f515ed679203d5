// orsadafirst forms the type-8 square of the speed in single precision and converts the type-9 limit to a float;
// orsadastd and orsadagov compute both exactly. The table holds beacons on which the two disagree, each checked in
// checkBeacon, in the first-generation core and through the entry points of both built libraries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "orsada/beacon_check.hpp"
#include "orsada/first_core.hpp"
#include "tests/support/cab.hpp"

namespace {

using orsada::ArithmeticMode;
using orsada::BeaconVerdict;
using orsada::checkBeacon;

struct PrecisionCase {
    const char* what;
    std::int32_t type;
    std::int32_t value;
    float speed;  // the speed of the frame before the beacon
    bool exactTrips;
    bool singleTrips;
};
void PrintTo(const PrecisionCase& c, std::ostream* os) { *os << c.what; }

// Found by the sweep below. Type-8 speeds lie one float step from the limit sqrt(value x 2.22): the exact square
// of the float speed and its rounding to a float fall on opposite sides of value x 2.22 (a double). Type-9 limits
// above 2^24 round to the nearest float (ties to even).
constexpr PrecisionCase disagreements[] = {
    {"type 8 value 300 at 25.8069763: only the exact square exceeds", 8, 300, 0x1.9ce96p+4f, true, false},
    {"type 8 value 300 backwards at -25.8069763", 8, 300, -0x1.9ce96p+4f, true, false},
    {"type 8 value 1200 at 51.6139526", 8, 1200, 0x1.9ce96p+5f, true, false},
    {"type 8 value 4500 at 99.9499893", 8, 4500, 0x1.8fcccap+6f, true, false},
    {"type 8 value 51 at 10.6404886: only the rounded square exceeds", 8, 51, 0x1.547ee2p+3f, false, true},
    {"type 8 value 990 at 46.8806992", 8, 990, 0x1.770bacp+5f, false, true},
    {"type 8 value 1130 at 50.0859261", 8, 1130, 0x1.90affap+5f, false, true},
    {"type 9 value 16777214: limit 16777219 becomes 16777220", 9, 16777214, 16777220.0f, true, false},
    {"type 9 value -16777222: limit -16777217 becomes -16777216", 9, -16777222, -16777216.0f, true, false},
};

BeaconVerdict tripIf(bool trips) { return trips ? BeaconVerdict::Trip : BeaconVerdict::NoTrip; }

class Disagreement : public testing::TestWithParam<PrecisionCase> {};

INSTANTIATE_TEST_SUITE_P(Table, Disagreement, testing::ValuesIn(disagreements));

TEST_P(Disagreement, CheckBeaconInEachMode) {
    const PrecisionCase& c = GetParam();
    EXPECT_EQ(checkBeacon(c.type, 0, c.value, c.speed, 10, ArithmeticMode::ExactSquare), tripIf(c.exactTrips));
    EXPECT_EQ(checkBeacon(c.type, 0, c.value, c.speed, 10, ArithmeticMode::SinglePrecision), tripIf(c.singleTrips));
}

struct Orsadafirst {
    using Core = orsada::FirstCore;
    static constexpr const char* path = PLUGIN_orsadafirst;
    static constexpr const char* name = "first";
};
struct Orsadastd {
    static constexpr const char* path = PLUGIN_orsadastd;
    static constexpr const char* name = "standard";
};

// The tripped lamp (panel slot 2) after the frame, the beacon and the next frame.
template <class Target>
std::int32_t trippedLamp(const PrecisionCase& c) {
    auto cab = atstest::startedCab<Target>();
    cab.frame(c.speed);
    cab.beacon(c.type, 0, c.value);
    return cab.frame(c.speed).panel[2];
}

TEST_P(Disagreement, FirstGenerationCoreUsesSinglePrecision) {
    const PrecisionCase& c = GetParam();
    EXPECT_EQ(trippedLamp<atstest::OnCore<Orsadafirst>>(c), c.singleTrips ? 1 : 0);
}

TEST_P(Disagreement, BuiltLibrariesDiffer) {
    const PrecisionCase& c = GetParam();
    EXPECT_EQ(trippedLamp<atstest::OnLibrary<Orsadafirst>>(c), c.singleTrips ? 1 : 0) << "orsadafirst";
    EXPECT_EQ(trippedLamp<atstest::OnLibrary<Orsadastd>>(c), c.exactTrips ? 1 : 0) << "orsadastd";
}

// The sweep that finds such speeds: for each value, the floats around sqrt(value x 2.22). The two modes disagree for
// about one value in eight, in both directions, and only ever on the float speed nearest the limit: away from
// it both modes give the same verdict.
TEST(PrecisionSweep, ModesDisagreeOnlyNextToTheTypeEightLimit) {
    int onlyExact = 0;
    int onlySingle = 0;
    for (std::int32_t value = 1; value <= 20000; ++value) {
        const double limit = static_cast<double>(value) * 2.22;
        float speed = static_cast<float>(std::sqrt(limit));
        for (int i = 0; i < 8; ++i) speed = std::nextafter(speed, 0.0f);
        for (int i = 0; i < 16; ++i, speed = std::nextafter(speed, 1e9f)) {
            const bool exact = checkBeacon(8, 0, value, speed, 10, ArithmeticMode::ExactSquare) == BeaconVerdict::Trip;
            const bool single =
                checkBeacon(8, 0, value, speed, 10, ArithmeticMode::SinglePrecision) == BeaconVerdict::Trip;
            if (exact == single) continue;
            exact ? ++onlyExact : ++onlySingle;
            // The exact square and the limit are closer than one float step of the square apart.
            const double square = static_cast<double>(speed) * static_cast<double>(speed);
            const float rounded = speed * speed;
            const double step = static_cast<double>(std::nextafter(rounded, 1e30f)) - static_cast<double>(rounded);
            EXPECT_LT(std::fabs(square - limit), step) << "value " << value << " speed " << speed;
        }
    }
    EXPECT_GT(onlyExact, 0);
    EXPECT_GT(onlySingle, 0);
}

// Far from the limit the single-precision mode judges as the exact one.
TEST(PrecisionSweep, OrdinarySpeedsAgree) {
    for (std::int32_t value : {0, 100, 300, 1000, 4500}) {
        for (float speed = -120.0f; speed <= 120.0f; speed += 0.25f) {
            EXPECT_EQ(checkBeacon(8, 0, value, speed, 10, ArithmeticMode::SinglePrecision),
                      checkBeacon(8, 0, value, speed, 10, ArithmeticMode::ExactSquare))
                << value << " at " << speed;
            EXPECT_EQ(checkBeacon(9, 0, value, speed, 10, ArithmeticMode::SinglePrecision),
                      checkBeacon(9, 0, value, speed, 10, ArithmeticMode::ExactSquare))
                << value << " at " << speed;
        }
    }
}

}  // namespace

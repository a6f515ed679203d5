// The beacon speed check as a table: each row is a beacon met at a speed, with the verdict it must give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "orsada/beacon_check.hpp"

namespace {

using orsada::ArithmeticMode;
using orsada::BeaconVerdict;
using orsada::checkBeacon;

// Every ordered comparison with NaN is false, so the NaN rows show whether a check needs a true
// comparison to trip. Type 0 at a stop aspect with value 0 trips even then, so its verdict does
// not depend on the speed.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr std::int32_t i32min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t i32max = std::numeric_limits<std::int32_t>::max();

// One row of input and expected verdict. The members are filled by position, so the three adjacent
// integers must stay in the order type, signal, value; swapping them would still compile.
struct Case {
    const char* what;
    std::int32_t type, signal, value;
    float speed;
    std::int32_t cars;
    BeaconVerdict verdict;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing row would be shown as raw bytes instead of its description.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

constexpr auto No = BeaconVerdict::NoTrip;
constexpr auto Trip = BeaconVerdict::Trip;
// In the table only type 0 rows expect the bell; a trip by any other type is silent.
constexpr auto Bell = BeaconVerdict::TripWithBell;

// Rows that hold in both arithmetic modes.
const Case commonCases[] = {
    {"type 0 stop aspect value 0 at standstill", 0, 0, 0, 0.0f, 10, Bell},
    {"type 0 stop aspect value 0 running backwards", 0, 0, 0, -30.0f, 10, Bell},
    {"type 0 stop aspect value 0 with a NaN speed", 0, 0, 0, nan, 10, Bell},
    {"type 0 value 50 at exactly 20 passes", 0, 0, 50, 20.0f, 10, No},
    {"type 0 value 50 at 20.5 trips", 0, 0, 50, 20.5f, 10, Bell},
    {"type 0 value 50 just above 20 trips", 0, 0, 50, std::nextafter(20.0f, 100.0f), 10, Bell},
    {"type 0 value 150 at 30 passes", 0, 0, 150, 30.0f, 10, No},
    {"type 0 value 150 at 30.1 trips", 0, 0, 150, 30.1f, 10, Bell},
    {"type 0 value 100 never trips", 0, 0, 100, 200.0f, 10, No},
    {"type 0 signal 1 at 30 passes", 0, 1, 0, 30.0f, 10, No},
    {"type 0 signal 1 at 31 trips", 0, 1, 0, 31.0f, 10, Bell},
    {"type 0 signal 1 value 5 never trips", 0, 1, 5, 200.0f, 10, No},
    {"type 0 signal 2 at 50.1 trips", 0, 2, 0, 50.1f, 10, Bell},
    {"type 0 signal 2 at 50 passes", 0, 2, 0, 50.0f, 10, No},
    {"type 0 signal 3 at 70.1 trips", 0, 3, 0, 70.1f, 10, Bell},
    {"type 0 signal 3 at 70 passes", 0, 3, 0, 70.0f, 10, No},
    {"type 0 signal 4 never trips", 0, 4, 0, 200.0f, 10, No},
    {"type 0 negative signal never trips", 0, -1, 0, 200.0f, 10, No},
    {"type 0 signal 1 backwards passes", 0, 1, 0, -100.0f, 10, No},
    {"type 0 signal 1 with infinite speed trips", 0, 1, 0, inf, 10, Bell},
    {"type 0 signal 1 with a NaN speed passes", 0, 1, 0, nan, 10, No},
    {"type 1 value 1 at 71 trips silently", 1, 0, 1, 71.0f, 10, Trip},
    {"type 1 value 1 at 70 passes", 1, 0, 1, 70.0f, 10, No},
    {"type 1 ignores the signal", 1, 9, 1, 71.0f, 10, Trip},
    {"type 1 value 0 never trips", 1, 0, 0, 200.0f, 10, No},
    {"type 1 value 2 never trips", 1, 0, 2, 200.0f, 10, No},
    {"type 2 value 1 at 50.1 trips", 2, 3, 1, 50.1f, 10, Trip},
    {"type 2 value 1 at 50 passes", 2, 0, 1, 50.0f, 10, No},
    {"type 3 seven cars at 11 trips", 3, 0, 0, 11.0f, 7, Trip},
    {"type 3 six cars at 11 passes", 3, 0, 0, 11.0f, 6, No},
    {"type 3 other signal passes", 3, 1, 0, 11.0f, 7, No},
    {"type 3 at 10 passes", 3, 0, 0, 10.0f, 7, No},
    {"type 4 at 15.1 trips", 4, 0, 0, 15.1f, 7, Trip},
    {"type 4 at 15 passes", 4, 0, 0, 15.0f, 7, No},
    {"type 5 at 20.1 trips", 5, 0, 0, 20.1f, 8, Trip},
    {"type 5 at 20 passes", 5, 0, 0, 20.0f, 8, No},
    {"type 6 at 30.1 trips", 6, 0, 0, 30.1f, 12, Trip},
    {"type 6 at 30 passes", 6, 0, 0, 30.0f, 12, No},
    {"type 6 with INT32_MIN cars passes", 6, 0, 0, 100.0f, i32min, No},
    {"type 7 never trips", 7, 0, 0, 200.0f, 10, No},
    {"type 8 value 1000 at 47.1 passes", 8, 0, 1000, 47.1f, 10, No},
    {"type 8 value 1000 at 47.2 trips", 8, 0, 1000, 47.2f, 10, Trip},
    {"type 8 value 1000 at -47.2 trips", 8, 0, 1000, -47.2f, 10, Trip},
    {"type 8 value 100 at 14.89 passes", 8, 0, 100, 14.89f, 10, No},
    {"type 8 value 100 at 14.9 trips (the limit is 14.8997)", 8, 0, 100, 14.9f, 10, Trip},
    {"type 8 value 0 at standstill passes", 8, 0, 0, 0.0f, 10, No},
    {"type 8 value 0 at -0 passes", 8, 0, 0, -0.0f, 10, No},
    {"type 8 value 0 at 0.1 trips", 8, 0, 0, 0.1f, 10, Trip},
    {"type 8 negative value trips at standstill", 8, 0, -1, 0.0f, 10, Trip},
    {"type 8 other signal passes", 8, 1, 0, 100.0f, 10, No},
    {"type 8 with a NaN speed passes", 8, 0, 0, nan, 10, No},
    {"type 8 with an infinite speed trips", 8, 0, i32max, inf, 10, Trip},
    {"type 8 INT32_MIN value trips at standstill", 8, 0, i32min, 0.0f, 10, Trip},
    {"type 9 value 60 at 65 passes", 9, 0, 60, 65.0f, 10, No},
    {"type 9 value 60 at 65.1 trips", 9, 0, 60, 65.1f, 10, Trip},
    {"type 9 value 60 at -100 passes", 9, 0, 60, -100.0f, 10, No},
    {"type 9 ignores the signal", 9, 7, 60, 65.1f, 10, Trip},
    {"type 9 with a NaN speed passes", 9, 0, 60, nan, 10, No},
    // value + 5 is a 32-bit sum that wraps: a value near INT32_MAX gives a negative limit, which trips.
    {"type 9 value INT32_MAX wraps to a negative limit", 9, 0, i32max, 0.0f, 10, Trip},
    {"type 9 value INT32_MIN is a limit far below any speed", 9, 0, i32min, -1e9f, 10, Trip},
    {"type 10 never trips", 10, 0, 0, 200.0f, 10, No},
    {"type -1 never trips", -1, 0, 0, 200.0f, 10, No},
    {"type INT32_MIN never trips", i32min, 0, 0, 200.0f, 10, No},
    {"type 256 never trips", 256, 0, 0, 200.0f, 10, No},
};

// A suite of its own for the rows on which the arithmetic mode must make no difference.
class CommonBeaconCase : public testing::TestWithParam<Case> {};

// The limits are strict, so a speed equal to the limit passes. For type 8 the square is compared:
// value 1000 gives 2220, which 47.1 (about 2218.4) stays under and 47.2 (about 2227.8) exceeds;
// squaring also makes -47.2 trip. Type 9 compares the signed speed with value + 5, so 60 gives 65
// and -100 passes.
TEST_P(CommonBeaconCase, GivesTheSameVerdictInBothModes) {
    const Case& c = GetParam();
    // A row belongs in this table only if rounding cannot change its verdict. The closest type 8
    // pair, value 100, has the limit 222 against squares of about 221.7 and 222.01, a gap far
    // wider than one float step.
    for (ArithmeticMode mode : {ArithmeticMode::ExactSquare, ArithmeticMode::SinglePrecision}) {
        EXPECT_EQ(checkBeacon(c.type, c.signal, c.value, c.speed, c.cars, mode), c.verdict)
            << c.what << (mode == ArithmeticMode::ExactSquare ? " (exact)" : " (single precision)");
    }
}

// Each row becomes a separate test, so one wrong verdict does not hide the rows after it.
INSTANTIATE_TEST_SUITE_P(Table, CommonBeaconCase, testing::ValuesIn(commonCases));

// The exact-square mode compares the exact square of the float speed with value x 2.22 in double precision: the
// verdict flips exactly where speed^2 crosses the product, for every value.
TEST(ExactSquareBeacon, TripsExactlyAboveTheBrakingCurve) {
    // The values range from a limit of 2.22 to one of 2220000, so the flip is tested where
    // neighbouring floats are close together and where they are far apart.
    for (std::int32_t value : {1, 100, 500, 1000, 2500, 12345, 1000000}) {
        // The limit stays a double. Rounding it to a float would move the threshold that the two
        // loops below search for.
        const double limit = static_cast<double>(value) * 2.22;
        // Only a starting guess: narrowing the root to a float can land on either side of the
        // limit.
        float speed = static_cast<float>(std::sqrt(limit));
        // Step to the largest float whose exact square does not exceed the limit.
        while (static_cast<double>(speed) * speed > limit) speed = std::nextafter(speed, 0.0f);
        // The first loop can only lower the speed, so this one raises it while the next float
        // still fits. Afterwards the speed fits and its upper neighbour does not. The squares are
        // exact, since the product of two 24-bit significands needs at most 48 of a double's 53
        // bits.
        while (static_cast<double>(std::nextafter(speed, 1e9f)) * std::nextafter(speed, 1e9f) <= limit)
            speed = std::nextafter(speed, 1e9f);
        // The largest speed that fits must pass and the very next float must trip, which leaves no
        // room for a tolerance. The signal is 0 because type 8 lets other signals pass.
        EXPECT_EQ(checkBeacon(8, 0, value, speed, 10, ArithmeticMode::ExactSquare), BeaconVerdict::NoTrip) << value;
        EXPECT_EQ(checkBeacon(8, 0, value, std::nextafter(speed, 1e9f), 10, ArithmeticMode::ExactSquare),
                  BeaconVerdict::Trip)
            << value;
    }
}

}  // namespace

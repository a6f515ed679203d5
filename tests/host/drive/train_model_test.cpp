// The train's motion under returned handles: traction, brakes, resistance, standstill.
#include <gtest/gtest.h>

#include <cmath>

#include "host/drive/train_model.hpp"

namespace {

using atshost::TrainModel;
using atshost::TrainSpec;

TrainSpec frictionless() {
    TrainSpec spec;
    spec.resistanceA = spec.resistanceB = spec.resistanceC = 0.0;
    return spec;
}

// Runs `seconds` at 100 steps per second; returns the final speed and moves `location`.
double run(const TrainModel& train, double speed, double& location, double seconds, const ATS_HANDLES& handles) {
    for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i) speed = train.step(speed, location, 0.01, handles);
    return speed;
}

struct MotionCase {
    const char* name;
    ATS_HANDLES handles;
    double startSpeed;
    double seconds;
    double endSpeed;
};

class Motion : public testing::TestWithParam<MotionCase> {};

TEST_P(Motion, SpeedAfterSomeSeconds) {
    const auto& c = GetParam();
    const TrainModel train(frictionless());
    double x = 0.0;
    EXPECT_NEAR(run(train, c.startSpeed, x, c.seconds, c.handles), c.endSpeed, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Motion,
    testing::Values(MotionCase{"PowerNotchThree", {0, 3, 1, 0}, 0.0, 10.0, 22.0},       // 2.2 km/h/s
                    MotionCase{"NotchAboveTheHighest", {0, 8, 1, 0}, 0.0, 10.0, 32.0},  // as notch 5
                    MotionCase{"ReverserBackwards", {0, 1, -1, 0}, 0.0, 5.0, -5.0},
                    MotionCase{"NeutralReverser", {0, 5, 0, 0}, 0.0, 5.0, 0.0},
                    MotionCase{"BrakeCutsTraction", {1, 5, 1, 0}, 10.0, 4.0, 8.0},
                    MotionCase{"ServiceNotchFour", {4, 0, 1, 0}, 50.0, 10.0, 30.0},
                    MotionCase{"EmergencyFromAboveBrakeNotches", {20, 0, 1, 0}, 50.0, 10.0, 5.0},
                    MotionCase{"BrakeStopsAtStandstill", {8, 0, 1, 0}, 10.0, 10.0, 0.0},
                    MotionCase{"BrakesBackwardRunningTowardZero", {9, 0, -1, 0}, -9.0, 1.0, -4.5},
                    MotionCase{"NegativeNotchesAreNone", {-3, -2, 1, 0}, 20.0, 5.0, 20.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrainModel, StoppingDistanceMatchesTheDeceleration) {
    const TrainModel train(frictionless());
    double x = 0.0;
    const double v = run(train, 72.0, x, 30.0, ATS_HANDLES{8, 0, 1, 0});  // 4 km/h/s from 20 m/s
    EXPECT_EQ(v, 0.0);
    EXPECT_NEAR(x, 72.0 * 72.0 / (7.2 * 4.0), 0.5);  // 180 m
}

TEST(TrainModel, ResistanceSlowsACoastingTrainAndHoldsAStandingOne) {
    TrainSpec spec;
    spec.resistanceA = 0.1;
    spec.resistanceB = 0.0;
    spec.resistanceC = 0.001;
    const TrainModel train(spec);
    EXPECT_DOUBLE_EQ(train.resistance(-100.0), 10.1);
    double x = 0.0;
    EXPECT_LT(run(train, 100.0, x, 1.0, ATS_HANDLES{0, 0, 1, 0}), 100.0 - 9.0);
    // Notch 1 (1.0 km/h/s) against 0.1 km/h/s at standstill starts; a weaker pull would not.
    EXPECT_GT(run(train, 0.0, x, 1.0, ATS_HANDLES{0, 1, 1, 0}), 0.8);
    spec.acceleration[0] = 0.05;
    EXPECT_EQ(run(TrainModel(spec), 0.0, x, 1.0, ATS_HANDLES{0, 1, 1, 0}), 0.0);
}

}  // namespace

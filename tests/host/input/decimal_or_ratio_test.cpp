// The one reader of a frame step's forms, a decimal or a/b, which a drive's `step` line and --step share.
#include <gtest/gtest.h>

#include <string>

#include "host/input/text_input.hpp"

namespace {

TEST(DecimalOrRatio, ReadsADecimalOrAQuotient) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.016", 0.016}, {"1/60", 1.0 / 60.0}, {"2.5/10", 0.25}, {"-3", -3.0}, {"0", 0.0}, {"1e-3/2", 0.0005},
    };
    for (const Case& c : cases) EXPECT_EQ(atshost::parseDecimalOrRatio(c.text, "step"), c.value) << c.text;
}

// A decimal may be any finite number (the caller checks its range); each part of a/b must be a number above 0.
TEST(DecimalOrRatio, RefusesWhatIsNoStepForm) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"x", "step 'x' is not a number"},
        {"1/x", "step 'x' is not a number"},
        {"1/0", "both parts of a/b must be greater than 0"},
        {"0/5", "both parts of a/b must be greater than 0"},
        {"-1/2", "step must be at least 0"},
        {"inf", "step must be a finite number"},
        {"1/", "step '' is not a number"},
        {"1/2/3", "step '2/3' is not a number"},
    };
    for (const Case& c : cases) {
        try {
            atshost::parseDecimalOrRatio(c.text, "step");
            ADD_FAILURE() << c.text << " was read";
        } catch (const atshost::ParseFailure& failure) {
            EXPECT_EQ(std::string(failure.what()), c.message) << c.text;
        }
    }
}

}  // namespace

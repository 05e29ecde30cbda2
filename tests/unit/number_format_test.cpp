#include "internal/platform/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DefaultNumberText, ShortestDigitsAndTheExponentThresholds) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {189.84, "189.84"},
        {100.0, "100"},
        {0, "0"},
        {-0.0, "-0"},
        {-12.5, "-12.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1234567.5, "1.2345675e+06"},
        {1e6, "1e+06"},
        {999999.0, "999999"},
        {999999.99, "999999.99"},
        {-1e6, "-1e+06"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00005, "5e-05"},
        {-0.00005, "-5e-05"},
        {9.99e-05, "9.99e-05"},
        {1e21, "1e+21"},
        {1.5e100, "1.5e+100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::defaultNumberText(c.value), c.text) << c.text;
}

TEST(DefaultNumberText, NonFiniteValues) {
    EXPECT_EQ(platform::defaultNumberText(std::nan("")), "NaN");
    EXPECT_EQ(platform::defaultNumberText(INFINITY), "+Inf");
    EXPECT_EQ(platform::defaultNumberText(-INFINITY), "-Inf");
}

}  // namespace

#include "internal/platform/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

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
        // Near whole hundredths, and not quite.
        {0.07, "0.07"},
        {-0.5, "-0.5"},
        {123456.78, "123456.78"},
        {2.675, "2.675"},
        {1.005, "1.005"},
        {999999.995, "999999.995"},
        {0.01 + 1e-17, "0.01000000000000001"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::defaultNumberText(c.value), c.text) << c.text;
}

TEST(DefaultNumberText, WholeHundredthsReadAsTheShortestDigitsDo) {
    // The shortest digits as the library writes them in the fixed form, which is this range's.
    auto shortest = [](double v) {
        char buf[64];
        return std::string(buf,
                           std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
    };
    for (std::int64_t h = -300000; h <= 300000; ++h) {
        for (double v : {static_cast<double>(h) / 100, static_cast<double>(h) / 1000,
                         static_cast<double>(h * 331) / 100}) {
            if (v != 0 && std::abs(v) < 1e-4) continue;
            if (std::abs(v) >= 1e6) continue;
            ASSERT_EQ(platform::defaultNumberText(v), shortest(v)) << h;
        }
    }
}

TEST(DefaultNumberText, NonFiniteValues) {
    EXPECT_EQ(platform::defaultNumberText(std::nan("")), "NaN");
    EXPECT_EQ(platform::defaultNumberText(INFINITY), "+Inf");
    EXPECT_EQ(platform::defaultNumberText(-INFINITY), "-Inf");
}

}  // namespace

/*
 * Pins down how doubles become text and how short decimal text becomes a double. The formatter is
 * held to a table of literal outputs and then to std::to_chars over a dense grid of values; the
 * parser is held to strtod, bit for bit, on fixed and generated literals. The tests share no
 * state, so their order does not matter.
 */
#include "internal/platform/number_format.h"
#include "internal/platform/value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// The fixed form covers magnitudes from 0.0001 up to, but not including, 1000000: 999999.99 stays
// as it is, while 1e6 gives 1e+06 and 9.99e-05 keeps its exponent. Negative zero keeps its sign.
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
        // to_chars writes no terminating zero, so the string is built from the start and end
        // pointers.
        char buf[64];
        return std::string(buf,
                           std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
    };
    // Dividing by 1000 mixes in values with a third decimal, and the factor 331 stretches whole
    // hundredths up to 300000 * 331 / 100 = 993000, just under the exponent threshold.
    for (std::int64_t h = -300000; h <= 300000; ++h) {
        for (double v : {static_cast<double>(h) / 100, static_cast<double>(h) / 1000,
                         static_cast<double>(h * 331) / 100}) {
            if (v != 0 && std::abs(v) < 1e-4) continue;
            if (std::abs(v) >= 1e6) continue;
            // ASSERT stops at the first mismatch; the loop compares about 1.8 million values.
            ASSERT_EQ(platform::defaultNumberText(v), shortest(v)) << h;
        }
    }
}

TEST(DefaultNumberText, NonFiniteValues) {
    EXPECT_EQ(platform::defaultNumberText(std::nan("")), "NaN");
    EXPECT_EQ(platform::defaultNumberText(INFINITY), "+Inf");
    EXPECT_EQ(platform::defaultNumberText(-INFINITY), "-Inf");
}

// Short decimals are read without from_chars; each must give the very double strtod gives
// (correctly rounded), whatever its digits, sign and place of the point.
TEST(ParseDecimal, ReadsEveryLiteralAsStrtodDoes) {
    std::vector<std::string> literals = {"0",
                                         "-0",
                                         "+5",
                                         ".5",
                                         "5.",
                                         "0.1",
                                         "-0.3",
                                         "185.50",
                                         "1e3",
                                         "1,5",
                                         "0.000000000000001",
                                         "123456789012345",
                                         "1234567890123456",
                                         "99999999999999.9",
                                         "9007199254740993"};
    // The seed must not be zero, because xorshift would then yield zero forever.
    std::uint64_t state = 88172645463325252u;  // xorshift: the same literals every run
    for (int n = 0; n < 20000; ++n) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        std::string digits = std::to_string(state % 1000000000000000u);
        // The point can land before the first digit, giving ".123"; a position equal to the length
        // means no point at all.
        const std::size_t point = (state >> 50) % (digits.size() + 1);
        if (point < digits.size()) digits.insert(point, ".");
        literals.push_back(((state >> 60) & 1 ? "-" : "") + digits);
    }
    for (const std::string& literal : literals) {
        char* end = nullptr;
        const double expected = std::strtod(literal.c_str(), &end);
        auto read = platform::parseDecimal(literal);
        // strtod stops at the first character it cannot use, as at the comma in "1,5"; such a
        // literal must be refused whole, not read as 1.
        if (end != literal.c_str() + literal.size()) {
            EXPECT_FALSE(read) << literal;
            continue;
        }
        ASSERT_TRUE(read) << literal;
        // Comparing bits tells -0 from 0, which compare equal as doubles.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(expected))
            << literal;
    }
}

}  // namespace

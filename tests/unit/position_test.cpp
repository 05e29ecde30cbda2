/*
 * Checks how a position turns its numbers into display text and a colour name, and when it counts
 * as open. Each test starts from a default Position, sets the one field the method under test
 * reads, and compares the result with a table of expected texts. The tables concentrate on signs,
 * rounding and values close to zero, where a small change in formatting is easy to miss.
 */
#include "internal/model/position.h"

#include <gtest/gtest.h>

#include <string>

namespace {

model::Position withBase(std::string base) {
    model::Position p;
    p.BaseCurrency = std::move(base);
    return p;
}

TEST(PositionFormatCurrency, FollowsTheBaseCurrency) {
    struct Case {
        const char* base;
        double value;
        const char* want;
    };
    // Two decimals are always shown, with rounding: 0.005 becomes $0.01 because its nearest double
    // lies slightly above 0.005.
    const Case cases[] = {
        {"EUR", -5, "€-5.00"},                // the sign follows the symbol
        {"EUR", 1234567.891, "€1234567.89"},  // no thousands separators
        {"USD", 0.005, "$0.01"},
        {"USD", 12.5, "$12.50"},
        {"GBP", 3, "£3.00"},
        {"CHF", -0.5, "-0.50 CHF"},
        {"JPY", 1500, "1500.00 JPY"},  // any other code: amount, blank, code
        {"eur", 2, "2.00 eur"},        // codes compare exactly, upper case only
        {"", 2, "2.00 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withBase(c.base).FormatCurrency(c.value), c.want) << c.base << " " << c.value;
    }
}

TEST(PositionFormatShares, WholeCountsHaveNoDecimals) {
    struct Case {
        double shares;
        const char* want;
    };
    // Whether decimals appear depends on the stored value, not the rounded one: 0.00001 is not
    // whole, so it prints as 0.0000 and not as 0.
    const Case cases[] = {
        {10, "10"}, {10.5, "10.5000"},   {-3, "-3"},
        {0, "0"},   {0.00001, "0.0000"}, {1.23456, "1.2346"},
    };
    for (const auto& c : cases) {
        model::Position p;
        p.Shares = c.shares;
        EXPECT_EQ(p.FormatShares(), c.want) << c.shares;
    }
}

TEST(PositionFormatPercentage, OnlyPositiveValuesGetAPlus) {
    struct Case {
        double pct;
        const char* want;
    };
    // The sign is chosen before rounding, so 0.001 keeps its plus and -0.001 its minus although
    // both show 0.00.
    const Case cases[] = {
        {0, "0.00%"},      {9.4527, "+9.45%"}, {-12.345, "-12.35%"},
        {0.001, "+0.00%"}, {-0.001, "-0.00%"},
    };
    for (const auto& c : cases) {
        model::Position p;
        p.UnrealizedPLPct = c.pct;
        EXPECT_EQ(p.FormatPercentage(), c.want) << c.pct;
    }
}

TEST(PositionIsOpen, HasNoTolerance) {
    model::Position p;
    EXPECT_FALSE(p.IsOpen());
    p.Shares = 0.3 - 0.1 - 0.2;  // a remainder left by fractional sales
    // Makes sure the subtraction really leaves a remainder, about -2.8e-17; with an exact 0 the
    // next check would prove nothing.
    ASSERT_NE(p.Shares, 0.0);
    EXPECT_TRUE(p.IsOpen());
    p.Shares = -1;
    EXPECT_TRUE(p.IsOpen());
}

TEST(PositionUnrealizedPLColor, MutedOnlyAtExactlyZero) {
    struct Case {
        double pl;
        const char* want;
    };
    const Case cases[] = {
        {0, "text-muted"}, {1e-9, "text-green"}, {-1e-9, "text-red"}, {95, "text-green"}};
    for (const auto& c : cases) {
        model::Position p;
        p.UnrealizedPL = c.pl;
        EXPECT_EQ(p.GetUnrealizedPLColor(), c.want) << c.pl;
    }
}

}  // namespace

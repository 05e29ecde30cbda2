// The dividend figures from hand-computed tables: what came in per month, the estimate of the
// next twelve months for a stock paying quarterly, and the yields of each holding.
#include "internal/service/dividends.h"

#include <gtest/gtest.h>

#include "internal/platform/time.h"

namespace {

namespace div = service::dividends;

// Gives dates as year, month and day while the service works on plain day numbers, so the tables
// below stay readable.
div::Day on(int y, int m, int d) {
    return platform::daysFromCivil(y, m, d);
}

// Finds the month by its date and not by its position. A missing month records a failure that does
// not stop the test, so an expected 0 cannot pass merely because the month is absent and 0 came
// back.
double amountOf(const std::vector<div::Month>& months, int year, int month) {
    for (const auto& m : months)
        if (m.year == year && m.month == month) return m.amount;
    ADD_FAILURE() << "no month " << year << "-" << month;
    return 0;
}

// With today at 20 December 2026, the payments from 1 January 2026 up to today are repeated one
// year later. Each 0.25 times 40 shares gives 10, in January, April, July and October 2027, which
// adds up to 40.
TEST(Dividends, AQuarterlyPayerIsExpectedToPayItsLastYearAgainOnTheSharesHeldToday) {
    div::Input in{.today = on(2026, 12, 20), .booked = {}, .holdings = {}};
    in.holdings.push_back({.stock = "KO",
                           .shares = 40,
                           .averageCost = 50,
                           .currentPrice = 100,
                           .payments = {
                               {on(2025, 12, 15), 0.24},  // before the window's 1 Jan 2026
                               {on(2026, 1, 1), 0.25},    // its first day: counts
                               {on(2026, 4, 1), 0.25},
                               {on(2026, 7, 1), 0.25},
                               {on(2026, 10, 1), 0.25},
                               {on(2026, 12, 21), 0.30},  // announced, not yet paid
                           }});
    // Sold out: expects nothing and has no yield row.
    in.holdings.push_back({.stock = "GONE",
                           .shares = 0,
                           .averageCost = 0,
                           .currentPrice = 10,
                           .payments = {{on(2026, 6, 1), 1}}});
    // Held without payments and without a price.
    in.holdings.push_back(
        {.stock = "TSLA", .shares = 2, .averageCost = 0, .currentPrice = 0, .payments = {}});

    const div::Dividends d = div::compute(in);
    // The forecast starts with the month after today's and has an entry for each of the twelve
    // months, also those that expect nothing.
    ASSERT_EQ(d.expected.size(), 12u);
    EXPECT_EQ(d.expected.front().year, 2027);
    EXPECT_EQ(d.expected.front().month, 1);
    EXPECT_EQ(d.expected.back().year, 2027);
    EXPECT_EQ(d.expected.back().month, 12);
    // The zero months are listed too. If the 0.30 announced for 21 December counted, December
    // would show 0.30 × 40 = 12.
    const std::pair<int, double> months[] = {{1, 10}, {2, 0}, {3, 0}, {4, 10},  {5, 0},  {6, 0},
                                             {7, 10}, {8, 0}, {9, 0}, {10, 10}, {11, 0}, {12, 0}};
    for (auto [month, amount] : months)
        EXPECT_DOUBLE_EQ(amountOf(d.expected, 2027, month), amount) << month;
    EXPECT_DOUBLE_EQ(d.expectedTotal, 40);

    // Three holdings give two rows, since the sold one drops out. The assertion must come before
    // the rows are taken by index.
    ASSERT_EQ(d.holdings.size(), 2u);
    const div::HoldingYield& ko = d.holdings[0];
    EXPECT_EQ(ko.stock, "KO");
    EXPECT_EQ(ko.payments, 4u);
    // Only the four payments inside the window are summed: 4 × 0.25 = 1.0 per share.
    EXPECT_DOUBLE_EQ(ko.lastYearPerShare, 1.0);
    EXPECT_DOUBLE_EQ(ko.expected, 40);
    // Both yields are optional, so they are checked before they are dereferenced.
    ASSERT_TRUE(ko.yieldOnCost && ko.currentYield);
    // Yields are fractions, not percentages: 1.0 / 50 on the average cost, and below 1.0 / 100 on
    // the current price.
    EXPECT_DOUBLE_EQ(*ko.yieldOnCost, 0.02);
    EXPECT_DOUBLE_EQ(*ko.currentYield, 0.01);
    const div::HoldingYield& tsla = d.holdings[1];
    EXPECT_EQ(tsla.stock, "TSLA");
    EXPECT_EQ(tsla.expected, 0);
    // With a cost and a price of 0 there is nothing to divide by, so both yields stay empty
    // instead of being 0.
    EXPECT_FALSE(tsla.yieldOnCost);
    EXPECT_FALSE(tsla.currentYield);
}

// The 24 months include the current one, so with today in March 2026 they run from April 2024 to
// March 2026.
TEST(Dividends, ReceivedAreTheLast24MonthsWithFeesAndTaxesTakenOff) {
    const div::Input in{.today = on(2026, 3, 10),
                        .booked = {{on(2024, 3, 31), 99},  // the month before the 24
                                   {on(2024, 4, 1), 5},
                                   {on(2026, 3, 1), 8},
                                   {on(2026, 3, 2), -1.5},   // a tax activity
                                   {on(2026, 3, 11), 100}},  // dated after today
                        .holdings = {}};
    const div::Dividends d = div::compute(in);
    // Months without a booking have entries too, though only two months here hold money.
    ASSERT_EQ(d.received.size(), 24u);
    EXPECT_EQ(d.received.front().year, 2024);
    EXPECT_EQ(d.received.front().month, 4);
    EXPECT_DOUBLE_EQ(d.received.front().amount, 5);
    EXPECT_EQ(d.received.back().month, 3);
    // March 2026 nets 8 - 1.5 = 6.5. With the 5 of April 2024 the total is 11.5, and neither the
    // 99 nor the 100 is in it.
    EXPECT_DOUBLE_EQ(d.received.back().amount, 6.5);
    EXPECT_DOUBLE_EQ(d.receivedTotal, 11.5);
    EXPECT_TRUE(d.expected.size() == 12 && d.expectedTotal == 0);
}

TEST(Dividends, SeveralPortfoliosAddUpInOneCurrency) {
    // Both portfolios share one day, so their month lists cover the same months and can be added
    // up.
    const div::Day today = on(2026, 12, 20);
    div::Input usd{.today = today, .booked = {{on(2026, 12, 1), 10}}, .holdings = {}};
    usd.holdings.push_back({.stock = "KO",
                            .shares = 10,
                            .averageCost = 40,
                            .currentPrice = 80,
                            .payments = {{on(2026, 6, 1), 2}}});
    div::Input eur{.today = today, .booked = {{on(2026, 12, 2), 3}}, .holdings = {}};
    eur.holdings.push_back({.stock = "SAP",
                            .shares = 1,
                            .averageCost = 100,
                            .currentPrice = 200,
                            .payments = {{on(2026, 6, 3), 2}}});

    // The total starts without months or holdings, so the first addition has to fill it and the
    // second has to add to it.
    div::Dividends total;
    // The rate multiplies money: the 10 dollars received become 5, and 3 euros on top make 8. For
    // June 2027, 10 × 2 × 0.5 = 10 and 1 × 2 = 2 make 12.
    div::addConverted(total, div::compute(usd), 0.5, "Dollar");
    div::addConverted(total, div::compute(eur), 1, "Euro");
    EXPECT_DOUBLE_EQ(total.received.back().amount, 8);
    EXPECT_DOUBLE_EQ(amountOf(total.expected, 2027, 6), 12);
    EXPECT_DOUBLE_EQ(total.expectedTotal, 12);
    ASSERT_EQ(total.holdings.size(), 2u);
    EXPECT_EQ(total.holdings[0].portfolio, "Dollar");  // 10 in euros before 2
    EXPECT_DOUBLE_EQ(total.holdings[0].expected, 10);
    // 2 / 40 = 0.05 stays as it is. Applying the rate to it as well would wrongly give 0.025.
    EXPECT_DOUBLE_EQ(*total.holdings[0].yieldOnCost, 0.05);  // a fraction, in no currency
}

}  // namespace

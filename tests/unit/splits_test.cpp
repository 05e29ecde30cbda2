// Splits as every calculation counts them: the book's rules (which splits, which factor), the
// ratio text, the service's split history as read, and the positions computed from split
// histories, each checked against figures worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/market/split_history.h"
#include "internal/model/split.h"
#include "internal/model/split_book.h"
#include "internal/service/position_calculator.h"

namespace {

using model::Split;

// 1750000000 s is 2025-06-15 15:06:40 UTC, the same day that positionWith below enters as `today`.
class FixedClock final : public platform::Clock {
  public:
    platform::Time now() const override { return {1750000000LL * 1000000000LL, 0}; }
};

// The result is dereferenced unchecked, so the arguments have to form a real calendar date.
platform::Time date(int y, int m, int d) {
    return *platform::midnightUTC({y, m, d});
}
// Activities carry a point in time, splits a day number. Building both from year, month and day
// keeps the dates in the tables comparable.
std::int64_t day(int y, int m, int d) {
    return platform::daysFromCivil(y, m, d);
}

// What amount and price mean depends on the type. For a purchase or sale they are shares and price
// per share, for a dividend the amount is money, and for a split entered by hand they are
// numerator and denominator: 3 and 2 stand for 3:2, a factor of 1.5.
model::Activity act(std::uint64_t id, std::string stock, std::string type, double amount,
                    double price, platform::Time when) {
    model::Activity a;
    a.ID = id;
    a.Stock = std::move(stock);
    a.Type = std::move(type);
    a.Amount = amount;
    a.Price = price;
    a.Currency = "EUR";
    a.Date = when;
    return a;
}

// A split as the service delivers it; manual = false separates it from one entered by hand.
Split reported(std::int64_t d, double numerator, double denominator) {
    return Split{.day = d, .numerator = numerator, .denominator = denominator, .manual = false};
}

TEST(SplitRatio, ReadsColonRatiosAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        double numerator, denominator;
    };
    // Exactly one colon with a positive number on each side is a ratio. Fractions and surrounding
    // blanks are allowed, so " 1.5 : 1 " reads as 1.5 and 1.
    const Case cases[] = {
        {"10:1", true, 10, 1},       {"1:10", true, 1, 10}, {"3:2", true, 3, 2},
        {" 1.5 : 1 ", true, 1.5, 1}, {"10", false, 0, 0},   {"0:1", false, 0, 0},
        {"1:0", false, 0, 0},        {"-2:1", false, 0, 0}, {"1:1:1", false, 0, 0},
        {"a:b", false, 0, 0},        {"10/1", false, 0, 0}, {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        auto r = model::parseSplitRatio(c.text);
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        // A refused text has no ratio to dereference; its row ends here.
        if (!c.ok) continue;
        EXPECT_EQ(r->numerator, c.numerator) << c.text;
        EXPECT_EQ(r->denominator, c.denominator) << c.text;
    }
    EXPECT_EQ(model::splitRatioText(10, 1), "10:1");
    EXPECT_EQ(model::splitRatioText(1.5, 1), "1.5:1");
}

TEST(SplitHistory, ReadsTheSplitEventsByTheExchangesDay) {
    // 1598880600 is 2020-08-31 13:30 UTC; an exchange 14 h ahead of UTC already had 1 September.
    const std::string body =
        R"({"chart":{"result":[{"meta":{"gmtoffset":50400,"currency":"USD"},"events":{"splits":{)"
        R"("1598880600":{"date":1598880600,"numerator":4,"denominator":1,"splitRatio":"4:1"},)"
        R"("1403098200":{"date":1403098200,"numerator":1,"denominator":7,"splitRatio":"1:7"},)"
        R"("1":{"date":1,"numerator":0,"denominator":1,"splitRatio":"0:1"}},)"
        R"("dividends":{"1":{"amount":0.2,"date":1}}}}],"error":null}})";
    auto splits = util::readSplitHistory(body);
    ASSERT_TRUE(splits.has_value()) << splits.error().message;
    ASSERT_EQ(splits->size(), 2u);  // the zero numerator is no split
    // Oldest first, although the body names the split of 2020 before that of 2014.
    EXPECT_EQ((*splits)[0], reported(day(2014, 6, 19), 1, 7));
    EXPECT_EQ((*splits)[1], reported(day(2020, 9, 1), 4, 1));

    // A result without events is a stock without splits and gives an empty list. Text that is no
    // JSON, or splits given as an array instead of an object, is an error, so "no splits" and
    // "could not be read" stay distinct.
    auto none = util::readSplitHistory(R"({"chart":{"result":[{"meta":{}}]}})");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(util::readSplitHistory("<html>").has_value());
    EXPECT_FALSE(
        util::readSplitHistory(R"({"chart":{"result":[{"events":{"splits":[]}}]}})").has_value());
}

TEST(SplitHistory, DropsSplitsDatedBeyondTheCalendar) {
    // 10^15 s is in the year 31,690,708; the largest date overflows with any positive offset.
    const std::string body =
        R"({"chart":{"result":[{"meta":{"gmtoffset":3600},"events":{"splits":{)"
        R"("a":{"date":1000000000000000,"numerator":2,"denominator":1},)"
        R"("b":{"date":9223372036854775807,"numerator":3,"denominator":1},)"
        R"("c":{"date":1598880600,"numerator":4,"denominator":1}}}}]}})";
    auto splits = util::readSplitHistory(body);
    ASSERT_TRUE(splits.has_value()) << splits.error().message;
    ASSERT_EQ(splits->size(), 1u);
    EXPECT_EQ((*splits)[0], reported(day(2020, 8, 31), 4, 1));
}

TEST(SplitBook, CountsTradesBeforeASplitInTodaysShares) {
    // One trade before the split, one on its very day and a dividend before it: only the first may
    // be converted.
    const auto stored = std::vector<model::Activity>{
        act(1, "X", model::kBuy, 1, 631.60, date(2020, 8, 28)),
        act(2, "X", model::kBuy, 5, 70, date(2020, 8, 31)),  // on the split's day: new shares
        act(3, "X", model::kDividend, 12, 1, date(2020, 8, 1)),
    };
    model::SplitBook::Reported service;
    service.emplace("X", std::vector{reported(day(2020, 8, 31), 10, 1)});
    const model::SplitBook book(stored, service);

    // counted() returns a converted copy: shares times the factor and price divided by it, here 1
    // × 10 = 10 and 631.60 / 10 = 63.16. Their product does not change.
    const model::Activity first = book.counted(stored[0]);
    EXPECT_EQ(first.Amount, 10);
    EXPECT_NEAR(first.Price, 63.16, 1e-12);
    EXPECT_NEAR(first.Amount * first.Price, 631.60, 1e-9);  // the money paid is unchanged
    // A split counts only for trades of earlier days. Counting its own day too would make these 5
    // shares 50.
    EXPECT_EQ(book.counted(stored[1]).Amount, 5);
    EXPECT_EQ(book.counted(stored[2]).Amount, 12);  // a dividend is money, not shares
    EXPECT_EQ(book.applied("X").size(), 1u);
    // Whole numbers are written without decimals, others with four; when both counts are equal,
    // only the number is shown.
    EXPECT_EQ(model::sharesWithSplitText(1, 10), "1 → 10 nach Split");
    EXPECT_EQ(model::sharesWithSplitText(5, 5), "5");
    EXPECT_EQ(model::sharesWithSplitText(1, 1.5), "1 → 1.5000 nach Split");
}

TEST(SplitBook, HandEnteredSplitsReplaceTheServicesOfTheirDayAndAddToTheOthers) {
    struct Case {
        const char* what;
        std::vector<Split> service;
        std::vector<model::Activity> manual;
        double want;  // factor of a purchase on 2019-01-02
        std::size_t applied;
    };
    // The factor is the product of all splits after the purchase, 2 × 3 = 6 for two in a row. On
    // the same day the entry by hand wins, giving 3/2 = 1.5 and not 1.5 × 2 = 3; on different days
    // both count, 2 × 5 = 10. A split that does not count is missing from applied() as well, not
    // listed with a factor of 1.
    const Case cases[] = {
        {"two reported in a row multiply",
         {reported(day(2020, 1, 6), 2, 1), reported(day(2021, 1, 6), 3, 1)},
         {},
         6,
         2},
        {"a reverse split divides", {reported(day(2020, 1, 6), 1, 10)}, {}, 0.1, 1},
        {"a split before the purchase is not counted", {reported(day(2018, 1, 6), 2, 1)}, {}, 1, 0},
        {"a hand-entered split of the same day replaces the reported one",
         {reported(day(2020, 1, 6), 2, 1)},
         {act(9, "X", model::kSplit, 3, 2, date(2020, 1, 6))},
         1.5,
         1},
        {"a hand-entered split of another day adds to the reported",
         {reported(day(2020, 1, 6), 2, 1)},
         {act(9, "X", model::kSplit, 5, 1, date(2021, 3, 1))},
         10,
         2},
        {"a hand-entered split without a positive ratio counts nothing",
         {},
         {act(9, "X", model::kSplit, 0, 1, date(2021, 3, 1))},
         1,
         0},
    };
    for (const auto& c : cases) {
        std::vector<model::Activity> all = c.manual;
        // Added last, so that all.back() below is the purchase, however many splits entered by
        // hand come before it.
        all.push_back(act(1, "X", model::kBuy, 100, 10, date(2019, 1, 2)));
        model::SplitBook::Reported service;
        service.emplace("X", c.service);
        // A reported split for a symbol without any activity, which the book must not list as
        // applied.
        service.emplace("OTHER", std::vector{reported(day(2020, 1, 6), 7, 1)});
        const model::SplitBook book(all, service);
        EXPECT_NEAR(book.factor(all.back()), c.want, 1e-12) << c.what;
        EXPECT_EQ(book.applied("X").size(), c.applied) << c.what;
        EXPECT_FALSE(book.allApplied().contains("OTHER")) << c.what;  // never bought
    }
    // A history that could not be had counts the hand-entered splits alone.
    std::vector<model::Activity> all = {act(9, "X", model::kSplit, 4, 1, date(2020, 1, 6)),
                                        act(1, "X", model::kBuy, 1, 100, date(2019, 1, 2))};
    model::SplitBook::Reported failed;
    // The map holds either a list or an error for each symbol. With an error, the 4:1 entered by
    // hand is all that is left, hence the factor 4.
    failed.emplace("X", platform::fail("Fehler: HTTP Status 500 Internal Server Error"));
    EXPECT_EQ(model::SplitBook(all, failed).factor(all[1]), 4);
}

// The positions of one stock in EUR with closes ending in `close` and the given split history.
struct Computed {
    model::Position position;
    std::map<std::string, std::vector<Split>> applied;
};
Computed positionWith(std::vector<model::Activity> activities, std::vector<Split> splits,
                      double close) {
    model::Portfolio portfolio;
    portfolio.BaseCurrency = "EUR";
    portfolio.Activities = std::move(activities);
    // The calculator gets the day, the chart and the split history from this structure, so the
    // figures depend only on the arguments.
    service::ViewData data;
    data.today = "2025-06-15";
    data.charts.emplace("X",
                        service::readChart(R"({"chart":{"result":[{"meta":{"currency":"EUR"},)"
                                           R"("timestamp":[1],"indicators":{"quote":[{"close":[)" +
                                           std::to_string(close) + R"(]}]}}]}})"));
    data.splits.emplace("X", std::move(splits));
    FixedClock clock;
    auto out = service::PositionCalculator(data, clock).CalculatePositions(portfolio);
    EXPECT_TRUE(out.has_value());
    EXPECT_EQ(out->positions.size(), 1u);
    // Without a position front() would be undefined; the empty result lets the caller's
    // comparisons fail instead.
    if (out->positions.empty()) return {};
    return {out->positions.front(), out->splits};
}

TEST(SplitPositions, EqualTheHandComputedFigures) {
    struct Case {
        const char* what;
        std::vector<model::Activity> activities;
        std::vector<Split> splits;
        double close;
        // The tables fill these by position, so their order has to match the figures in each row.
        struct Figures {
            double shares, average, cost, value, unrealised, realised, dividends;
        } want;
    };
    // In every row cost is shares × average, value is shares × close, and unrealised is value less
    // cost; in the fourth, 10 × 26 − 250 = 10. Realised gains and dividends stand apart and do not
    // enter the unrealised figure.
    const Case cases[] = {
        // 1 at 631.60 before a 10:1 split is 10 at 63.16; at 100 worth 1000.
        {"forward split",
         {act(1, "X", model::kBuy, 1, 631.60, date(2020, 8, 3))},
         {reported(day(2020, 8, 31), 10, 1)},
         100,
         {10, 63.16, 631.60, 1000, 368.40, 0, 0}},
        // 100 at 2 before a 1:10 split is 10 at 20; at 25 worth 250.
        {"reverse split",
         {act(1, "X", model::kBuy, 100, 2, date(2023, 2, 1))},
         {reported(day(2024, 3, 4), 1, 10)},
         25,
         {10, 20, 200, 250, 50, 0, 0}},
        // 3 at 120 before 2:1 and 3:1 are 18 at 20; 2 at 70 between are 6 at 70/3. Together
        // 24 shares costing 500. Selling 6 at 25 after both: 150 less 6 × 500/24 = 125 is 25;
        // 18 left costing 375, at 30 worth 540. The dividend of 12 is money: unchanged.
        {"two splits in a row, one older, one within the year",
         {act(1, "X", model::kBuy, 3, 120, date(2019, 5, 2)),
          act(2, "X", model::kBuy, 2, 70, date(2021, 6, 1)),
          act(3, "X", model::kDividend, 12, 1, date(2022, 1, 10)),
          act(4, "X", model::kSell, 6, 25, date(2025, 3, 3))},
         {reported(day(2020, 6, 1), 2, 1), reported(day(2024, 9, 2), 3, 1)},
         30,
         {18, 375.0 / 18, 375, 540, 165, 25, 12}},
        // 10 at 50, 5 sold at 60, then 2:1: 20 at 25 and 10 sold at 30 realise the same 50;
        // 10 left costing 250.
        {"a sale before the split realises what it realised",
         {act(1, "X", model::kBuy, 10, 50, date(2021, 1, 4)),
          act(2, "X", model::kSell, 5, 60, date(2021, 2, 1))},
         {reported(day(2022, 1, 3), 2, 1)},
         26,
         {10, 25, 250, 260, 10, 50, 0}},
        // 2 at 30 before a 3:2 split entered by hand on the day the service reports 2:1: 3 at
        // 20, not 6 at 10.
        {"a fractional split entered by hand replaces the reported one",
         {act(1, "X", model::kBuy, 2, 30, date(2021, 1, 4)),
          act(2, "X", model::kSplit, 3, 2, date(2022, 1, 3))},
         {reported(day(2022, 1, 3), 2, 1)},
         22,
         {3, 20, 60, 66, 6, 0, 0}},
    };
    for (const auto& c : cases) {
        const Computed got = positionWith(c.activities, c.splits, c.close);
        const model::Position& p = got.position;
        EXPECT_NEAR(p.Shares, c.want.shares, 1e-9) << c.what;
        EXPECT_NEAR(p.AverageCostPrice, c.want.average, 1e-9) << c.what;
        EXPECT_NEAR(p.TotalCostBasis, c.want.cost, 1e-9) << c.what;
        EXPECT_NEAR(p.CurrentValue, c.want.value, 1e-9) << c.what;
        EXPECT_NEAR(p.UnrealizedPL, c.want.unrealised, 1e-9) << c.what;
        EXPECT_NEAR(p.RealizedPL, c.want.realised, 1e-9) << c.what;
        EXPECT_NEAR(p.TotalDividends, c.want.dividends, 1e-9) << c.what;
        // The calculator also returns the splits it counted, by symbol; every row has at least one
        // for "X".
        EXPECT_EQ(got.applied.contains("X"), true) << c.what;
    }
}

TEST(SplitHistory, IsKeptForADayPerSymbol) {
    // Unlike FixedClock its time can be moved on, which is how the test lets a day pass.
    struct SteppedClock final : platform::Clock {
        platform::Time t{1750000000LL * 1000000000LL, 0};
        platform::Time now() const override { return t; }
    } clock;
    config::Config c;
    c.clock = &clock;
    // Published before anything is stored, because the cache takes its time from the configured
    // clock and an entry stamped by the system clock would not fit the steps below.
    config::publish(c);
    // The cache outlives a single test, so entries left by others are removed first.
    util::clearSplitHistories();
    util::storeSplitHistory("X", {reported(day(2020, 1, 6), 2, 1)});
    // One second short of 24 h the entry still counts. The further second below makes it exactly
    // 24 h old, and that is already too old.
    clock.t.unixNanos += (24LL * 3600 - 1) * 1000000000LL;
    ASSERT_TRUE(util::cachedSplitHistory("X").has_value());
    EXPECT_EQ(util::cachedSplitHistory("X")->size(), 1u);
    // Entries are kept by symbol: what is stored for "X" says nothing about "Y".
    EXPECT_FALSE(util::cachedSplitHistory("Y").has_value());
    clock.t.unixNanos += 1000000000LL;
    EXPECT_FALSE(util::cachedSplitHistory("X").has_value());
    // The published configuration points to a clock on this function's stack, so it has to be
    // replaced before the function returns.
    config::publish(config::Config{});
}

}  // namespace

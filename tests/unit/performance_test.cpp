#include "internal/service/performance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "internal/platform/time.h"

namespace {

using namespace service::performance;
using Reason = IrrFailure::Reason;

const Day d0 = platform::daysFromCivil(2025, 1, 2);

TEST(PerformanceIrr, SolvesHandComputedFlows) {
    // Purchase plus top-up: -1000 now, -1050 after a year, 2200 after two. With x = 1/(1+r):
    // 2200x² - 1050x - 1000 = 0, so x = (1050 + sqrt(1050² + 4·2200·1000)) / 4400.
    const double topUpX = (1050 + std::sqrt(1050.0 * 1050 + 4 * 2200 * 1000)) / 4400;
    struct Case {
        const char* what;
        std::vector<CashFlow> flows;
        double want;
    };
    const Case cases[] = {
        {"a purchase held one year, worth 10 % more", {{d0, -1000}, {d0 + 365, 1100}}, 0.10},
        {"a purchase plus a top-up",
         {{d0, -1000}, {d0 + 365, -1050}, {d0 + 730, 2200}},
         1 / topUpX - 1},
        {"a full sale after a year at 20 % more",
         {{d0, -1000}, {d0 + 365, 1200}, {d0 + 365, 0}},
         0.20},
        // A dividend of 50 and the unchanged holding of 1000 on the same day: 5 %.
        {"dividends, same-day flows summed", {{d0 + 365, 50}, {d0, -1000}, {d0 + 365, 1000}}, 0.05},
        // Half the growth in two years: 1.21 = (1 + r)².
        {"two years annualised", {{d0, -1000}, {d0 + 730, 1210}}, 0.10},
        {"a loss", {{d0, -1000}, {d0 + 365, 600}}, -0.40},
        // Far from zero the value is steep on one side and flat on the other: the solver must
        // still land on the root, not stop where its steps become small.
        {"nearly everything lost", {{d0, -1000}, {d0 + 365, 1}}, -0.999},
        {"half as much again in 30 days",
         {{d0, -1000}, {d0 + 30, 1500}},
         std::pow(1.5, 365.0 / 30) - 1},
        {"a loss over ten years", {{d0, -1000}, {d0 + 3650, 1000 * std::pow(0.5, 10)}}, -0.5},
    };
    for (const auto& c : cases) {
        auto r = annualisedIrr(c.flows);
        ASSERT_TRUE(r.has_value()) << c.what;
        EXPECT_NEAR(*r, c.want, 1e-10) << c.what;
    }
}

TEST(PerformanceIrr, SaysWhyThereIsNoRate) {
    struct Case {
        const char* what;
        std::vector<CashFlow> flows;
        Reason want;
    };
    const Case cases[] = {
        {"everything on one day", {{d0, -1000}, {d0, 1010}}, Reason::TooShort},
        {"a single flow", {{d0, -1000}}, Reason::TooShort},
        {"nothing came back", {{d0, -1000}, {d0 + 365, 0}}, Reason::OneSigned},
        {"only money in", {{d0, -1000}, {d0 + 100, -10}, {d0 + 365, 0}}, Reason::OneSigned},
        // 100 - 50x + 100x² has no real root, though the signs change twice.
        {"signs change, no rate fits",
         {{d0, 100}, {d0 + 365, -50}, {d0 + 730, 100}},
         Reason::NoRoot},
    };
    for (const auto& c : cases) {
        auto r = annualisedIrr(c.flows);
        ASSERT_FALSE(r.has_value()) << c.what << ": " << *r;
        EXPECT_EQ(r.error().reason, c.want) << c.what;
    }
}

TEST(PerformanceIrr, ReachesDownToMinusHundredPercent) {
    // -1000 and, a year later, 1000 · g back: 1 + r = g. Rates this close to -100 % lay below
    // the search, which answered that no rate fits.
    for (double g : {1e-9, 1e-11, 1e-13}) {
        const std::vector<CashFlow> flows{{d0, -1000}, {d0 + 365, 1000 * g}};
        auto r = annualisedIrr(flows);
        ASSERT_TRUE(r.has_value()) << g;
        // Near -100 % a double holds 1 + r only to about 1e-16 / g of itself.
        EXPECT_NEAR(std::log1p(*r), std::log(g), 1e-2) << g;
    }
    // Over two years with a flow between: -1000, then 1e-9, and 1e-12 at the end.
    const std::vector<CashFlow> flows{{d0, -1000}, {d0 + 365, 1e-9}, {d0 + 730, 1e-12}};
    auto r = annualisedIrr(flows);
    ASSERT_TRUE(r.has_value());
    const double x = 1 + *r;  // -1000 x² + 1e-9 x + 1e-12 = 0
    EXPECT_NEAR((-1000 * x * x + 1e-9 * x + 1e-12) / 1e-12, 0, 1e-4);
}

TEST(PerformanceIrr, TwoSignChangesWithTwoRatesNameBoth) {
    // -100 + 230x - 132x² = 0 for x = 1/1.1 and x = 1/1.2: both 10 % and 20 % fit.
    const std::vector<CashFlow> flows{{d0, -100}, {d0 + 365, 230}, {d0 + 730, -132}};
    auto r = annualisedIrr(flows);
    ASSERT_FALSE(r.has_value());
    ASSERT_EQ(r.error().reason, Reason::SeveralRoots);
    ASSERT_EQ(r.error().roots.size(), 2u);
    EXPECT_NEAR(r.error().roots[0], 0.10, 1e-10);
    EXPECT_NEAR(r.error().roots[1], 0.20, 1e-10);
}

BookedActivity act(Day day, const char* stock, const model::ActivityType& type, double shares,
                   double price, double fee = 0) {
    static std::uint64_t id = 0;
    BookedActivity a;
    a.day = day;
    a.id = ++id;
    a.stock = stock;
    a.type = type;
    a.shares = shares;
    a.price = price;
    a.fee = fee;
    a.amount = shares;
    return a;
}

Input oneStock(std::vector<BookedActivity> activities, std::vector<std::pair<Day, double>> closes) {
    Input in;
    in.activities = std::move(activities);
    for (const auto& [day, close] : closes) in.days.push_back(day);
    in.closes.push_back({"AAA", std::move(closes)});
    in.today = in.days.back();
    return in;
}

const RangeFigures& year(const Performance& p) {
    return p.ranges.back();
}

TEST(PerformanceCompute, ValueAndInvestedLinesFollowHoldingsClosesAndFlows) {
    // Bought on the second day with a fee of 5; the third day has no close and keeps 100; an
    // activity on a day without trading (d0 + 3) counts on the next trading day.
    auto p = compute(oneStock(
        {act(d0 + 1, "AAA", model::kBuy, 10, 100, 5), act(d0 + 3, "AAA", model::kBuy, 1, 100)},
        {{d0, 100}, {d0 + 1, 100}, {d0 + 2, 0}, {d0 + 4, 110}}));
    ASSERT_EQ(p.series.size(), 4u);
    const double values[] = {0, 1000, 1000, 1210};
    const double invested[] = {0, 1005, 1005, 1105};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(p.series[i].value, values[i]) << i;
        EXPECT_DOUBLE_EQ(p.series[i].invested, invested[i]) << i;
    }
    // The fee is the second day's loss: 1000/1005 (nothing was held before), then 1 on the third,
    // then the 10 held rise to 1100, and the top-up joins at the close: bought for 100, worth
    // 110, a gain of 10 on the 1100 + 100 then at work.
    const auto& y = year(p);
    ASSERT_TRUE(y.timeWeighted.has_value());
    EXPECT_NEAR(*y.timeWeighted, 1000.0 / 1005 * 1100.0 / 1000 * 1210.0 / 1200 - 1, 1e-12);
    EXPECT_DOUBLE_EQ(y.gain, 1210 - 1105);
    EXPECT_DOUBLE_EQ(y.maxDrawdown, 1 - 1000.0 / 1005);
}

TEST(PerformanceCompute, YearFiguresOfHandComputedPortfolios) {
    struct Case {
        const char* what;
        Input input;
        double twr, mwr, gain;
    };
    const Case cases[] = {
        // Bought before the line starts: the first point is the start value, 1000.
        {"held one year, 10 % more",
         oneStock({act(d0 - 10, "AAA", model::kBuy, 10, 100)}, {{d0, 100}, {d0 + 365, 110}}), 0.10,
         0.10, 100},
        // Dividend of 50 on an unchanged holding: 5 % by either measure.
        {"dividend",
         oneStock({act(d0 - 10, "AAA", model::kBuy, 10, 100),
                   act(d0 + 365, "AAA", model::kDividend, 50, 1)},
                  {{d0, 100}, {d0 + 365, 100}}),
         0.05, 0.05, 50},
        // Top-up after half a year at 105 (value 1050, then 2100), 110 at the end: the TWR is
        // 1.05 · 2200/2100; the MWR that of -1000, -1050 and +2200 on those days.
        {"top-up",
         oneStock({act(d0 - 10, "AAA", model::kBuy, 10, 100),
                   act(d0 + 182, "AAA", model::kBuy, 10, 105)},
                  {{d0, 100}, {d0 + 182, 105}, {d0 + 365, 110}}),
         1.05 * 2200 / 2100 - 1,
         *annualisedIrr(std::vector<CashFlow>{{d0, -1000}, {d0 + 182, -1050}, {d0 + 365, 2200}}),
         150},
        // Everything sold after a year at 120: the end value is 0, the proceeds the last flow.
        {"full sale",
         oneStock({act(d0 - 10, "AAA", model::kBuy, 10, 100),
                   act(d0 + 365, "AAA", model::kSell, 10, 120)},
                  {{d0, 100}, {d0 + 365, 120}}),
         0.20, 0.20, 200},
    };
    for (const auto& c : cases) {
        const auto p = compute(c.input);  // the year range starts at the first point
        const auto& y = year(p);
        ASSERT_TRUE(y.timeWeighted.has_value()) << c.what;
        EXPECT_NEAR(*y.timeWeighted, c.twr, 1e-12) << c.what;
        ASSERT_TRUE(y.moneyWeighted.has_value()) << c.what;
        EXPECT_NEAR(*y.moneyWeighted, c.mwr, 1e-10) << c.what;
        EXPECT_NEAR(y.gain, c.gain, 1e-9) << c.what;
    }
}

TEST(PerformanceCompute, RealisedSalesFollowTheAverageCostRule) {
    // Bought 10 at 100 with fee 5 (average 100.5): selling 4 at 120 realises 480 - 402 = 78,
    // selling 6 at 90 with fee 2 realises 538 - 603 = -65. "BBB" oversells: 5 held, 8 sold at
    // 110 realises 880 - 800 = 80 and leaves -3; the next sale is ignored while nothing is held.
    auto in = oneStock(
        {act(d0, "AAA", model::kBuy, 10, 100, 5), act(d0 + 1, "AAA", model::kSell, 4, 120),
         act(d0 + 2, "AAA", model::kSell, 6, 90, 2), act(d0, "BBB", model::kBuy, 5, 100),
         act(d0 + 1, "BBB", model::kSell, 8, 110), act(d0 + 2, "BBB", model::kSell, 1, 110)},
        {{d0, 100}, {d0 + 1, 100}, {d0 + 2, 100}});
    in.closes.push_back({"BBB", {{d0, 110}}});
    auto p = compute(in);
    ASSERT_EQ(p.realised.size(), 2u);
    EXPECT_EQ(p.realised[0].stock, "AAA");
    ASSERT_EQ(p.realised[0].sales.size(), 2u);
    EXPECT_DOUBLE_EQ(p.realised[0].sales[0].realised, 78);
    EXPECT_DOUBLE_EQ(p.realised[0].sales[1].realised, -65);
    EXPECT_EQ(p.realised[0].sales[1].day, d0 + 2);
    EXPECT_DOUBLE_EQ(p.realised[0].total, 13);
    ASSERT_EQ(p.realised[1].sales.size(), 1u);
    EXPECT_DOUBLE_EQ(p.realised[1].total, 80);
    EXPECT_DOUBLE_EQ(p.realisedTotal, 93);
    // The ignored sale changes nothing: -3 "BBB" at 110 is the last value.
    EXPECT_DOUBLE_EQ(p.series.back().value, -330);
    EXPECT_DOUBLE_EQ(p.series.back().invested, 1005 + 500 - 480 - 538 - 880);
}

TEST(PerformanceCompute, DividendsPerYearAndStocksWithoutCloses) {
    auto in = oneStock(
        {act(d0 - 400, "AAA", model::kBuy, 1, 100), act(d0, "AAA", model::kDividend, 30, 1),
         act(d0 + 5, "AAA", model::kTax, 5, 1), act(d0 + 6, "AAA", model::kFee, 1, 1),
         act(d0 + 370, "AAA", model::kDividend, 12, 1), act(d0, "NODATA", model::kBuy, 3, 10)},
        {{d0, 100}, {d0 + 370, 100}});
    in.closes.push_back({"NODATA", {{d0, 0}}});  // nothing but nulls
    auto p = compute(in);
    ASSERT_EQ(p.dividends.size(), 3u);
    EXPECT_EQ(p.dividends[0].year, 2023);  // the purchase's year, without dividends
    EXPECT_DOUBLE_EQ(p.dividends[0].amount, 0);
    EXPECT_EQ(p.dividends[1].year, 2025);
    EXPECT_DOUBLE_EQ(p.dividends[1].amount, 24);
    EXPECT_EQ(p.dividends[2].year, 2026);
    EXPECT_DOUBLE_EQ(p.dividends[2].amount, 12);
    EXPECT_EQ(p.withoutCloses, std::vector<std::string>{"NODATA"});
    // Valued at its cost of 3 × 10 beside the 100 of AAA, as the money put in counts it.
    EXPECT_DOUBLE_EQ(p.series.back().value, 100 + 30);
    EXPECT_DOUBLE_EQ(p.series.back().invested, 100 + 30);
}

TEST(PerformanceCompute, NoFlowTakesTheDayBeyondTheHoldingAndThePurchase) {
    struct Case {
        const char* what;
        Input input;
        double twr;
    };
    const Case cases[] = {
        // 1 held at 50 falls to 48; 100 bought at 2 % above that close, 4896 for 4800 worth.
        // The holding lost 4 %, the purchase 96 of the 48 + 4896 at work: 0.96 · 4848/4944.
        // Taking the purchase out at the day's end made it (4848 - 4896) / 50, -196 %.
        {"a large purchase above the close",
         oneStock({act(d0 - 10, "AAA", model::kBuy, 1, 50),
                   act(d0 + 1, "AAA", model::kBuy, 100, 48 * 1.02)},
                  {{d0, 50}, {d0 + 1, 48}}),
         0.96 * 4848 / 4944 - 1},
        // A stock without any close bought beside a holding that does not move: valued at its
        // cost, its purchase is no loss (it was -200 % when its cost counted as paid in but not
        // as value).
        {"a purchase of a stock without closes",
         [] {
             auto in = oneStock({act(d0 - 10, "AAA", model::kBuy, 1, 100),
                                 act(d0 + 1, "NODATA", model::kBuy, 2, 100)},
                                {{d0, 100}, {d0 + 1, 100}});
             return in;
         }(),
         0},
    };
    for (const auto& c : cases) {
        const auto p = compute(c.input);
        const auto& y = year(p);
        ASSERT_TRUE(y.timeWeighted.has_value()) << c.what;
        EXPECT_NEAR(*y.timeWeighted, c.twr, 1e-12) << c.what;
        EXPECT_GE(*y.timeWeighted, -1) << c.what;
        EXPECT_LE(y.maxDrawdown, 1) << c.what;
    }
}

TEST(PerformanceCompute, RangesStartAtTheirLastDayAndMeasureDrawdown) {
    // Held throughout at 100, 120, 90, 130: the index falls from 1.2 to 0.9, a drawdown of 25 %.
    const Day t = platform::daysFromCivil(2026, 3, 31);
    auto in = oneStock({act(t - 200, "AAA", model::kBuy, 10, 100)},
                       {{t - 100, 100}, {t - 50, 120}, {t - 20, 90}, {t, 130}});
    auto p = compute(in);
    ASSERT_EQ(p.ranges.size(), 8u);
    const char* ids[] = {"1M", "3M", "6M", "YTD", "1J", "3J", "5J", "Max"};
    const Day starts[] = {t - 50, t - 100, t - 100, t - 100, t - 100, t - 100, t - 100, t - 100};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(p.ranges[i].id, ids[i]);
        EXPECT_EQ(p.ranges[i].startDay, starts[i]) << ids[i];
    }
    EXPECT_DOUBLE_EQ(p.ranges[0].gain, 100);  // 1M from 1200 at t - 50
    EXPECT_NEAR(p.ranges[4].maxDrawdown, 0.25, 1e-12);
}

TEST(PerformanceBenchmark, TheSameTwoFlowsInvestedInTheBenchmark) {
    // 1000 go in on day 0 and 500 on day 73; the portfolio's stock stands still at 100, and its
    // second purchase paid 125 a share for 4 (worth 400 at the close). The benchmark goes 100,
    // 125, 150: it buys 10 units, then 4 at 125 with the same 500, which there are worth what
    // they cost; 14 units at 150 are 2100 on day 146.
    const Day t = platform::daysFromCivil(2026, 6, 1);
    auto in = oneStock(
        {act(t - 146, "AAA", model::kBuy, 10, 100), act(t - 73, "AAA", model::kBuy, 4, 125)},
        {{t - 146, 100}, {t - 73, 100}, {t, 100}});
    in.today = t;
    const Performance p = compute(in);
    const DailyCloses index{"^GSPC", {{t - 200, 80}, {t - 146, 100}, {t - 73, 125}, {t, 150}}};
    const auto b = benchmarkLine(p, index, t);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->series.size(), 3u);
    EXPECT_DOUBLE_EQ(b->series[0].value, 1000);
    EXPECT_DOUBLE_EQ(b->series[1].value, 1750);  // 10 units at 125, and 500 more
    EXPECT_DOUBLE_EQ(b->series[2].value, 2100);
    EXPECT_DOUBLE_EQ(b->series[2].invested, 1500);
    const RangeFigures& year = b->ranges[4];
    ASSERT_EQ(year.id, "1J");
    // Time-weighted: the index's own move, 100 to 150.
    ASSERT_TRUE(year.timeWeighted);
    EXPECT_NEAR(*year.timeWeighted, 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(year.gain, 600);
    // Money-weighted: -1000 at 0, -500 at 0.2 years, +2100 at 0.4 years. With v = (1 + r)^-0.2:
    // 2100 v^2 - 500 v - 1000 = 0, so v = (500 + sqrt(500^2 + 4 * 2100 * 1000)) / 4200.
    const double v = (500 + std::sqrt(500.0 * 500 + 4 * 2100.0 * 1000)) / 4200;
    ASSERT_TRUE(year.moneyWeighted);
    EXPECT_NEAR(*year.moneyWeighted, std::pow(v, -5) - 1, 1e-8);
    // The portfolio itself lost what the second purchase paid beyond the close: 1400 of the
    // 1500 then at work.
    EXPECT_NEAR(*p.ranges[4].timeWeighted, 1400.0 / 1500 - 1, 1e-12);
    EXPECT_FALSE(benchmarkLine(p, DailyCloses{"X", {{t, 0}}}, t));
}

TEST(PerformanceRanges, StartDaysFollowTheCalendar) {
    struct Case {
        const char* id;
        platform::CivilDate today, want;
    };
    const Case cases[] = {
        {"1M", {2026, 3, 31}, {2026, 2, 28}},  {"3M", {2026, 3, 31}, {2025, 12, 31}},
        {"6M", {2026, 3, 31}, {2025, 9, 30}},  {"YTD", {2026, 3, 31}, {2025, 12, 31}},
        {"1J", {2026, 3, 31}, {2025, 3, 31}},  {"1J", {2024, 2, 29}, {2023, 2, 28}},
        {"1M", {2026, 1, 15}, {2025, 12, 15}}, {"3J", {2026, 3, 31}, {2023, 3, 31}},
        {"5J", {2024, 2, 29}, {2019, 2, 28}},
    };
    for (const auto& c : cases) {
        const Day today = platform::daysFromCivil(c.today.year, c.today.month, c.today.day);
        EXPECT_EQ(rangeStart(c.id, today),
                  platform::daysFromCivil(c.want.year, c.want.month, c.want.day))
            << c.id << " " << c.today.year << "-" << c.today.month << "-" << c.today.day;
    }
}

TEST(PerformanceDays, ChartTimesFallOnTheExchangesDayAndHostileOffsetsOnNone) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t timestamp, offset;
        std::optional<Day> day;
    };
    const Case cases[] = {
        {86400 * 20000 + 23 * 3600, 3600, 20001},  // 23:00 UTC is the next day in Frankfurt
        {86400 * 20000 + 3600, -5 * 3600, 19999},  // 01:00 UTC is the day before in New York
        {-1, 0, -1},                               // the last second of 1969
        {kMin, -1, std::nullopt},
        {-1, kMin, std::nullopt},
        {1'700'000'000, kMax, std::nullopt},
        {kMax, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exchangeDay(c.timestamp, c.offset), c.day) << c.timestamp << " " << c.offset;
}

}  // namespace

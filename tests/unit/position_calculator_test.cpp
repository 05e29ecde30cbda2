/*
 * Turns short lists of buys, sells, dividends, fees and taxes into positions and a summary, and
 * compares the figures, the lookups made and the exact warnings printed. A fixture test fills the
 * fake quotes and rates first and then calls run(), which builds a portfolio, has gathered()
 * collect the charts and rates that addNeeds lists, and passes them to CalculatePositions with a
 * fixed clock. The fakes note each lookup in `asked`, which keeps growing when one test calls
 * run() several times. Tests without the fixture cover grouping, the listing of needs and lookups
 * of data that was not gathered.
 */
#include "internal/service/position_calculator.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "internal/model/activity.h"
#include "internal/model/portfolio.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace {

using platform::Result;
using service::PositionCalculator;

// Pins the current time, so LastUpdated can be compared for equality instead of within a
// tolerance.
class FixedClock final : public platform::Clock {
  public:
    // The LL suffixes keep the product, 1.75e18, in 64 bits; as plain int it would overflow. The
    // instant falls on 15 June 2025, the day kToday spells out, so the two have to change
    // together.
    platform::Time now() const override { return {1750000000LL * 1000000000LL, 7200}; }
};

// Dereferences the result unchecked, so callers must pass a real calendar date.
platform::Time day(int y, int m, int d) {
    return *platform::midnightUTC({y, m, d});
}

// The meaning of `amount` depends on the type: BUY and SELL pass a share count with a price per
// share, while DIVIDEND, FEE and TAX pass a sum of money and leave the price at 0. `fee` and
// `taxes` are costs attached to the activity itself, not to be confused with the FEE and TAX
// types.
model::Activity act(std::uint64_t id, std::string stock, std::string type, double amount,
                    double price, std::string currency, platform::Time date, double fee = 0,
                    double taxes = 0) {
    model::Activity a;
    a.ID = id;
    a.PortfolioID = 1;
    a.Stock = std::move(stock);
    a.Type = std::move(type);
    a.Amount = amount;
    a.Price = price;
    a.Currency = std::move(currency);
    a.Date = date;
    a.Fee = fee;
    a.Taxes = taxes;
    return a;
}

// A one-year chart answer as the quote service gives it; `closes` is spliced in as JSON.
std::string chart(const std::string& closes, const std::string& currency = "EUR") {
    // An empty currency leaves the key out of `meta` instead of sending an empty text, which is
    // how the default currency is tested. The three timestamps stay the same whatever the length
    // of `closes`, so "[250]" pairs one close with three times and a price is still expected from
    // it.
    std::string meta = currency.empty() ? "{}" : R"({"currency":")" + currency + R"("})";
    return R"({"chart":{"result":[{"meta":)" + meta +
           R"(,"timestamp":[1,2,3],"indicators":{"quote":[{"close":)" + closes +
           R"(}]}}],"error":null}})";
}

// In-memory quote answers by symbol; a symbol without one fails as the service's 404 would.
struct FakeQuotes {
    std::map<std::string, Result<std::string>> answers;
    std::vector<std::string> asked;

    Result<std::string> answer(const std::string& stock) {
        // Noted before the lookup, so a symbol that fails counts as asked too.
        asked.push_back(stock);
        if (auto it = answers.find(stock); it != answers.end()) return it->second;
        return platform::fail("Fehler: HTTP Status 404 Not Found");
    }
};

// In-memory rates: of a date by (from, to, date text), today's by (from, to). A pair that is not
// listed fails with a text naming it.
struct FakeRates {
    // The date is text in the form 2024-01-01, as in RateKey. An entry serves one direction only:
    // USD to EUR does not answer EUR to USD.
    std::map<std::tuple<std::string, std::string, std::string>, double> historical;
    std::map<std::pair<std::string, std::string>, double> current;
    std::vector<std::string> asked;

    Result<double> ofDate(const service::RateKey& key) {
        // The "@date" ending here and "@now" in ofToday keep dated lookups and those for today
        // apart in `asked`.
        asked.push_back(key.from + ">" + key.to + "@" + key.date);
        if (auto it = historical.find({key.from, key.to, key.date}); it != historical.end())
            return it->second;
        // This text ends up inside the calculator's warnings, which tests compare in full, so
        // rewording it breaks their expected logs.
        return platform::fail("no rate " + key.from + ">" + key.to + "@" + key.date);
    }
    Result<double> ofToday(const std::string& from, const std::string& to) {
        asked.push_back(from + ">" + to + "@now");
        if (auto it = current.find({from, to}); it != current.end()) return it->second;
        return platform::fail("no current rate " + from + ">" + to);
    }
};

struct View {
    service::PortfolioPositions out;
    std::string log;

    // Matches the symbol exactly. The pointer leads into `out`, so it is valid only while this
    // View lives and its positions stay unchanged; nullptr means the stock was not listed.
    const model::Position* find(const std::string& stock) const {
        for (const auto& p : out.positions) {
            if (p.Stock == stock) return &p;
        }
        return nullptr;
    }
};

constexpr const char* kToday = "2025-06-15";  // FixedClock's day in its zone

class CalculatorTest : public ::testing::Test {
  protected:
    FixedClock clock;
    FakeQuotes quotes;
    FakeRates rates;

    // What a view gathers for the portfolio, answered from the in-memory fakes: each stock's
    // chart, each rate the calculation lists, and today's rate of each chart's currency.
    service::ViewData gathered(const model::Portfolio& portfolio) {
        service::ViewNeeds needs;
        PositionCalculator::addNeeds(portfolio, needs);
        service::ViewData data;
        data.today = kToday;
        // Failures are stored just like values, so the calculator meets the fake's error text when
        // it looks the rate up. The needs are an ordered set, which makes the order of rates.asked
        // follow the keys and not the activities.
        for (const auto& key : needs.rates) data.rates.emplace(key, rates.ofDate(key));
        for (const auto& [stock, bases] : needs.stocks) {
            auto chart = service::readChart(quotes.answer(stock));
            if (chart) {
                // A chart without a usable price yields no quote and so no currency to convert
                // from; no rate for today is requested then.
                if (auto quote = service::latestQuote(*chart, stock)) {
                    // Several portfolios may hold the same stock, so there can be more than one
                    // base currency. A quote already in the base currency is skipped, which is why
                    // single-currency tests can expect rates.asked to be empty.
                    for (const auto& base : bases)
                        if (quote->currency != base)
                            data.rates.emplace(service::RateKey{quote->currency, base, kToday},
                                               rates.ofToday(quote->currency, base));
                }
            }
            // Has to come after latestQuote, because the move takes the chart's content away. A
            // failed chart is stored as well, so its message can show up in the fallback warning.
            data.charts.emplace(stock, std::move(chart));
        }
        return data;
    }

    // Values the activities as one portfolio in `base`. Gathering and building the calculator
    // happen before stdout is captured, so `log` holds just what CalculatePositions prints.
    // GoogleTest allows one stdout capture at a time, so the capture must be closed again before
    // another run() starts.
    View run(std::string base, std::vector<model::Activity> activities) {
        model::Portfolio portfolio;
        portfolio.BaseCurrency = std::move(base);
        portfolio.Activities = std::move(activities);
        const service::ViewData data = gathered(portfolio);
        PositionCalculator calculator(data, clock);
        ::testing::internal::CaptureStdout();
        auto result = calculator.CalculatePositions(portfolio);
        View r{.out = {}, .log = ::testing::internal::GetCapturedStdout()};
        EXPECT_TRUE(result.has_value());  // the calculation never fails
        // After a failure `out` stays empty, so find() gives nullptr and the position count is 0.
        if (result) r.out = std::move(*result);
        return r;
    }
};

// With a cost basis of 0 the return percentage must come out as 0, not as the NaN of 0/0. No
// activities also means no stock whose quote could be needed.
TEST_F(CalculatorTest, EmptyPortfolioGivesZeroSummaryInTheBaseCurrency) {
    auto r = run("EUR", {});
    EXPECT_TRUE(r.out.positions.empty());
    const auto& s = r.out.summary;
    EXPECT_EQ(s.TotalValue, 0);
    EXPECT_EQ(s.TotalCostBasis, 0);
    EXPECT_EQ(s.TotalReturn, 0);
    EXPECT_EQ(s.TotalReturnPct, 0);
    EXPECT_EQ(s.Currency, "EUR");
    EXPECT_EQ(s.LastUpdated, clock.now());
    EXPECT_TRUE(quotes.asked.empty());
    EXPECT_EQ(r.log, "");
}

// The purchase costs 10 * 100 plus the fee of 5, so 1005 in total or 100.5 a share. At the last
// close of 110 the shares are worth 1100, a gain of 95, and 95 / 1005 is 9.4527 percent.
TEST_F(CalculatorTest, AverageCostPurchaseAndSale) {
    quotes.answers["ACME"] = chart("[100,105,110]");
    auto buy = act(1, "ACME", "BUY", 10, 100, "EUR", day(2024, 1, 2), 5);

    auto bought = run("EUR", {buy});
    ASSERT_EQ(bought.out.positions.size(), 1u);
    const auto& p = bought.out.positions[0];
    EXPECT_EQ(p.Stock, "ACME");
    EXPECT_EQ(p.Shares, 10);
    EXPECT_DOUBLE_EQ(p.TotalCostBasis, 1005);
    EXPECT_DOUBLE_EQ(p.AverageCostPrice, 100.5);
    EXPECT_DOUBLE_EQ(p.CurrentPrice, 110);
    EXPECT_DOUBLE_EQ(p.CurrentValue, 1100);
    EXPECT_DOUBLE_EQ(p.UnrealizedPL, 95);
    EXPECT_NEAR(p.UnrealizedPLPct, 9.4527, 1e-4);
    EXPECT_EQ(p.Currency, "EUR");
    EXPECT_EQ(p.BaseCurrency, "EUR");
    EXPECT_EQ(p.LastUpdated, clock.now());
    EXPECT_EQ(p.TotalBought, 10);
    EXPECT_EQ(bought.log, "");
    EXPECT_TRUE(rates.asked.empty());  // everything in the base currency: no rate lookup

    // Selling 4 shares brings in 480 and takes 4 * 100.5 = 402 out of the cost basis, which
    // realises 78 and leaves 603. The average cost stays at 100.5, since a sale removes shares at
    // that average.
    auto sold = run("EUR", {buy, act(2, "ACME", "SELL", 4, 120, "EUR", day(2024, 2, 1))});
    ASSERT_EQ(sold.out.positions.size(), 1u);
    const auto& q = sold.out.positions[0];
    EXPECT_DOUBLE_EQ(q.RealizedPL, 78);
    EXPECT_EQ(q.Shares, 6);
    EXPECT_DOUBLE_EQ(q.TotalCostBasis, 603);
    EXPECT_DOUBLE_EQ(q.AverageCostPrice, 100.5);
    EXPECT_EQ(q.TotalSold, 4);
    EXPECT_EQ(q.TotalBought, 10);
    EXPECT_DOUBLE_EQ(q.UnrealizedPL, 6 * 110 - 603);

    const auto& s = sold.out.summary;
    EXPECT_DOUBLE_EQ(s.TotalValue, 660);
    EXPECT_DOUBLE_EQ(s.TotalCostBasis, 603);
    EXPECT_DOUBLE_EQ(s.TotalRealizedPL, 78);
    // The return joins open and realised results: 660 - 603 = 57 plus 78 gives 135. The percentage
    // is taken of the 603 still invested, not of the 1005 first paid, so it is about 22.39.
    EXPECT_DOUBLE_EQ(s.TotalReturn, 57 + 78);
    EXPECT_DOUBLE_EQ(s.TotalReturnPct, 135.0 / 603 * 100);
}

// Each case replays a sequence of purchases and sales in one stock and checks the running totals
// at its end. The quote of 10 is there to avoid a fallback and does not affect the figures
// compared.
TEST_F(CalculatorTest, SaleRulesBySequence) {
    quotes.answers["X"] = chart("[10]");
    struct Case {
        const char* name;
        std::vector<model::Activity> activities;
        // The cases fill these by position, so swapping two names here would compare the wrong
        // figures without a compile error.
        double shares, costBasis, averageCost, sold, realized;
    };
    const auto d1 = day(2024, 1, 1), d2 = day(2024, 1, 2), d3 = day(2024, 1, 3),
               d4 = day(2024, 1, 4);
    // In the overselling case 5 shares cost 50, and selling 8 takes out 8 * 10 = 80, leaving -3
    // shares and a basis of -30; the proceeds of 96 less 80 realise 16. Buying 4 at 20 afterwards
    // gives 1 share with a basis of -30 + 80 = 50, so the next sale at 30 removes a cost of 50 and
    // loses 20. The average cost is expected to be 0 whenever shares are not positive.
    const Case cases[] = {
        {"sale before any purchase is ignored",
         {act(1, "X", "SELL", 3, 50, "EUR", d1), act(2, "X", "BUY", 2, 10, "EUR", d2)},
         2,
         20,
         10,
         0,
         0},
        {"overselling drives shares and cost basis negative",
         {act(1, "X", "BUY", 5, 10, "EUR", d1), act(2, "X", "SELL", 8, 12, "EUR", d2)},
         -3,
         -30,
         0,
         8,
         16},
        {"later sales are ignored while shares are not positive",
         {act(1, "X", "BUY", 5, 10, "EUR", d1), act(2, "X", "SELL", 8, 12, "EUR", d2),
          act(3, "X", "SELL", 1, 99, "EUR", d3)},
         -3,
         -30,
         0,
         8,
         16},
        {"a purchase that makes shares positive enables sales again",
         {act(1, "X", "BUY", 5, 10, "EUR", d1), act(2, "X", "SELL", 8, 12, "EUR", d2),
          act(3, "X", "BUY", 4, 20, "EUR", d3), act(4, "X", "SELL", 1, 30, "EUR", d4)},
         0,
         0,
         0,
         9,
         16 + 30 - 50},
        {"sale fee and taxes reduce the proceeds",
         {act(1, "X", "BUY", 10, 10, "EUR", d1), act(2, "X", "SELL", 5, 20, "EUR", d2, 2, 3)},
         5,
         50,
         10,
         5,
         100 - 5 - 50},
        {"purchase fee and taxes enter the cost basis",
         {act(1, "X", "BUY", 4, 10, "EUR", d1, 1, 3)},
         4,
         44,
         11,
         0,
         0},
    };
    for (const auto& c : cases) {
        auto r = run("EUR", c.activities);
        const auto* p = r.find("X");
        // ASSERT leaves the whole test, so a missing position also ends the remaining cases; the
        // name in the message tells which one it was.
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(p->Shares, c.shares) << c.name;
        EXPECT_DOUBLE_EQ(p->TotalCostBasis, c.costBasis) << c.name;
        EXPECT_DOUBLE_EQ(p->AverageCostPrice, c.averageCost) << c.name;
        EXPECT_DOUBLE_EQ(p->TotalSold, c.sold) << c.name;
        EXPECT_DOUBLE_EQ(p->RealizedPL, c.realized) << c.name;
    }
}

// Both activities carry the same date, so the ID alone decides their order. In the first run the
// purchase has ID 3 and goes ahead of the sale with ID 7 although it is listed second: 5 - 2 = 3
// shares.
TEST_F(CalculatorTest, SameDatePurchaseAndSaleApplyInOrderOfEntry) {
    quotes.answers["X"] = chart("[10]");
    const auto d = day(2024, 3, 1);
    // Entered buy first (lower id): the sale counts, whatever order the list arrives in.
    auto counted =
        run("EUR", {act(7, "X", "SELL", 2, 15, "EUR", d), act(3, "X", "BUY", 5, 10, "EUR", d)});
    ASSERT_NE(counted.find("X"), nullptr);
    EXPECT_EQ(counted.find("X")->Shares, 3);
    EXPECT_EQ(counted.find("X")->TotalSold, 2);
    // Entered sell first: nothing was held at that moment, so it is ignored.
    auto ignored =
        run("EUR", {act(3, "X", "SELL", 2, 15, "EUR", d), act(7, "X", "BUY", 5, 10, "EUR", d)});
    ASSERT_NE(ignored.find("X"), nullptr);
    EXPECT_EQ(ignored.find("X")->Shares, 5);
    EXPECT_EQ(ignored.find("X")->TotalSold, 0);
}

// The grouping sorts by date and uses the ID only to break ties: 3 from December 2023, then 2 and
// 5 from the same day in May, then 1 from June despite its low ID.
TEST(GroupActivitiesByStock, ExactTextThenDateThenId) {
    auto a = [](std::uint64_t id, std::string stock, platform::Time date) {
        return act(id, std::move(stock), "BUY", 1, 1, "EUR", date);
    };
    auto groups = PositionCalculator::groupActivitiesByStock({
        a(5, "AAPL", day(2024, 5, 1)),
        a(2, "AAPL", day(2024, 5, 1)),
        a(9, "aapl", day(2024, 1, 1)),
        a(1, "AAPL", day(2024, 6, 1)),
        a(4, "AAPL ", day(2024, 1, 1)),
        a(3, "AAPL", day(2023, 12, 31)),
    });
    // Checked before the index below, because operator[] would add an empty group for a missing
    // symbol and change the count.
    ASSERT_EQ(groups.size(), 3u);  // case and blanks count
    std::vector<std::uint64_t> ids;
    for (const auto& activity : groups["AAPL"]) ids.push_back(activity.ID);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 2, 5, 1}));
}

// Covers a stock with dividends only, one that was fully sold and two that are still held, and how
// each of them enters the summary.
TEST_F(CalculatorTest, WhichStocksAreListedAndSummed) {
    quotes.answers["DIV"] = chart("[10]");
    quotes.answers["GONE"] = chart("[30]");
    quotes.answers["BIG"] = chart("[100]");
    quotes.answers["SMALL"] = chart("[1]");
    const auto d1 = day(2024, 1, 1), d2 = day(2024, 2, 1);
    auto r = run("EUR", {
                            act(1, "DIV", "DIVIDEND", 50, 0, "EUR", d1),
                            act(2, "GONE", "BUY", 2, 20, "EUR", d1),
                            act(3, "GONE", "SELL", 2, 25, "EUR", d2),
                            act(4, "GONE", "DIVIDEND", 4, 0, "EUR", d2),
                            act(5, "SMALL", "BUY", 3, 1, "EUR", d1),
                            act(6, "BIG", "BUY", 1, 90, "EUR", d1),
                        });
    // Only dividends: not listed, and its 50 are missing from the totals. Fully sold: listed
    // with zero shares, counting its realised result and dividends.
    EXPECT_EQ(r.find("DIV"), nullptr);
    // The expected order follows the current value, 100, 3 and 0. By name GONE would come before
    // SMALL.
    ASSERT_EQ(r.out.positions.size(), 3u);
    EXPECT_EQ(r.out.positions[0].Stock, "BIG");
    EXPECT_EQ(r.out.positions[1].Stock, "SMALL");
    EXPECT_EQ(r.out.positions[2].Stock, "GONE");
    const auto* gone = r.find("GONE");
    EXPECT_FALSE(gone->IsOpen());
    EXPECT_EQ(gone->CurrentValue, 0);
    EXPECT_EQ(gone->AverageCostPrice, 0);
    EXPECT_EQ(gone->CurrentPrice, 30);
    // The value is 100 + 3 and the cost basis 90 + 3, a gain of 10. GONE adds 2 * 25 - 2 * 20 = 10
    // realised and 4 in dividends, so the return is 10 + 10 + 4 = 24.
    const auto& s = r.out.summary;
    EXPECT_DOUBLE_EQ(s.TotalDividends, 4);
    EXPECT_DOUBLE_EQ(s.TotalRealizedPL, 10);
    EXPECT_DOUBLE_EQ(s.TotalValue, 103);
    EXPECT_DOUBLE_EQ(s.TotalCostBasis, 93);
    EXPECT_DOUBLE_EQ(s.TotalUnrealizedPL, 10);
    EXPECT_DOUBLE_EQ(s.TotalReturn, 24);
    // Every stock is asked for its price, also the one that is then not listed.
    EXPECT_EQ(quotes.asked.size(), 4u);
}

// The three rates differ on purpose, so a figure converted at the wrong day's rate gives a wrong
// result. The dividends come to 8 - 0.8 - 1 = 6.2: the tax is dated January and uses 0.5, while
// the dividend and the fee use 0.8.
TEST_F(CalculatorTest, FeeAndTaxActivitiesReduceDividendsAtTheirDatesRate) {
    quotes.answers["X"] = chart("[10]", "USD");
    rates.current[{"USD", "EUR"}] = 0.9;
    rates.historical[{"USD", "EUR", "2024-01-01"}] = 0.5;
    rates.historical[{"USD", "EUR", "2024-02-01"}] = 0.8;
    auto r = run("EUR", {
                            act(1, "X", "BUY", 1, 10, "USD", day(2024, 1, 1)),
                            act(2, "X", "DIVIDEND", 10, 0, "USD", day(2024, 2, 1)),
                            act(3, "X", "FEE", 1, 0, "USD", day(2024, 2, 1)),
                            act(4, "X", "TAX", 2, 0, "USD", day(2024, 1, 1)),
                            act(5, "X", "SPLIT", 100, 100, "USD", day(2024, 1, 1)),
                        });
    const auto* p = r.find("X");
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->TotalDividends, 10 * 0.8 - 1 * 0.8 - 2 * 0.5);
    EXPECT_DOUBLE_EQ(p->TotalCostBasis, 10 * 0.5);  // the purchase keeps its own day's value
    EXPECT_DOUBLE_EQ(p->Shares, 1);                 // an unknown type changes nothing
    // Today's rate applies to the price alone, 10 * 0.9. Currency still names USD although the
    // amounts are in EUR.
    EXPECT_DOUBLE_EQ(p->CurrentPrice, 9);
    EXPECT_EQ(p->Currency, "USD");
    EXPECT_EQ(r.log, "");
}

// A price in GBp is in hundredths of a pound, so 7500 stands for 75 pounds a share. The fee of 2
// and the taxes of 1 are already in pounds.
TEST_F(CalculatorTest, PenceActivities) {
    quotes.answers["VOD.L"] = chart("[80]", "GBP");
    rates.current[{"GBP", "EUR"}] = 1.2;
    rates.historical[{"GBP", "EUR", "2024-01-01"}] = 1.1;
    auto buy = act(1, "VOD.L", "BUY", 10, 7500, "GBp", day(2024, 1, 1), 2, 1);

    // In a pound portfolio the price is divided and nothing is converted.
    auto pounds = run("GBP", {buy});
    ASSERT_NE(pounds.find("VOD.L"), nullptr);
    EXPECT_DOUBLE_EQ(pounds.find("VOD.L")->TotalCostBasis, 10 * 75.0 + 2 + 1);
    EXPECT_EQ(pounds.find("VOD.L")->Currency, "GBP");
    // Has to be checked before the euro run, which adds its own lookups to the same list.
    EXPECT_TRUE(rates.asked.empty());

    // In a euro portfolio it is converted from pounds; fee and taxes are never divided.
    auto euros = run("EUR", {buy});
    ASSERT_NE(euros.find("VOD.L"), nullptr);
    // 750 pounds for the shares and 3 for fee and taxes, all at the purchase day's 1.1, make 828.3
    // euros. Today's 1.2 is used for the current price only.
    EXPECT_DOUBLE_EQ(euros.find("VOD.L")->TotalCostBasis, 10 * 75.0 * 1.1 + 2 * 1.1 + 1 * 1.1);
    EXPECT_DOUBLE_EQ(euros.find("VOD.L")->CurrentPrice, 80 * 1.2);
}

// A missing rate must not drop an activity or fail the calculation: its figures are added as if
// they were in the base currency, and a warning is printed.
TEST_F(CalculatorTest, FailedActivityConversionsEnterUnconverted) {
    quotes.answers["X"] = chart("[10]", "EUR");
    // No USD rate at all: amount and price warn, fee and taxes fall back silently; the price
    // fallback is the stored price, for pence the undivided one.
    auto r = run("EUR", {act(1, "X", "BUY", 2, 30, "USD", day(2024, 1, 1), 1, 0.5),
                         act(2, "X", "DIVIDEND", 3, 0, "USD", day(2024, 1, 2)),
                         act(3, "X", "BUY", 1, 500, "GBp", day(2024, 1, 3))});
    const auto* p = r.find("X");
    ASSERT_NE(p, nullptr);
    // The pence purchase enters as 500 and not as 5, so the basis is 60 + 1.5 + 500 = 561.5.
    EXPECT_DOUBLE_EQ(p->TotalCostBasis, 2 * 30 + 1 + 0.5 + 500);
    EXPECT_DOUBLE_EQ(p->TotalDividends, 3);
    EXPECT_EQ(p->Currency, "GBP");
    // Two lines per activity in date order. The dividend warns about its price as well, although
    // that price is 0.
    EXPECT_EQ(r.log,
              "Warning: Could not convert currency for X: no rate USD>EUR@2024-01-01\n"
              "Warning: Could not convert price for X: no rate USD>EUR@2024-01-01\n"
              "Warning: Could not convert currency for X: no rate USD>EUR@2024-01-02\n"
              "Warning: Could not convert price for X: no rate USD>EUR@2024-01-02\n"
              "Warning: Could not convert currency for X: no rate GBP>EUR@2024-01-03\n"
              "Warning: Could not convert price for X: no rate GBP>EUR@2024-01-03\n");
    // One rate per activity's currency and date, however many figures it converts.
    EXPECT_EQ(rates.asked, (std::vector<std::string>{"GBP>EUR@2024-01-03", "USD>EUR@2024-01-01",
                                                     "USD>EUR@2024-01-02"}));
}

// Feeds one chart answer after another to the same purchase of 2 shares at 20 EUR. A case that
// cannot deliver a price must therefore show 20, the average cost, together with a warning.
TEST_F(CalculatorTest, CurrentPriceFromTheChartAnswer) {
    rates.current[{"USD", "EUR"}] = 0.5;
    rates.current[{"GBP", "EUR"}] = 2;
    struct Case {
        const char* name;
        Result<std::string> answer;
        double price;     // the expected CurrentPrice in EUR
        std::string log;  // the expected log of the view
    };
    const std::string fallback = "Warning: Could not get current price for X: ";
    // The log matters as much as the price: 40 USD at 0.5 gives 20, the same number as the
    // fallback, and only the empty log shows that the quote was used. The pence case needs the GBP
    // rate, since 250 pence are turned into 2.5 pounds before the conversion.
    const Case cases[] = {
        {"last close in the base currency", chart("[11,12]"), 12, ""},
        {"trailing nulls are skipped", chart("[11,13,null,null]"), 13, ""},
        {"trailing zeros are skipped", chart("[14,0,0]"), 14, ""},
        {"pence are divided, then converted", chart("[250]", "GBp"), 2.5 * 2, ""},
        {"a missing currency is read as USD", chart("[40]", ""), 20, ""},
        {"a failed conversion enters the price unconverted", chart("[7]", "CHF"), 7,
         "Warning: Could not convert price from CHF to EUR: no current rate CHF>EUR\n"},
        {"only nulls and zeros", chart("[null,0]"), 20,
         fallback + "no valid price found for stock X\n"},
        {"no close list", chart("[]"), 20, fallback + "no valid price found for stock X\n"},
        {"no quote",
         R"({"chart":{"result":[{"meta":{"currency":"EUR"},"indicators":{"quote":[]}}]}})", 20,
         fallback + "no valid price found for stock X\n"},
        {"empty result", R"({"chart":{"result":[],"error":null}})", 20,
         fallback + "no data found for stock X\n"},
        {"fetch failure", platform::fail("Fehler: HTTP Status 404 Not Found"), 20,
         fallback + "failed to fetch stock data: Fehler: HTTP Status 404 Not Found\n"},
    };
    for (const auto& c : cases) {
        // Replaces the previous case's answer, so each run sees its own chart while the rates stay
        // as set above.
        quotes.answers["X"] = c.answer;
        auto r = run("EUR", {act(1, "X", "BUY", 2, 20, "EUR", day(2024, 1, 1))});
        const auto* p = r.find("X");
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(p->CurrentPrice, c.price) << c.name;
        EXPECT_DOUBLE_EQ(p->CurrentValue, 2 * c.price) << c.name;
        EXPECT_EQ(r.log, c.log) << c.name;
    }
}

// The first body is not JSON at all; the second is valid JSON with a text where the list of
// results belongs. Both must lead to the same fallback.
TEST_F(CalculatorTest, UnparsableChartAnswerFallsBackToAverageCost) {
    for (const char* body : {"<html>rate limited</html>", R"({"chart":{"result":"x"}})"}) {
        // Stored as a successful answer, so the failure arises while parsing and not while
        // fetching.
        quotes.answers["X"] = std::string(body);
        auto r = run("EUR", {act(1, "X", "BUY", 2, 20, "EUR", day(2024, 1, 1))});
        ASSERT_NE(r.find("X"), nullptr);
        EXPECT_EQ(r.find("X")->CurrentPrice, 20);
        // Only the beginning is compared, because the rest of the line is the parser's own
        // description of the error.
        EXPECT_TRUE(r.log.starts_with(
            "Warning: Could not get current price for X: failed to parse stock data: "))
            << r.log;
        EXPECT_EQ(r.log.back(), '\n');
    }
}

// One failed quote must not keep the next stock from being valued, so each stock gets its own
// warning.
TEST_F(CalculatorTest, UnreachableQuoteServiceValuesEveryStockAtAverageCost) {
    // FakeQuotes answers 404 for every symbol it does not know.
    auto r = run("EUR", {act(1, "A", "BUY", 3, 10, "EUR", day(2024, 1, 1), 1),
                         act(2, "B", "BUY", 2, 7, "EUR", day(2024, 1, 1)),
                         act(3, "B", "SELL", 2, 8, "EUR", day(2024, 1, 2))});
    const auto* a = r.find("A");
    const auto* b = r.find("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The fee is part of the average: (3 * 10 + 1) / 3. Multiplying back by 3 may leave a rounding
    // remainder, hence the tolerance on the gain.
    EXPECT_DOUBLE_EQ(a->CurrentPrice, 31.0 / 3);
    EXPECT_NEAR(a->UnrealizedPL, 0, 1e-9);
    EXPECT_EQ(b->CurrentPrice, 0);  // nothing held: the average cost is 0
    EXPECT_EQ(r.log,
              "Warning: Could not get current price for A: failed to fetch stock data: Fehler: "
              "HTTP Status 404 Not Found\n"
              "Warning: Could not get current price for B: failed to fetch stock data: Fehler: "
              "HTTP Status 404 Not Found\n");
}

// Both portfolios add to the same needs, so shared stocks and rates are merged across them instead
// of being requested twice.
TEST(CalculatorNeeds, OneRatePerPairAndDateAndEveryStockWithItsBaseCurrencies) {
    model::Portfolio euros, pounds;
    euros.BaseCurrency = "EUR";
    euros.Activities = {act(1, "A", "BUY", 1, 10, "USD", day(2024, 1, 1), 1, 1),
                        act(2, "A", "SELL", 1, 10, "USD", day(2024, 1, 1)),
                        act(3, "B", "BUY", 1, 900, "GBp", day(2024, 1, 2)),
                        act(4, "C", "DIVIDEND", 1, 0, "EUR", day(2024, 1, 3))};
    pounds.BaseCurrency = "GBP";
    pounds.Activities = {act(5, "B", "BUY", 1, 900, "GBp", day(2024, 1, 2)),
                         act(6, "A", "BUY", 1, 10, "USD", day(2024, 1, 1))};
    service::ViewNeeds needs;
    PositionCalculator::addNeeds(euros, needs);
    PositionCalculator::addNeeds(pounds, needs);
    using Bases = std::set<std::string>;
    // A and B collect both base currencies. C needs a quote even though it has a dividend only,
    // and its euro activity adds no rate.
    EXPECT_EQ(needs.stocks,
              (std::map<std::string, Bases>{
                  {"A", Bases{"EUR", "GBP"}}, {"B", Bases{"EUR", "GBP"}}, {"C", Bases{"EUR"}}}));
    // Pence count as pounds, so a pence activity in a pound portfolio needs no rate.
    EXPECT_EQ(needs.rates, (std::set<service::RateKey>{{"GBP", "EUR", "2024-01-02"},
                                                       {"USD", "EUR", "2024-01-01"},
                                                       {"USD", "GBP", "2024-01-01"}}));
    EXPECT_TRUE(needs.ratesOrToday.empty());
}

// The lookup answers from the gathered data alone, so a forgotten need shows up as a failed
// result.
TEST(ViewData, ARateOrChartTheViewDidNotGatherIsAFailureNotAWait) {
    service::ViewData data;
    data.today = kToday;
    // A currency converted to itself has the rate 1 without any entry in the data.
    EXPECT_EQ(data.rate("EUR", "EUR", "2024-01-01").value(), 1);
    ASSERT_FALSE(data.rate("USD", "EUR", "2024-01-01"));
    EXPECT_FALSE(data.chart("X"));
}

}  // namespace

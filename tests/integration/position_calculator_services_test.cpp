// The calculator's default wiring: quotes from the quote service client and rates from the
// currency module, both pointed at fake services on loopback.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "fake_service.h"
#include "internal/config/config.h"
#include "internal/currency/currency.h"
#include "internal/market/split_history.h"
#include "internal/market/yahoo_utils.h"
#include "internal/model/portfolio.h"
#include "internal/service/position_calculator.h"

namespace {

// Each test publishes the addresses of two fake services as the configuration and then runs a view
// through the real clients and caches. Quotes and exchange rates come from separate fakes, so the
// requests to each can be counted apart.
class DefaultWiringTest : public ::testing::Test {
  protected:
    testsupport::FakeService quotes, rates;

    void SetUp() override {
        // These caches belong to the process. Entries left by an earlier test would keep requests
        // from being sent and spoil the counts.
        util::ClearCache();
        util::clearSplitHistories();
        config::publish({.quoteBaseUrl = quotes.baseUrl(),
                         .rateBaseUrl = rates.baseUrl(),
                         .fallbackRateBaseUrl = rates.baseUrl()});
        // The last close is null, so the current price must come from the last one that has a
        // value, 20.
        quotes.answer("/v8/finance/chart/AAPL",
                      {200, R"({"chart":{"result":[{"meta":{"currency":"USD"},)"
                            R"("indicators":{"quote":[{"close":[19,20,null]}]}}],"error":null}})"});
        // The two rates differ on purpose: 0.5 for the day of the purchase and 0.8 for today. A
        // result shows which of them was used.
        rates.answer("/v4/historical/USD/2024-01-02", {200, R"({"rates":{"EUR":0.5}})"});
        rates.answer("/v4/latest/USD", {200, R"({"rates":{"EUR":0.8}})"});
    }
    void TearDown() override {
        // The fakes end with the fixture, so their addresses must not stay in the configuration.
        config::publish({});
        util::ClearCache();
    }

    // A view of the portfolio as the page handler runs it: gather, then compute.
    static platform::Result<service::PortfolioPositions> view(const model::Portfolio& p) {
        service::ViewNeeds needs;
        service::PositionCalculator::addNeeds(p, needs);
        const service::ViewData data = service::gather(needs);
        return service::PositionCalculator(data).CalculatePositions(p);
    }

    // Two shares at 10 USD and a fee of 1 USD cost 21 USD, which is 10.5 EUR at the purchase's
    // rate of 0.5.
    static model::Portfolio portfolio() {
        model::Portfolio p;
        p.BaseCurrency = "EUR";
        model::Activity buy;
        buy.ID = 1;
        buy.Stock = "AAPL";
        buy.Type = "BUY";
        buy.Amount = 2;
        buy.Price = 10;
        buy.Fee = 1;
        buy.Currency = "USD";
        buy.Date = *platform::midnightUTC({2024, 1, 2});
        p.Activities = {buy};
        return p;
    }
};

TEST_F(DefaultWiringTest, AsksTheQuoteServiceAndTheRateServices) {
    // The first pass runs with empty caches, the second with what the first left behind. `cold` is
    // also the number of requests expected where a cache can answer.
    for (int cold : {1, 0}) {
        quotes.clearRequests();
        rates.clearRequests();
        auto result = view(portfolio());
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->positions.size(), 1u);
        const auto& p = result->positions[0];
        EXPECT_DOUBLE_EQ(p.TotalCostBasis, 2 * 10 * 0.5 + 1 * 0.5);  // at the purchase's date
        EXPECT_DOUBLE_EQ(p.CurrentPrice, 20 * 0.8);                  // at today's rate
        // The chart on every view; the split history once a day.
        EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/AAPL", "range=1y&interval=1d&events=history")
                      .size(),
                  1u);
        EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/AAPL", "range=max&interval=1mo&events=split")
                      .size(),
                  std::size_t(cold));
        // That makes two requests in the first pass and one in the second, and nothing else may be
        // asked.
        EXPECT_EQ(quotes.requests().size(), 1u + cold);
        // The second view finds both rates in the process-wide cache.
        EXPECT_EQ(rates.requestsTo("/v4/historical/USD/2024-01-02").size(), std::size_t(cold));
        EXPECT_EQ(rates.requestsTo("/v4/latest/USD").size(), std::size_t(cold));
    }
}

TEST_F(DefaultWiringTest, AFailingQuoteServiceLeavesTheAverageCost) {
    quotes.answer("/v8/finance/chart/AAPL", {503, "down", "text/plain"});
    ::testing::internal::CaptureStdout();
    auto result = view(portfolio());
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->positions.size(), 1u);
    // Without a quote the price is the cost per share, 10.5 / 2 = 5.25, already in EUR.
    EXPECT_DOUBLE_EQ(result->positions[0].CurrentPrice, 10.5 / 2);
    // The split history fails on the same path, yet the log holds only the warning about the
    // price.
    EXPECT_EQ(log,
              "Warning: Could not get current price for AAPL: failed to fetch stock data: "
              "Fehler: HTTP Status 503 Service Unavailable\n");
}

}  // namespace

// The calculator's default wiring: quotes from the quote service client and rates from the
// currency module, both pointed at fake services on loopback.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "fake_service.h"
#include "internal/model/portfolio.h"
#include "internal/service/position_calculator.h"
#include "internal/util/currency.h"
#include "internal/util/yahoo_utils.h"

namespace {

class DefaultWiringTest : public ::testing::Test {
  protected:
    testsupport::FakeService quotes, rates;

    void SetUp() override {
        util::resetCurrencyForTests();
        util::configureQuoteService(quotes.baseUrl());
        util::configureCurrency({.rateBaseUrl = rates.baseUrl(),
                                 .fallbackRateBaseUrl = rates.baseUrl(),
                                 .clock = nullptr});
        quotes.answer("/v8/finance/chart/AAPL",
                      {200, R"({"chart":{"result":[{"meta":{"currency":"USD"},)"
                            R"("indicators":{"quote":[{"close":[19,20,null]}]}}],"error":null}})"});
        rates.answer("/v4/historical/USD/2024-01-02", {200, R"({"rates":{"EUR":0.5}})"});
        rates.answer("/v4/latest/USD", {200, R"({"rates":{"EUR":0.8}})"});
    }
    void TearDown() override { util::resetCurrencyForTests(); }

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
    for (auto options :
         {service::PositionCalculatorOptions{},
          service::PositionCalculatorOptions{.quoteConcurrency = 8, .memoiseRates = true}}) {
        quotes.clearRequests();
        util::ClearCache();
        auto result = service::PositionCalculator(options).CalculatePositions(portfolio());
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->positions.size(), 1u);
        const auto& p = result->positions[0];
        EXPECT_DOUBLE_EQ(p.TotalCostBasis, 2 * 10 * 0.5 + 1 * 0.5);  // at the purchase's date
        EXPECT_DOUBLE_EQ(p.CurrentPrice, 20 * 0.8);                  // at today's rate
        ASSERT_EQ(quotes.requests().size(), 1u);
        EXPECT_EQ(quotes.requests()[0].query, "range=1y&interval=1d&events=history");
    }
}

TEST_F(DefaultWiringTest, AFailingQuoteServiceLeavesTheAverageCost) {
    quotes.answer("/v8/finance/chart/AAPL", {503, "down", "text/plain"});
    ::testing::internal::CaptureStdout();
    auto result = service::PositionCalculator().CalculatePositions(portfolio());
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->positions.size(), 1u);
    EXPECT_DOUBLE_EQ(result->positions[0].CurrentPrice, 10.5 / 2);
    EXPECT_EQ(log,
              "Warning: Could not get current price for AAPL: failed to fetch stock data: "
              "Fehler: HTTP Status 503 Service Unavailable\n");
}

}  // namespace

TEST_F(DefaultWiringTest, AllChartRequestsOfAViewShareOneDeadline) {
    // A hanging quote service and more stocks than requests in flight: without a shared
    // deadline the view would wait one full time-out per round of requests.
    quotes.answerUnscripted(testsupport::FakeAnswer(200, "{}").hanging());
    model::Portfolio p;
    p.BaseCurrency = "EUR";
    for (int i = 0; i < 20; ++i) {
        model::Activity buy;
        buy.ID = static_cast<std::uint64_t>(i + 1);
        buy.Stock = fmt::format("HANG{}", i);
        buy.Type = "BUY";
        buy.Amount = 1;
        buy.Price = 10;
        buy.Currency = "EUR";
        buy.Date = *platform::midnightUTC({2024, 1, 2});
        p.Activities.push_back(buy);
    }
    auto start = std::chrono::steady_clock::now();
    auto result =
        service::PositionCalculator(service::quoteServiceWithin(std::chrono::milliseconds(300)),
                                    service::currencyModule(), platform::systemClock(),
                                    {.quoteConcurrency = 8, .memoiseRates = true})
            .CalculatePositions(p);
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->positions.size(), 20u);
    for (const auto& pos : result->positions) EXPECT_EQ(pos.CurrentPrice, 10);  // average cost
    // Three rounds of 8 requests would take at least 3 x 300 ms with separate time-outs.
    EXPECT_LT(elapsed, std::chrono::milliseconds(900));
}

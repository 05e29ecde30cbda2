// A portfolio view against a hanging quote service and a hanging rate service: every chart
// request ends by the view's quote deadline and every rate request by its rate deadline, so the
// page answers after about 20 s, whatever the number of stocks and (currency, date) pairs, with
// each figure at its fallback. One request after the other it would take 15 s per round of
// charts and 15 s per pair.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "portfolio_world.h"

using namespace std::chrono_literals;

namespace {

using testsupport::occurrences;

class HangingServices : public testsupport::PortfolioWorld {};

TEST_F(HangingServices, TheViewAnswersByTheRateDeadlineWithEveryFallback) {
    const std::uint64_t depot = createPortfolio(*anna, "Depot", "EUR");
    ASSERT_NE(depot, 0u);
    // 30 purchases in USD on 30 dates, over 20 stocks.
    for (int i = 0; i < 30; ++i)
        addActivity(depot, fmt::format("S{:02d}", i % 20), "BUY", 1, 10, "USD",
                    *platform::midnightUTC(
                        platform::civilFromDays(platform::daysFromCivil(2025, 1, 1) + i)));
    quotes.answerUnscripted(testsupport::FakeAnswer(200, "{}").hanging());
    rates.answerUnscripted(testsupport::FakeAnswer(200, "{}").hanging());

    testsupport::StdoutCapture out;
    const auto start = std::chrono::steady_clock::now();
    auto r = anna->get("/portfolio/" + std::to_string(depot));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::string log = out.text();

    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_GE(elapsed, 19s);  // the rate requests were given their 20 s
    EXPECT_LT(elapsed, 25s);

    // Every activity enters unconverted, each with its two warnings, the lookup failing at its
    // first step; every stock is valued at its average cost.
    EXPECT_EQ(occurrences(log, "Warning: Could not convert currency for "), 30u) << log;
    EXPECT_EQ(occurrences(log, "Warning: Could not convert price for "), 30u);
    EXPECT_EQ(occurrences(log, ": error fetching exchange rate: "), 60u);
    EXPECT_EQ(occurrences(log, "Warning: Could not get current price for "), 20u);
    EXPECT_EQ(occurrences(log, ": failed to fetch stock data: Fehler beim Abrufen der URL: "), 20u);
    EXPECT_NE(log.find("DEBUG: Position summary - Total Value: 300.00, Total Cost: 300.00\n"),
              std::string::npos);
    // The ten listed transactions show the error mark in both converted cells.
    EXPECT_EQ(occurrences(r->body, "<td>Conv. Error</td>"), 20u);

    // Each pair was asked at most once (those left when the deadline had passed are cut at
    // once), and no fallback service was asked: a request that got no answer has none.
    std::map<std::string, int> asked;
    for (const auto& q : rates.requests()) ++asked[q.path];
    for (const auto& [path, n] : asked) EXPECT_EQ(n, 1) << path;
    EXPECT_TRUE(fallbackRates.requests().empty());
}

}  // namespace

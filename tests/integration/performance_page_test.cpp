// The performance page through the real server with fake quote and rate services: a portfolio
// in two currencies valued day by day at the series' rates, the series asked once per pair and
// kept, today's rate standing in (and said so) when the series is unavailable, and the access
// answers of the portfolio page.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "internal/currency/rate_series.h"
#include "portfolio_world.h"

using testsupport::FakeAnswer;

namespace {

using Day = std::int64_t;

Day todayDay() {
    const auto d = platform::civil(platform::systemClock().now()).date;
    return platform::daysFromCivil(d.year, d.month, d.day);
}

std::string dayText(Day d) {
    return platform::dateText(platform::civilFromDays(d));
}

// A chart with one close per day (negative: null), stamped at 14:30 exchange time.
std::string dailyChart(const std::string& currency, Day first, const std::vector<double>& closes) {
    nlohmann::json ts = nlohmann::json::array(), close = nlohmann::json::array();
    for (std::size_t i = 0; i < closes.size(); ++i) {
        ts.push_back((first + Day(i)) * 86400 + 14 * 3600 + 1800 - 3600);
        close.push_back(closes[i] < 0 ? nlohmann::json(nullptr) : nlohmann::json(closes[i]));
    }
    nlohmann::json meta = {{"currency", currency}, {"gmtoffset", 3600}};
    return nlohmann::json{{"chart",
                           {{"result",
                             {{{"meta", meta},
                               {"timestamp", ts},
                               {"indicators", {{"quote", {{{"close", close}}}}}}}}},
                            {"error", nullptr}}}}
        .dump();
}

class PerformancePage : public testsupport::PortfolioWorld {
  protected:
    void SetUp() override {
        PortfolioWorld::SetUp();
        if (HasFatalFailure()) return;
        util::clearRateSeriesForTests();
        depot = createPortfolio(*anna, "Depot", "EUR");
        ASSERT_NE(depot, 0u);
        // Every rate of a date and today's: 0.9 EUR per USD.
        rates.answerUnscripted({200, testsupport::ratesAnswer("EUR", 0.9)});
        const Day t = today;
        quotes.answer("/v8/finance/chart/SAP.DE", {200, dailyChart("EUR", t - 2, {100, -1, 110})});
        quotes.answer("/v8/finance/chart/AAPL", {200, dailyChart("USD", t - 2, {200, 210, 220})});
        quotes.answer("/v8/finance/chart/MSFT", {200, dailyChart("USD", t - 2, {0, 0, 0})});
        const auto bought = *platform::midnightUTC(platform::civilFromDays(t - 2));
        addActivity(depot, "SAP.DE", "BUY", 10, 100, "EUR", bought);
        addActivity(depot, "AAPL", "BUY", 5, 200, "USD", bought);
        addActivity(depot, "MSFT", "BUY", 1, 300, "USD", bought);
    }
    void TearDown() override {
        util::clearRateSeriesForTests();
        PortfolioWorld::TearDown();
    }

    std::string page() const { return "/portfolio/performance?id=" + std::to_string(depot); }
    // The one series request of the view: a week before the year to today.
    std::string seriesPath() const {
        const auto d = platform::civilFromDays(today);
        const Day yearAgo = platform::daysFromCivil(
            d.year - 1, d.month, std::min(d.day, platform::daysInMonth(d.year - 1, d.month)));
        return "/" + dayText(yearAgo - 7) + ".." + dayText(today);
    }
    std::string seriesAnswer() const {
        // No rate today: the day takes yesterday's.
        return nlohmann::json{
            {"amount", 1.0},
            {"base", "USD"},
            {"rates", {{dayText(today - 2), {{"EUR", 0.9}}}, {dayText(today - 1), {{"EUR", 0.8}}}}}}
            .dump();
    }

    static std::vector<double> values(const std::string& body) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(body, m, std::regex(R"(\\"value\\":\[([^\]]*)\])")));
        std::vector<double> out;
        std::string list = m[1];
        for (std::size_t at = 0; at < list.size();) {
            std::size_t end = list.find(',', at);
            out.push_back(std::stod(list.substr(at, end - at)));
            at = end == std::string::npos ? list.size() : end + 1;
        }
        return out;
    }

    const Day today = todayDay();
    std::uint64_t depot = 0;
};

TEST_F(PerformancePage, ValuesEachDayAtThatDaysRateAndAsksTheSeriesOncePerPair) {
    fallbackRates.answer(seriesPath(), {200, seriesAnswer()});
    auto r = anna->get(page());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    // SAP.DE 10 × 100 (the null keeps 100, then 110) plus AAPL 5 × 200 × 0.9, 5 × 210 × 0.8 and
    // 5 × 220 × 0.8 (today without a rate takes yesterday's); MSFT has nothing but nulls.
    EXPECT_EQ(values(r->body), (std::vector<double>{1900, 1840, 1980}));
    // Invested: 1000 plus 5 × 200 and 1 × 300 at the purchase date's rate of 0.9, MSFT included
    // though its value is left out. The year: 1980 - 1900.
    EXPECT_NE(r->body.find(R"(\"invested\":[2170,2170,2170])"), std::string::npos);
    EXPECT_NE(r->body.find("€80.00"), std::string::npos);
    EXPECT_NE(r->body.find("+4.21%"), std::string::npos);  // 1980 / 1900 - 1
    EXPECT_EQ(r->body.find("Tageskurse nicht verfügbar"), std::string::npos);
    // AAPL and MSFT share the pair: one series request, with the pair in its query.
    auto asked = fallbackRates.requestsTo(seriesPath());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query, "from=USD&to=EUR");

    // A second view finds the series kept.
    ASSERT_TRUE(anna->get(page()));
    EXPECT_EQ(fallbackRates.requestsTo(seriesPath()).size(), 1u);
}

TEST_F(PerformancePage, TodaysRateStandsInForAnUnavailableSeriesAndThePageSaysSo) {
    fallbackRates.answer(seriesPath(), {500, "down"});
    auto r = anna->get(page());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(values(r->body), (std::vector<double>{1900, 1945, 2090}));
    EXPECT_NE(r->body.find("Wert und Einsatz *"), std::string::npos);
    EXPECT_NE(r->body.find("* Tageskurse nicht verfügbar für USD"), std::string::npos);
    EXPECT_NE(r->body.find("MSFT"), std::string::npos);  // named as without closes
}

TEST_F(PerformancePage, AnswersLikeThePortfolioPage) {
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    struct Case {
        testsupport::BrowserSession* who;
        std::string target;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {guest.get(), page(), 401, "Benutzer nicht gefunden"},
        {&bert, page(), 403, "Portfolio nicht gefunden oder keine Berechtigung"},
        {anna.get(), "/portfolio/performance?id=999", 403,
         "Portfolio nicht gefunden oder keine Berechtigung"},
        {anna.get(), "/portfolio/performance?id=abc", 400, "Ungültige Portfolio-ID"},
        {anna.get(), "/portfolio/performance", 400, "Ungültige Portfolio-ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        expectError(c.who->get(c.target), c.status, c.message);
    }
}

}  // namespace

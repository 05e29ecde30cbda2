// The performance page through the real server with fake quote and rate services: a portfolio
// in two currencies valued day by day at the series' rates, the series asked once per pair and
// kept, today's rate standing in (and said so) when the series is unavailable, and the access
// answers of the portfolio page.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "internal/currency/rate_series.h"
#include "internal/service/performance.h"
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
        return fmt::format("/{}..{}", dayText(yearAgo - 7), dayText(today));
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
    // 5 × 220 × 0.8 (today without a rate takes yesterday's); MSFT has nothing but nulls and
    // counts at its cost, 300 at the purchase date's rate of 0.9.
    EXPECT_EQ(values(r->body), (std::vector<double>{2170, 2110, 2250}));
    // Invested: 1000 plus 5 × 200 and 1 × 300 at 0.9. The year: 2250 - 2170.
    EXPECT_NE(r->body.find(R"(\"invested\":[2170,2170,2170])"), std::string::npos);
    EXPECT_NE(r->body.find("€80.00"), std::string::npos);
    EXPECT_NE(r->body.find("+3.69%"), std::string::npos);  // 2250 / 2170 - 1
    EXPECT_NE(r->body.find("daher zum Einstandswert bewertet: MSFT"), std::string::npos);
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
    EXPECT_EQ(values(r->body), (std::vector<double>{2170, 2215, 2360}));
    EXPECT_NE(r->body.find("Wert und Einsatz *"), std::string::npos);
    EXPECT_NE(r->body.find("* Tageskurse nicht verfügbar für USD"), std::string::npos);
    EXPECT_NE(r->body.find("MSFT"), std::string::npos);  // named as without closes
}

// Series come through the view's batch: at most 8 at a time on the view's own thread, and none
// for codes that are no currency (rows stored before codes were checked).
TEST_F(PerformancePage, SeriesShareTheViewsBatchAndMadeUpCodesAskNone) {
    const char* known[] = {"USD", "CHF", "GBP", "JPY", "SEK", "NOK", "DKK",
                           "PLN", "CZK", "HUF", "CAD", "AUD", "NZD"};
    const auto bought = *platform::midnightUTC(platform::civilFromDays(today - 2));
    for (const char* code : known) addActivity(depot, "AAPL", "BUY", 1, 10, code, bought);
    for (int i = 0; i < 30; ++i)
        addActivity(depot, "AAPL", "BUY", 1, 10,
                    "Q" + std::string(1, char('A' + i % 26)) + std::string(1, char('A' + i / 26)),
                    bought);
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const auto threadsBefore = threads();
    std::mutex m;
    int inFlight = 0, mostInFlight = 0;
    long mostThreads = 0;
    fallbackRates.answerWith(seriesPath(), [&](const testsupport::RecordedRequest&) {
        {
            std::lock_guard lock(m);
            mostInFlight = std::max(mostInFlight, ++inFlight);
            mostThreads = std::max<long>(mostThreads, threads());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard lock(m);
        --inFlight;
        return testsupport::FakeAnswer{200, seriesAnswer()};
    });
    auto r = anna->get(page());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    std::set<std::string> asked;
    for (const auto& request : fallbackRates.requestsTo(seriesPath())) asked.insert(request.query);
    EXPECT_EQ(asked.size(), std::size(known));  // every known code once, no made-up one
    EXPECT_EQ(fallbackRates.requestsTo(seriesPath()).size(), std::size(known));
    EXPECT_LE(mostInFlight, 8);
    // The fake's own workers and the connection's thread; no thread per currency.
    EXPECT_LE(mostThreads - threadsBefore, 3) << "threads before: " << threadsBefore;
}

TEST_F(PerformancePage, AStockWithoutClosesOnTheFirstDaysCarriesItsLastEarlierClose) {
    // BMW.DE trades on the year's first three days; VOD.L's exchange is closed on them, and its
    // chart has a close of 50 the day before the year. 10 × 100 + 2 × 50 on every day of the
    // line, where VOD.L counted 0 until its first close in the year, which gained 100 by that.
    const Day first = service::performance::rangeStart("1J", today);
    auto chartOf = [](const std::vector<std::pair<Day, double>>& closes) {
        nlohmann::json ts = nlohmann::json::array(), close = nlohmann::json::array();
        for (const auto& [day, value] : closes) {
            ts.push_back(day * 86400 + 12 * 3600);
            close.push_back(value);
        }
        return nlohmann::json{{"chart",
                               {{"result",
                                 {{{"meta", {{"currency", "EUR"}, {"gmtoffset", 0}}},
                                   {"timestamp", ts},
                                   {"indicators", {{"quote", {{{"close", close}}}}}}}}},
                                {"error", nullptr}}}}
            .dump();
    };
    quotes.answer("/v8/finance/chart/BMW.DE",
                  {200, chartOf({{first, 100}, {first + 1, 100}, {first + 2, 100}, {today, 100}})});
    quotes.answer("/v8/finance/chart/VOD.L",
                  {200, chartOf({{first - 1, 50}, {first + 3, 50}, {today, 50}})});
    const std::uint64_t other = createPortfolio(*anna, "Ferien", "EUR");
    const auto bought = *platform::midnightUTC(platform::civilFromDays(first - 30));
    addActivity(other, "BMW.DE", "BUY", 10, 100, "EUR", bought);
    addActivity(other, "VOD.L", "BUY", 2, 40, "EUR", bought);  // below the close: not its cost
    auto r = anna->get("/portfolio/performance?id=" + std::to_string(other));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(values(r->body), (std::vector<double>(5, 1100)));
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

// The performance page through the real server with fake quote and rate services: a portfolio
// in two currencies valued day by day at the series' rates, the series asked once per pair and
// kept, today's rate standing in (and said so) when the series is unavailable, and the access
// answers of the portfolio page.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "internal/currency/rate_series.h"
#include "internal/platform/number_format.h"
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
        namespace chr = std::chrono;
        const chr::year_month_day d{chr::sys_days{chr::days{today}}};
        const chr::year_month month = d.year() / d.month() - chr::years{1};
        const chr::day day = std::min(d.day(), (month / chr::last).day());
        const Day yearAgo = chr::sys_days{month / day}.time_since_epoch().count();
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

// A chart in EUR with closes on the given days only.
std::string sparseChart(const std::vector<std::pair<Day, double>>& closes) {
    nlohmann::json ts = nlohmann::json::array(), close = nlohmann::json::array();
    for (const auto& [day, value] : closes) {
        ts.push_back(day * 86400 + 14 * 3600);
        close.push_back(value);
    }
    return nlohmann::json{{"chart",
                           {{"result",
                             {{{"meta", {{"currency", "EUR"}}},
                               {"timestamp", ts},
                               {"indicators", {{"quote", {{{"close", close}}}}}}}}},
                            {"error", nullptr}}}}
        .dump();
}

// The text of the cell that shows a figure of the chosen range.
std::string figureCell(const std::string& body, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(body, m, std::regex("data-range-figure=\"" + key + "\"[^>]*>([^<]*)<")))
        return "(none)";
    return m[1];
}

// The fake services, the server and a signed-in Anna of every portfolio test.
using PerformanceBenchmarkPage = testsupport::PortfolioWorld;

TEST_F(PerformanceBenchmarkPage, TwoFlowsInvestedInTheBenchmarkGiveTheHandComputedFigures) {
    // 1000 go in 146 days ago (10 shares at 100) and 500 73 days ago (10 at 50) into a stock
    // that split 2:1 in between and stands still at 50 split-adjusted: 30 shares of today, 1500
    // on every day. The benchmark goes 100, 125, 150: the same money there bought 10 and then 4
    // units, 14 units at 150 are 2100 today; the split moved no money, so it changes nothing
    // there.
    const Day t = todayDay();
    quotes.answer("/v8/finance/chart/SAP.DE",
                  {200, sparseChart({{t - 146, 50}, {t - 73, 50}, {t, 50}})});
    quotes.answer("/v8/finance/chart/%5EGDAXI",
                  {200, sparseChart({{t - 146, 100}, {t - 73, 125}, {t, 150}})});
    auto created = anna->post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "EUR"}});
    ASSERT_TRUE(created);
    const std::string id = created->get_header_value("Location").substr(11);
    for (auto [daysAgo, price] : {std::pair{146, "100"}, std::pair{73, "50"}}) {
        auto r = anna->post("/portfolio/transaction", {{"portfolio_id", id},
                                                       {"type", "BUY"},
                                                       {"stock", "SAP.DE"},
                                                       {"amount", "10"},
                                                       {"price", price},
                                                       {"date", dayText(t - daysAgo)},
                                                       {"note", ""}});
        ASSERT_TRUE(r && r->status == 303);
    }
    auto split = anna->post("/portfolio/transaction", {{"portfolio_id", id},
                                                       {"type", "SPLIT"},
                                                       {"stock", "SAP.DE"},
                                                       {"ratio", "2:1"},
                                                       {"date", dayText(t - 100)},
                                                       {"note", ""}});
    ASSERT_TRUE(split && split->status == 303) << (split ? split->body : "no answer");

    // Before any choice, the default index, which the fake service does not know: no line, said
    // so.
    auto plain = anna->get("/portfolio/performance?id=" + id);
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->body.find("value=\"^GSPC\""), std::string::npos);
    EXPECT_NE(plain->body.find("data-note=\"benchmark\""), std::string::npos);

    // Chosen on one device, remembered with the portfolio: a second sign-in elsewhere (another
    // cookie) compares with it too.
    auto chosen =
        anna->post("/portfolio/benchmark", {{"portfolio_id", id}, {"benchmark", "^GDAXI"}});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->status, 303);
    EXPECT_EQ(chosen->get_header_value("Location"), "/portfolio/performance?id=" + id);
    testsupport::BrowserSession phone("127.0.0.1", server->port());
    ASSERT_TRUE(phone.signIn("anna"));
    auto r = phone.get("/portfolio/performance?id=" + id);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(figureCell(r->body, "b_twr"), "+50.00%");
    EXPECT_EQ(figureCell(r->body, "b_gain"), "€600.00");
    // -1000 at 0, -500 at 0.2 years, +2100 at 0.4 years: with v = (1 + r)^-0.2,
    // 2100 v^2 - 500 v - 1000 = 0.
    const double v = (500 + std::sqrt(500.0 * 500 + 4 * 2100.0 * 1000)) / 4200;
    EXPECT_EQ(figureCell(r->body, "b_mwr"),
              platform::percentageText((std::pow(v, -5) - 1) * 100) + " p. a.");
    // The portfolio stood still: its line counts today's shares, 1000 and then 1500.
    EXPECT_EQ(figureCell(r->body, "twr"), "0.00%");
    EXPECT_EQ(figureCell(r->body, "gain"), "€0.00");
    EXPECT_NE(r->body.find(R"(\"benchmark\":{\"symbol\":\"^GDAXI\",\"value\":[1000,1750,2100]})"),
              std::string::npos);
}

// A range's figure as the page's data holds it for the script ("twr" of "Max"; only the keys
// that follow "id" in the data's sorted order).
std::string rangeFigure(const std::string& body, const std::string& id, const std::string& key) {
    std::smatch m;
    // The data is a script string: its quotes stand escaped, as \".
    const std::regex pattern(R"(\\"id\\":\\")" + id + R"(\\"[^}]*\\")" + key +
                             R"(\\":\\"([^\\]*)\\")");
    return std::regex_search(body, m, pattern) ? std::string(m[1]) : "(none)";
}

// The fake services, the server and a signed-in Anna of every portfolio test.
using PerformanceLongerRanges = testsupport::PortfolioWorld;

TEST_F(PerformanceLongerRanges, BeyondAYearTheMonthlyHistoryCarriesTheLine) {
    // Bought 700 days ago at 100; the full history has 100 then and 120 400 days ago, the
    // one-year chart 150 ten days ago and today. "Max" and "3J" go from 100 to 150, the year from
    // 120.
    const Day t = todayDay();
    const std::string year = sparseChart({{t - 10, 150}, {t, 150}});
    const std::string history = sparseChart({{t - 700, 100}, {t - 400, 120}, {t - 10, 999}});
    quotes.answerWith("/v8/finance/chart/SAP.DE", [&](const testsupport::RecordedRequest& r) {
        return testsupport::FakeAnswer{
            200, r.query.find("range=max") != std::string::npos ? history : year};
    });
    auto created = anna->post("/portfolio/create", {{"name", "Lang"}, {"base_currency", "EUR"}});
    ASSERT_TRUE(created);
    const std::string id = created->get_header_value("Location").substr(11);
    auto bought = anna->post("/portfolio/transaction", {{"portfolio_id", id},
                                                        {"type", "BUY"},
                                                        {"stock", "SAP.DE"},
                                                        {"amount", "10"},
                                                        {"price", "100"},
                                                        {"date", dayText(t - 700)},
                                                        {"note", ""}});
    ASSERT_TRUE(bought && bought->status == 303);

    auto r = anna->get("/portfolio/performance?id=" + id);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    for (const char* range : {"3J", "5J", "Max"}) {
        SCOPED_TRACE(range);
        EXPECT_EQ(rangeFigure(r->body, range, "twr"), "+50.00%");
    }
    EXPECT_EQ(rangeFigure(r->body, "1J", "twr"), "+25.00%");
    EXPECT_EQ(figureCell(r->body, "twr"), "+25.00%");  // the year is shown first
    // The daily chart's own days win over the history's.
    EXPECT_EQ(r->body.find("9990"), std::string::npos);
    EXPECT_NE(r->body.find("data-note=\"monthly\""), std::string::npos);
    for (const char* button : {"1M", "3M", "6M", "YTD", "1J", "3J", "5J", "Max"})
        EXPECT_NE(r->body.find(std::string("data-range=\"") + button + "\""), std::string::npos)
            << button;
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
    // Bought on the year's first day: a line that began further back would start with the first
    // purchase and reach into the monthly history instead.
    const auto bought = *platform::midnightUTC(platform::civilFromDays(first));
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

TEST_F(PerformancePage, ChoosingABenchmarkRefusesInTheOrderOfItsChecksAndStoresNothingThen) {
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    const std::string mine = std::to_string(depot);
    auto choose = [](testsupport::BrowserSession& who, const std::string& id,
                     const std::string& symbol) {
        return who.post("/portfolio/benchmark", {{"portfolio_id", id}, {"benchmark", symbol}});
    };
    struct Case {
        const char* name;
        std::function<httplib::Result()> request;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"GET", [&] { return anna->get("/portfolio/benchmark?portfolio_id=" + mine); }, 405,
         "Nur POST erlaubt"},
        {"guest", [&] { return choose(*guest, mine, "^GDAXI"); }, 401, "Nicht angemeldet"},
        {"no id", [&] { return choose(*anna, "", "^GDAXI"); }, 400, "Ungültige Portfolio-ID"},
        {"missing", [&] { return choose(*anna, "999", "^GDAXI"); }, 404,
         "Portfolio nicht gefunden"},
        {"another's", [&] { return choose(bert, mine, "^GDAXI"); }, 403,
         "Keine Berechtigung für dieses Portfolio"},
        {"markup", [&] { return choose(*anna, mine, "<script>"); }, 400,
         "Ungültiges Vergleichssymbol"},
        {"empty", [&] { return choose(*anna, mine, ""); }, 400, "Ungültiges Vergleichssymbol"},
        {"too long", [&] { return choose(*anna, mine, std::string(21, 'A')); }, 400,
         "Ungültiges Vergleichssymbol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectError(c.request(), c.status, c.message);
    }
    auto r = anna->get(page());
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("value=\"^GSPC\""), std::string::npos);
}

}  // namespace

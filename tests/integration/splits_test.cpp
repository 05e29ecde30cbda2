// Stock splits through the real server with a fake quote service that reports split histories:
// a forward split, a reverse one, two in a row (one older, one within the last year), and
// splits entered by hand. Every figure is worked out by hand in the comments beside it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "page_figures.h"
#include "portfolio_world.h"

using testsupport::FakeAnswer;

namespace {

using Day = std::int64_t;

constexpr const char* kSplitQuery = "range=max&interval=1mo&events=split";

Day todayDay() {
    const auto d = platform::civil(platform::systemClock().now()).date;
    return platform::daysFromCivil(d.year, d.month, d.day);
}

platform::Time dayTime(Day d) {
    return *platform::midnightUTC(platform::civilFromDays(d));
}

// A split history: each split as (day, numerator, denominator), stamped at 09:30 of an
// exchange four hours behind UTC, as the service dates them.
std::string splitHistory(const std::vector<std::tuple<Day, double, double>>& splits) {
    nlohmann::json events = nlohmann::json::object();
    for (const auto& [day, numerator, denominator] : splits) {
        const std::int64_t at = day * 86400 + 13 * 3600 + 1800;
        events[std::to_string(at)] = {{"date", at},
                                      {"numerator", numerator},
                                      {"denominator", denominator},
                                      {"splitRatio", "x"}};
    }
    return nlohmann::json{{"chart",
                           {{"result",
                             {{{"meta", {{"currency", "EUR"}, {"gmtoffset", -14400}}},
                               {"events", {{"splits", events}}}}}},
                            {"error", nullptr}}}}
        .dump();
}

// Daily closes ending today, stamped at 14:30 exchange time.
std::string dailyChart(Day first, const std::vector<double>& closes) {
    nlohmann::json ts = nlohmann::json::array(), close = nlohmann::json::array();
    for (std::size_t i = 0; i < closes.size(); ++i) {
        ts.push_back((first + Day(i)) * 86400 + 14 * 3600 + 1800 - 3600);
        close.push_back(closes[i]);
    }
    return nlohmann::json{{"chart",
                           {{"result",
                             {{{"meta", {{"currency", "EUR"}, {"gmtoffset", 3600}}},
                               {"timestamp", ts},
                               {"indicators", {{"quote", {{{"close", close}}}}}}}}},
                            {"error", nullptr}}}}
        .dump();
}

class Splits : public testsupport::PortfolioWorld {
  protected:
    void SetUp() override {
        PortfolioWorld::SetUp();
        if (HasFatalFailure()) return;
        depot = createPortfolio(*anna, "Depot", "EUR");
        ASSERT_NE(depot, 0u);
        // FWD split 10:1; REV 1:10; TWO 2:1 years ago and 3:1 a hundred days ago.
        stock("FWD", {{platform::daysFromCivil(2020, 8, 31), 10, 1}}, {100, 100, 100});
        stock("REV", {{platform::daysFromCivil(2024, 3, 4), 1, 10}}, {25, 25, 25});
        stock("TWO", {{platform::daysFromCivil(2020, 6, 1), 2, 1}, {today - 100, 3, 1}},
              {30, 30, 30});
    }

    void stock(const std::string& symbol, std::vector<std::tuple<Day, double, double>> splits,
               std::vector<double> closes) {
        const std::string history = splitHistory(splits);
        const std::string chart = dailyChart(today - Day(closes.size()) + 1, closes);
        quotes.answerWith("/v8/finance/chart/" + symbol,
                          [history, chart](const testsupport::RecordedRequest& r) {
                              return FakeAnswer{200, r.query == kSplitQuery ? history : chart};
                          });
    }

    static std::string bodyOf(const httplib::Result& r) {
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << r->body;
        return r->body;
    }

    std::string portfolioPage() { return bodyOf(anna->get("/portfolio/" + std::to_string(depot))); }

    const Day today = todayDay();
    std::uint64_t depot = 0;
};

TEST_F(Splits, EveryFigureOfThePortfolioPageCountsTodaysShares) {
    addActivity(depot, "FWD", "BUY", 1, 631.60, "EUR", testsupport::day(2020, 8, 3));
    addActivity(depot, "REV", "BUY", 100, 2, "EUR", testsupport::day(2023, 2, 1));
    addActivity(depot, "TWO", "BUY", 3, 120, "EUR", testsupport::day(2019, 5, 2));

    const std::string body = portfolioPage();
    // FWD: 1 at 631.60 is 10 at 63.16, worth 1000, +368.40 (+58.33 %) where it showed 1 share
    // and -84.17 %. REV: 100 at 2 is 10 at 20, worth 250. TWO: 3 at 120 is 18 at 20, worth 540.
    struct Row {
        const char* stock;
        const char* shares;
        const char* average;
        const char* value;
        const char* result;
    };
    for (const Row& r : {Row{"FWD", "10", "€63.16", "€1000.00", "€368.40"},
                         Row{"REV", "10", "€20.00", "€250.00", "€50.00"},
                         Row{"TWO", "18", "€20.00", "€540.00", "€180.00"}}) {
        SCOPED_TRACE(r.stock);
        const auto figures = testsupport::positionFigures(body, r.stock);
        EXPECT_EQ(figures.at("shares"), r.shares);
        EXPECT_EQ(figures.at("average-cost"), r.average);
        EXPECT_EQ(figures.at("current-value"), r.value);
        EXPECT_EQ(figures.at("gain"), r.result);
    }
    // 1000 + 250 + 540 worth; 631.60 + 200 + 360 paid.
    EXPECT_EQ(testsupport::figureText(body, "value"), "€1790.00");
    EXPECT_EQ(testsupport::figureText(body, "invested"), "€1191.60");
    // The list says both counts; the card names the splits counted.
    EXPECT_NE(body.find("1 → 10 nach Split"), std::string::npos);
    EXPECT_NE(body.find("100 → 10 nach Split"), std::string::npos);
    EXPECT_NE(body.find("3 → 18 nach Split"), std::string::npos);
    EXPECT_NE(body.find("<strong>FWD</strong> 10:1 am 31.08.2020"), std::string::npos);
    EXPECT_NE(body.find("<strong>REV</strong> 1:10 am 04.03.2024"), std::string::npos);
    EXPECT_NE(
        body.find("<strong>TWO</strong> 3:1 am " + platform::germanDate(dayTime(today - 100))),
        std::string::npos);

    // The history page says the same, and the histories were asked once for both pages.
    const std::string history =
        bodyOf(anna->get("/portfolio/transactions?id=" + std::to_string(depot)));
    EXPECT_NE(history.find("1 → 10 nach Split"), std::string::npos);
    EXPECT_NE(history.find("<strong>FWD</strong> 10:1 am 31.08.2020"), std::string::npos);
    EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/FWD", kSplitQuery).size(), 1u);

    // The stock page lists the security's split history.
    const std::string stockPage = bodyOf(anna->get("/details?stock=TWO"));
    EXPECT_NE(stockPage.find("<strong>TWO</strong> 2:1 am 01.06.2020"), std::string::npos);
    EXPECT_NE(
        stockPage.find("<strong>TWO</strong> 3:1 am " + platform::germanDate(dayTime(today - 100))),
        std::string::npos);
}

TEST_F(Splits, AHistoryPageCountsTheSplitsOfRowsOnOtherPages) {
    // Newest first: the split entered by hand and 49 purchases of another stock fill page 1; the
    // purchase the split changed is on page 2, and so is FWD's, whose reported split only a row
    // of page 2 shows.
    addActivity(depot, "OLD", "BUY", 4, 10, "EUR", testsupport::day(2020, 8, 3));
    addActivity(depot, "FWD", "BUY", 1, 631.60, "EUR", testsupport::day(2020, 8, 4));
    for (int i = 0; i < 49; ++i)
        addActivity(depot, "NEW", "BUY", 1, 10, "EUR", testsupport::day(2022, 1, 1 + i % 28));
    addActivity(depot, "OLD", "SPLIT", 1, 2, "EUR", testsupport::day(2023, 1, 4));
    const std::string url = "/portfolio/transactions?id=" + std::to_string(depot);
    const std::string first = bodyOf(anna->get(url));
    EXPECT_EQ(first.find("nach Split"), std::string::npos) << "no row of page 1 is a split trade";
    EXPECT_NE(first.find("<strong>OLD</strong> 1:2 am 04.01.2023"), std::string::npos);
    const std::string second = bodyOf(anna->get(url + "&page=2"));
    EXPECT_NE(second.find("4 → 2 nach Split"), std::string::npos) << second;
    EXPECT_NE(second.find("1 → 10 nach Split"), std::string::npos);
    EXPECT_NE(second.find("<strong>OLD</strong> 1:2 am 04.01.2023"), std::string::npos);
    EXPECT_NE(second.find("<strong>FWD</strong> 10:1 am 31.08.2020"), std::string::npos);
}

TEST_F(Splits, TheValueLineCountsTodaysSharesOnEveryDay) {
    // 3 bought before both splits are 18 today; the closes (split-adjusted) are 30: 540 a day,
    // where 3 × 30 = 90 was shown.
    addActivity(depot, "TWO", "BUY", 3, 120, "EUR", testsupport::day(2019, 5, 2));
    const std::string body =
        bodyOf(anna->get("/portfolio/performance?id=" + std::to_string(depot)));
    EXPECT_NE(body.find(R"(\"value\":[540,540,540])"), std::string::npos) << body;
    EXPECT_NE(body.find(R"(\"invested\":[360,360,360])"), std::string::npos);
}

TEST_F(Splits, ASplitEnteredByHandReplacesTheServicesOfItsDayAndAddsToTheOthers) {
    addActivity(depot, "FWD", "BUY", 1, 631.60, "EUR", testsupport::day(2020, 8, 3));
    auto split = [&](const std::string& ratio, const std::string& date) {
        return anna->post("/portfolio/transaction",
                          httplib::Params{{"portfolio_id", std::to_string(depot)},
                                          {"type", "SPLIT"},
                                          {"stock", "FWD"},
                                          {"ratio", ratio},
                                          {"amount", ""},
                                          {"price", ""},
                                          {"date", date}});
    };
    // The same split as the service's: still 10 shares, not 100.
    expectRedirectTo(split("10:1", "2020-08-31"), depot);
    std::string body = portfolioPage();
    EXPECT_EQ(testsupport::positionFigures(body, "FWD").at("shares"), "10");
    EXPECT_NE(body.find("10:1 am 31.08.2020 <span class=\"text-muted\">(manuell)</span>"),
              std::string::npos);
    // A split the service does not know, 3:2 later on: 15 shares at 42.11, worth 1500.
    expectRedirectTo(split(" 3 : 2 ", "2021-01-04"), depot);
    body = portfolioPage();
    const auto figures = testsupport::positionFigures(body, "FWD");
    EXPECT_EQ(figures.at("shares"), "15");
    EXPECT_EQ(figures.at("average-cost"), "€42.11");  // 631.60 / 15
    EXPECT_EQ(figures.at("current-value"), "€1500.00");
    // Listed with its ratio; stored as numerator and denominator in the base currency, with no
    // currency asked for.
    EXPECT_NE(body.find("Aktiensplit</span>"), std::string::npos);
    EXPECT_NE(body.find(">3:2</td>"), std::string::npos);
    auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].Amount, 3);
    EXPECT_EQ(stored[2].Price, 2);
    EXPECT_EQ(stored[2].Currency, "EUR");

    for (const char* bad : {"10", "0:1", "1:-2", "zehn:eins"}) {
        SCOPED_TRACE(bad);
        expectError(split(bad, "2021-01-04"), 400,
                    "Ungültiges Split-Verhältnis: bitte als neue:alte Anteile angeben, z.B. 10:1");
    }
    EXPECT_EQ(activitiesOf(depot).size(), 3u);
}

TEST_F(Splits, WithoutTheHistoryOnlyTheSplitsEnteredByHandCount) {
    quotes.answerWith("/v8/finance/chart/FWD", [this](const testsupport::RecordedRequest& r) {
        return r.query == kSplitQuery ? FakeAnswer{500, "down"}
                                      : FakeAnswer{200, dailyChart(today, {100})};
    });
    addActivity(depot, "FWD", "BUY", 1, 631.60, "EUR", testsupport::day(2020, 8, 3));
    addActivity(depot, "FWD", "SPLIT", 4, 1, "EUR", testsupport::day(2020, 8, 31));
    const std::string body = portfolioPage();
    EXPECT_EQ(testsupport::positionFigures(body, "FWD").at("shares"), "4");
    // A failed history is not kept: the next view asks again.
    portfolioPage();
    EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/FWD", kSplitQuery).size(), 2u);
}

}  // namespace

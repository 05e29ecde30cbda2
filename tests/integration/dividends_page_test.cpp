// The dividend pages through the real server with a fake quote service whose one-year chart
// carries a quarterly payer's dividends: the estimate of the next twelve months and the yields
// of the position, the months received, the page over all portfolios in euros, and who may see
// which page.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "page_figures.h"
#include "portfolio_world.h"

namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A USD chart closing at 100 whose events hold dividends of 0.25 paid `daysAgo` days ago each.
std::string quarterlyPayer(const std::vector<int>& daysAgo) {
    nlohmann::json dividends = nlohmann::json::object();
    for (int d : daysAgo) {
        const std::int64_t at = (nowSeconds() / kDay - d) * kDay + 14 * 3600;
        dividends[std::to_string(at)] = {{"amount", 0.25}, {"date", at}};
    }
    nlohmann::json result = {
        {"meta", {{"symbol", "KO"}, {"currency", "USD"}, {"regularMarketPrice", 100.0}}},
        {"timestamp", {nowSeconds() - kDay}},
        {"indicators", {{"quote", {{{"close", {100.0}}}}}}},
        {"events", {{"dividends", dividends}}}};
    return nlohmann::json{{"chart", {{"result", {result}}, {"error", nullptr}}}}.dump();
}

platform::Time daysAgo(int n) {
    const auto d = platform::civilFromDays(nowSeconds() / kDay - n);
    return testsupport::day(d.year, d.month, d.day);
}

class DividendsPage : public testsupport::PortfolioWorld {
  protected:
    void SetUp() override {
        PortfolioWorld::SetUp();
        if (HasFatalFailure()) return;
        // Four payments of the last twelve months, and one from before them.
        quotes.answer("/v8/finance/chart/KO", {200, quarterlyPayer({20, 111, 202, 293, 400})});
        depot = createPortfolio(*anna, "Dollar", "USD");
        addActivity(depot, "KO", "BUY", 40, 50, "USD", daysAgo(500));
        addActivity(depot, "KO", "DIVIDEND", 10, 1, "USD", daysAgo(19));
        addActivity(depot, "KO", "TAX", 1.5, 1, "USD", daysAgo(19));
    }

    std::string page(const std::string& path) {
        auto r = anna->get(path);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << r->body;
        return r->body;
    }

    std::uint64_t depot = 0;
};

TEST_F(DividendsPage, AQuarterlyPayerIsExpectedToPayItsLastFourDividendsOnTheSharesHeld) {
    const std::string html = page("/portfolio/dividends?id=" + std::to_string(depot));
    EXPECT_NE(html.find("<title>Dividenden: Dollar</title>"), std::string::npos);
    // 4 payments of 0.25 on 40 shares; what came in: 10 less the tax of 1.5.
    EXPECT_EQ(testsupport::figureText(html, "expected"), "$40.00");
    EXPECT_EQ(testsupport::figureText(html, "received"), "$8.50");
    // Yields: 1.00 a share over the last year on an average cost of 50 and a price of 100.
    EXPECT_NE(html.find("<td>$1.00 <span class=\"text-muted small\">(4 Zahlungen)</span></td>"
                        "<td>$40.00</td><td>2.00 %</td><td>1.00 %</td>"),
              std::string::npos);
    // The chart's data: 24 months received and 12 expected, the estimate in its own series.
    const auto at =
        html.find("id=\"dividend-data\">") + std::string("id=\"dividend-data\">").size();
    const auto data = nlohmann::json::parse(html.substr(at, html.find("</script>", at) - at));
    ASSERT_EQ(data["months"].size(), 36u);
    double received = 0, expected = 0;
    for (std::size_t i = 0; i < 36; ++i) {
        if (!data["received"][i].is_null()) received += data["received"][i].get<double>();
        if (!data["expected"][i].is_null()) expected += data["expected"][i].get<double>();
        EXPECT_TRUE(data["received"][i].is_null() == (i >= 24)) << i;
    }
    EXPECT_DOUBLE_EQ(received, 8.5);
    EXPECT_DOUBLE_EQ(expected, 40);
}

TEST_F(DividendsPage, AllPortfoliosAddUpInEuros) {
    rates.answer("/v4/latest/USD", {200, testsupport::ratesAnswer("EUR", 0.5)});
    const auto euro = createPortfolio(*anna, "Euro", "EUR");
    addActivity(euro, "KO", "BUY", 10, 40, "EUR", daysAgo(500));
    const std::string html = page("/dividends");
    // Dollar: 40 USD at 0.5; Euro: 10 shares paying 1.00 USD a year, at 0.5 too.
    EXPECT_EQ(testsupport::figureText(html, "expected"), "€25.00");
    EXPECT_NE(html.find("<td>Dollar</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Euro</td>"), std::string::npos);
}

TEST_F(DividendsPage, OnlyTheOwnerSeesAPortfoliosDividends) {
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    const std::string path = "/portfolio/dividends?id=" + std::to_string(depot);
    const testsupport::RefusalCase cases[] = {
        {"POST", [&] { return anna->post(path, {}); }, 405, "Nur GET erlaubt"},
        {"guest", [&] { return guest->get(path); }, 401, "Nicht angemeldet"},
        {"bad id", [&] { return anna->get("/portfolio/dividends?id=eins"); }, 400,
         "Ungültige Portfolio-ID"},
        {"missing", [&] { return anna->get("/portfolio/dividends?id=999"); }, 404,
         "Portfolio nicht gefunden"},
        {"another user's", [&] { return bert.get(path); }, 403,
         "Keine Berechtigung für dieses Portfolio"},
        {"all: POST", [&] { return anna->post("/dividends", {}); }, 405, "Nur GET erlaubt"},
        {"all: guest", [&] { return guest->get("/dividends"); }, 401, "Nicht angemeldet"},
    };
    testsupport::expectRefusals(cases);
}

}  // namespace

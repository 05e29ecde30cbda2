// The portfolio detail page through the real server with fake quote and rate services: the
// answers in the order of the handler's checks, the DEBUG lines, the figures of a purchase in a
// foreign currency at its own date's rate with the fallbacks of the converted cells, one rate
// request per (from, to, date) per view, the badges, the ten most recent transactions, the
// encoded stock links and the escaped row data.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "page_figures.h"
#include "portfolio_world.h"

using testsupport::elementWith;
using testsupport::FakeAnswer;
using testsupport::figureClasses;
using testsupport::figureText;
using testsupport::pageBody;
using testsupport::positionFigures;
using testsupport::StdoutCapture;

namespace {

constexpr const char* kHistoricalUSD = "/v4/historical/USD/2025-07-01";
constexpr const char* kLatestUSD = "/v4/latest/USD";

class PortfolioPage : public testsupport::PortfolioWorld {
  protected:
    void SetUp() override {
        PortfolioWorld::SetUp();
        if (HasFatalFailure()) return;
        depot = createPortfolio(*anna, "Depot", "EUR");
        ASSERT_NE(depot, 0u);
    }

    std::string page() const { return "/portfolio/" + std::to_string(depot); }

    // The ids carried by the rows' edit buttons, in page order.
    static std::vector<std::string> listedIds(const std::string& body) {
        std::vector<std::string> ids;
        std::regex edit(R"re(data-bs-target="#editTransactionModal" data-activity-id="(\d+)")re");
        for (std::sregex_iterator it(body.begin(), body.end(), edit), end; it != end; ++it)
            ids.push_back((*it)[1]);
        return ids;
    }

    static std::size_t count(const std::string& haystack, const std::string& needle) {
        return testsupport::occurrences(haystack, needle);
    }

    // A purchase of 10 AAPL at 100 USD on 1 July 2025, quoted today at 120 USD.
    void buyApple() {
        quotes.answer("/v8/finance/chart/AAPL",
                      {200, testsupport::chartAnswer("USD", {100, 120, -1})});
        apple = addActivity(depot, "AAPL", "BUY", 10, 100, "USD", testsupport::day(2025, 7, 1));
    }

    std::uint64_t depot = 0;
    model::Activity apple;
};

TEST_F(PortfolioPage, AnswersInTheOrderOfItsChecks) {
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    const std::uint64_t bertsDepot = createPortfolio(bert, "Bert", "USD");

    const struct {
        std::string path;
        testsupport::BrowserSession* who;
        int status;
        std::string message;
    } cases[] = {
        {"/portfolio/x", guest.get(), 400, "Ungültige Portfolio-ID"},
        {"/portfolio/1", guest.get(), 401, "Benutzer nicht gefunden"},
        {"/portfolio/", anna.get(), 400, "Ungültige Portfolio-ID"},
        {"/portfolio/12/", anna.get(), 400, "Ungültige Portfolio-ID"},
        {"/portfolio/12/edit", anna.get(), 400, "Ungültige Portfolio-ID"},
        {"/portfolio/-1", anna.get(), 400, "Ungültige Portfolio-ID"},
        {"/portfolio/+1", anna.get(), 400, "Ungültige Portfolio-ID"},
        {"/portfolio/4294967296", anna.get(), 400, "Ungültige Portfolio-ID"},
        {"/portfolio/transaction/", anna.get(), 400, "Ungültige Portfolio-ID"},
        {"/portfolio/0", anna.get(), 403, "Portfolio nicht gefunden oder keine Berechtigung"},
        {"/portfolio/4294967295", anna.get(), 403,
         "Portfolio nicht gefunden oder keine Berechtigung"},
        {"/portfolio/" + std::to_string(bertsDepot), anna.get(), 403,
         "Portfolio nicht gefunden oder keine Berechtigung"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        expectError(c.who->get(c.path), c.status, c.message);
    }
    // Leading zeros are digits too; any method renders the page.
    pageBody(anna->get("/portfolio/000" + std::to_string(depot)));
    pageBody(anna->post(page(), {}));

    // A cookie that no longer verifies is logged and read as a guest's.
    auto c = server->client();
    StdoutCapture out;
    expectError(c->Get(page(), {{"Cookie", "tavro_session=forged"}}), 401,
                "Benutzer nicht gefunden");
    EXPECT_EQ(out.text().rfind("Session error in PortfolioDetailHandler: ", 0), 0u);
}

// A failing storage says nothing about the visitor: it is answered 500, neither as a guest's
// request (401) nor as someone else's portfolio (403), on the page and on its sibling routes.
TEST_F(PortfolioPage, StorageFailureIsNotTakenForAGuestOrAStranger) {
    struct Case {
        std::string table;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"portfolios", "Fehler beim Laden des Portfolios"},
        {"users", "Fehler beim Laden des Benutzers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_TRUE(server->db().exec("ALTER TABLE " + c.table + " RENAME TO gone"));
        expectError(anna->get(page()), 500, c.message);
        expectError(anna->get("/api/portfolio-summary?id=" + std::to_string(depot)), 500,
                    c.message);
        ASSERT_TRUE(server->db().exec("ALTER TABLE gone RENAME TO " + c.table));
    }
    pageBody(anna->get(page()));
}

TEST_F(PortfolioPage, EmptyPortfolioShowsZerosAndItsCreationDate) {
    StdoutCapture out;
    std::string body = pageBody(anna->get(page()));
    EXPECT_EQ(out.text(), "DEBUG: Starting position calculation for portfolio " +
                              std::to_string(depot) +
                              " with 0 activities\n"
                              "DEBUG: Position calculation completed. Found 0 positions\n"
                              "DEBUG: Position summary - Total Value: 0.00, Total Cost: 0.00\n");

    auto created = server->db().firstPortfolio(db::Where{"id = ?", {depot}});
    ASSERT_TRUE(created);
    EXPECT_NE(body.find("<title>Depot</title>"), std::string::npos);
    EXPECT_NE(body.find(R"(<h2 class="page-title">Depot (EUR)</h2>)"), std::string::npos);
    EXPECT_NE(body.find("Erstellt am " + platform::germanDate(created->CreatedAt)),
              std::string::npos);
    EXPECT_NE(body.find("Keine Positionen vorhanden. Fügen Sie Ihre erste Transaktion hinzu."),
              std::string::npos);
    EXPECT_NE(body.find("Keine Transaktionen vorhanden"), std::string::npos);
    EXPECT_EQ(figureText(body, "transactions"), "0");
    EXPECT_EQ(figureText(body, "value"), "€0.00");
    // Without a cost basis there are no percentages, and zero is muted.
    for (const char* name : {"unrealized", "total-return"}) {
        EXPECT_EQ(figureText(body, name), "€0.00") << name;
        EXPECT_EQ(figureClasses(body, name), "text-muted h3 mb-0") << name;
    }
    EXPECT_EQ(body.find("ms-1"), std::string::npos);

    // A description replaces the creation date.
    const std::uint64_t described = createPortfolio(*anna, "Rente", "USD", "Für <später>");
    body = pageBody(anna->get("/portfolio/" + std::to_string(described)));
    EXPECT_NE(body.find(R"(<div class="page-subtitle">Für &lt;später&gt;</div>)"),
              std::string::npos);
    EXPECT_EQ(body.find("Erstellt am"), std::string::npos);
}

TEST_F(PortfolioPage, ForeignPurchaseIsConvertedAtTheRateOfItsDate) {
    buyApple();
    rates.answer(kHistoricalUSD, {200, testsupport::ratesAnswer("EUR", 0.9)});
    rates.answer(kLatestUSD, {200, testsupport::ratesAnswer("EUR", 0.8)});

    StdoutCapture out;
    std::string body = pageBody(anna->get(page()));
    EXPECT_EQ(out.text(),
              "DEBUG: Starting position calculation for portfolio " + std::to_string(depot) +
                  " with 1 activities\n"
                  "DEBUG: Position calculation completed. Found 1 positions\n"
                  "DEBUG: Position 1: AAPL - Shares: 10.0000, Open: true\n"
                  "DEBUG: Position summary - Total Value: 960.00, Total Cost: 900.00\n");

    // Cost at the purchase date's 0.9, value at today's 0.8 of the latest close of 120.
    EXPECT_EQ(positionFigures(body, "AAPL"), (std::map<std::string, std::string>{
                                                 {"shares", "10"},
                                                 {"average-cost", "€90.00"},
                                                 {"price", "€96.00"},
                                                 {"current-value", "€960.00"},
                                                 {"gain", "€60.00"},
                                                 {"gain-pct", "+6.67%"},
                                             }));
    const std::string_view row = elementWith(body, R"(data-position="AAPL")");
    EXPECT_EQ(figureClasses(row, "gain"), "text-green");
    EXPECT_EQ(figureClasses(row, "gain-pct"), "text-green small");
    EXPECT_NE(
        body.find(
            R"(<td>01.07.2025</td><td><span class="badge bg-green text-dark">Kauf</span></td>)"
            R"(<td><a class="text-reset text-decoration-none" href="/details?stock=AAPL">AAPL</a></td>)"
            R"(<td>10.000</td><td>100.00 USD</td><td>90.00 EUR</td><td>1000.00 USD</td>)"
            R"(<td>900.00 EUR</td>)"),
        std::string::npos);
    EXPECT_NE(body.find("<th>Preis (EUR)</th>"), std::string::npos);
    EXPECT_NE(body.find("<th>Gesamt (EUR)</th>"), std::string::npos);
    EXPECT_EQ(figureText(body, "value"), "€960.00");
    EXPECT_EQ(figureText(body, "invested"), "€900.00");
    for (const char* name : {"unrealized", "total-return"}) {
        EXPECT_EQ(figureText(body, name), "€60.00 (+6.67%)") << name;
        EXPECT_EQ(figureClasses(body, name), "text-success h3 mb-0") << name;
    }
    EXPECT_EQ(figureText(body, "dividends"), "€0.00");
    EXPECT_NE(body.find("vom Transaktionsdatum in EUR umgerechnet."), std::string::npos);

    // Four conversions of the activity, the current price and two cells: one request each.
    EXPECT_EQ(rates.requestsTo(kHistoricalUSD).size(), 1u);
    EXPECT_EQ(rates.requestsTo(kLatestUSD).size(), 1u);
    EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/AAPL", testsupport::kYearChartQuery).size(), 1u);
}

TEST_F(PortfolioPage, TodaysRateStandsInWithAMark) {
    buyApple();
    // The date's answer lacks the currency: no fallback service, today's rate stands in.
    rates.answer(kHistoricalUSD, {200, testsupport::ratesAnswer("CHF", 0.9)});
    rates.answer(kLatestUSD, {200, testsupport::ratesAnswer("EUR", 0.8)});

    StdoutCapture out;
    std::string body = pageBody(anna->get(page()));
    EXPECT_EQ(out.text(),
              "DEBUG: Starting position calculation for portfolio " + std::to_string(depot) +
                  " with 1 activities\n"
                  "Warning: Could not convert currency for AAPL: currency EUR not found in "
                  "response\n"
                  "Warning: Could not convert price for AAPL: currency EUR not found in response\n"
                  "DEBUG: Position calculation completed. Found 1 positions\n"
                  "DEBUG: Position 1: AAPL - Shares: 10.0000, Open: true\n"
                  "DEBUG: Position summary - Total Value: 960.00, Total Cost: 1000.00\n");
    EXPECT_NE(body.find("<td>100.00 USD</td><td>80.00 EUR*</td><td>1000.00 USD</td>"
                        "<td>800.00 EUR*</td>"),
              std::string::npos);
    const auto position = positionFigures(body, "AAPL");
    EXPECT_EQ(position.at("gain"), "€-40.00");
    EXPECT_EQ(position.at("gain-pct"), "-4.00%");
    EXPECT_EQ(figureClasses(elementWith(body, R"(data-position="AAPL")"), "gain"), "text-red");
    EXPECT_EQ(rates.requestsTo(kHistoricalUSD).size(), 1u);
    EXPECT_EQ(rates.requestsTo(kLatestUSD).size(), 1u);
    EXPECT_TRUE(fallbackRates.requests().empty());
}

TEST_F(PortfolioPage, NoRateAtAllShowsConvErrorAndIsAskedOncePerView) {
    buyApple();
    rates.answer(kHistoricalUSD, {200, "{"});
    rates.answer(kLatestUSD, {500, "down"});

    for (int view = 1; view <= 2; ++view) {
        SCOPED_TRACE(view);
        StdoutCapture out;
        std::string body = pageBody(anna->get(page()));
        std::string lines = out.text();
        EXPECT_NE(body.find("<td>100.00 USD</td><td>Conv. Error</td><td>1000.00 USD</td>"
                            "<td>Conv. Error</td>"),
                  std::string::npos);
        EXPECT_NE(lines.find("Warning: Could not convert price from USD to EUR: API returned "
                             "status 500\n"),
                  std::string::npos);
        // Unconverted cost, unconverted current price: 10 × 100 against 10 × 120.
        EXPECT_NE(lines.find("Total Value: 1200.00, Total Cost: 1000.00"), std::string::npos);
        // Failures are not kept by the process-wide cache, but within one view they are.
        EXPECT_EQ(rates.requestsTo(kHistoricalUSD).size(), static_cast<std::size_t>(view));
        EXPECT_EQ(rates.requestsTo(kLatestUSD).size(), static_cast<std::size_t>(view));
    }
}

TEST_F(PortfolioPage, TodaysRateIsOneLookupWhetherAnActivityOfTodayOrTheListAsksIt) {
    // A purchase dated today whose rate fails: the calculation asks the rate of today's date,
    // the converted cells ask it and then today's rate as the stand-in, the current price asks
    // today's rate. All of it is one (USD, EUR, today) and so one request.
    const auto today = platform::civil(platform::systemClock().now()).date;
    quotes.answer("/v8/finance/chart/AAPL", {200, testsupport::chartAnswer("USD", {120})});
    addActivity(depot, "AAPL", "BUY", 10, 100, "USD", *platform::midnightUTC(today));
    rates.answer(kLatestUSD, {503, "down"});

    StdoutCapture out;
    std::string body = pageBody(anna->get(page()));
    std::string lines = out.text();
    EXPECT_EQ(rates.requestsTo(kLatestUSD).size(), 1u);
    EXPECT_EQ(rates.requests().size(), 1u);
    EXPECT_TRUE(fallbackRates.requests().empty());
    EXPECT_NE(body.find("<td>100.00 USD</td><td>Conv. Error</td><td>1000.00 USD</td>"
                        "<td>Conv. Error</td>"),
              std::string::npos);
    EXPECT_NE(lines.find("Warning: Could not convert price for AAPL: API returned status 503\n"),
              std::string::npos)
        << lines;
}

TEST_F(PortfolioPage, LogLinesComeInTheOrderOfTheSequentialCalculation) {
    // Three stocks whose charts and rates arrive in whatever order the services answer (the
    // first stock's chart and first rate come last); the lines follow the stocks by name and
    // each stock's activities by date.
    quotes.answer("/v8/finance/chart/AAA", FakeAnswer(200, testsupport::chartAnswer("CHF", {7}))
                                               .withDelay(std::chrono::milliseconds(150)));
    quotes.answer("/v8/finance/chart/BBB", {404, "nope"});
    quotes.answer("/v8/finance/chart/CCC", {200, testsupport::chartAnswer("EUR", {5})});
    addActivity(depot, "CCC", "BUY", 1, 10, "USD", testsupport::day(2025, 7, 2));
    addActivity(depot, "AAA", "BUY", 1, 10, "USD", testsupport::day(2025, 7, 3));
    addActivity(depot, "AAA", "BUY", 1, 10, "USD", testsupport::day(2025, 7, 1));
    addActivity(depot, "BBB", "BUY", 2, 10, "EUR", testsupport::day(2025, 7, 1));
    rates.answer(kHistoricalUSD, FakeAnswer(500, "down").withDelay(std::chrono::milliseconds(100)));
    rates.answer("/v4/historical/USD/2025-07-02", {200, testsupport::ratesAnswer("EUR", 0.5)});
    rates.answer("/v4/historical/USD/2025-07-03", {404, "none"});
    fallbackRates.answerUnscripted({404, "none"});
    rates.answer(kLatestUSD, {500, "down"});
    rates.answer("/v4/latest/CHF", {500, "down"});

    StdoutCapture out;
    pageBody(anna->get(page()));
    const std::string id = std::to_string(depot);
    EXPECT_EQ(out.text(),
              "DEBUG: Starting position calculation for portfolio " + id +
                  " with 4 activities\n"
                  "Warning: Could not convert currency for AAA: fallback API returned status 500\n"
                  "Warning: Could not convert price for AAA: fallback API returned status 500\n"
                  "Warning: Could not convert currency for AAA: fallback API returned status 500\n"
                  "Warning: Could not convert price for AAA: fallback API returned status 500\n"
                  "Warning: Could not convert price from CHF to EUR: API returned status 500\n"
                  "Warning: Could not get current price for BBB: failed to fetch stock data: "
                  "Fehler: HTTP Status 404 Not Found\n"
                  "DEBUG: Position calculation completed. Found 3 positions\n"
                  "DEBUG: Position 1: BBB - Shares: 2.0000, Open: true\n"
                  "DEBUG: Position 2: AAA - Shares: 2.0000, Open: true\n"
                  "DEBUG: Position 3: CCC - Shares: 1.0000, Open: true\n"
                  "DEBUG: Position summary - Total Value: 39.00, Total Cost: 45.00\n");
    // Each (currency, date) once with its fallbacks (the two refused dates each end at the
    // latest rate), today's USD rate for the list's stand-in and today's CHF rate once each.
    EXPECT_EQ(rates.requestsTo(kHistoricalUSD).size(), 1u);
    EXPECT_EQ(rates.requestsTo("/v4/historical/USD/2025-07-02").size(), 1u);
    EXPECT_EQ(rates.requestsTo("/v4/historical/USD/2025-07-03").size(), 1u);
    EXPECT_EQ(fallbackRates.requests().size(), 2u);
    EXPECT_EQ(rates.requestsTo(kLatestUSD).size(), 3u);
    EXPECT_EQ(rates.requestsTo("/v4/latest/CHF").size(), 1u);
}

// A chart answer nested far beyond the reader's limit costs the position its current price
// only; the shares are valued at their average cost.
TEST_F(PortfolioPage, DeeplyNestedChartAnswerValuesTheSharesAtTheirCost) {
    buyApple();
    quotes.answer("/v8/finance/chart/AAPL", {200, testsupport::chartAnswerWithNestedError(300000)});
    rates.answer(kHistoricalUSD, {200, testsupport::ratesAnswer("EUR", 0.5)});
    rates.answer(kLatestUSD, {200, testsupport::ratesAnswer("EUR", 0.5)});
    StdoutCapture out;
    std::string body = pageBody(anna->get(page()));
    std::string lines = out.text();
    EXPECT_NE(
        lines.find(
            "Warning: Could not get current price for AAPL: failed to parse stock "
            "data: json: The JSON document was too deep (too many nested objects and arrays)\n"),
        std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Total Value: 500.00, Total Cost: 500.00"), std::string::npos) << lines;
    EXPECT_NE(body.find("AAPL"), std::string::npos);
}

TEST_F(PortfolioPage, StocksWithoutACurrentPriceAreNamedAndMarked) {
    // The quote service answers neither: both are valued at cost, which the page says instead
    // of showing a result of 0.00 as if their prices had not moved.
    quotes.answerUnscripted({500, "down", "text/plain"});
    addActivity(depot, "SAP", "BUY", 2, 100, "EUR", testsupport::day(2025, 7, 1));
    addActivity(depot, "BMW", "BUY", 1, 80, "EUR", testsupport::day(2025, 7, 1));
    addActivity(depot, "OLD", "BUY", 1, 80, "EUR", testsupport::day(2025, 7, 1));
    addActivity(depot, "OLD", "SELL", 1, 90, "EUR", testsupport::day(2025, 7, 2));  // closed
    const std::string body = pageBody(anna->get(page()));
    EXPECT_NE(body.find("Kein aktueller Kurs für: BMW, SAP – bewertet zum Einstandswert"),
              std::string::npos);
    EXPECT_EQ(testsupport::occurrences(body, "data-without-price"), 2u);
    // The overview and the dashboard card say it too.
    const std::string overview = pageBody(anna->get("/portfolio"));
    EXPECT_NE(overview.find("Kein aktueller Kurs für: BMW, SAP – bewertet zum Einstandswert"),
              std::string::npos);
    auto answer = anna->get("/api/portfolio-summary?id=" + std::to_string(depot));
    ASSERT_TRUE(answer);
    const std::string card = answer->body;
    EXPECT_NE(card.find(R"("label":"Hinweis")"), std::string::npos) << card;
    EXPECT_NE(card.find("BMW, SAP"), std::string::npos) << card;
}

TEST_F(PortfolioPage, ListsTheTenMostRecentNewestFirstWithBadges) {
    // Recorded out of date order; two pairs share a date.
    const struct {
        std::string type;
        int month, dayOfMonth;
    } recorded[] = {
        {"BUY", 7, 10}, {"SELL", 7, 1},     {"DIVIDEND", 7, 5}, {"FEE", 7, 3},
        {"buy", 7, 10}, {"TAX", 6, 1},      {"BUY", 7, 12},     {"BUY", 5, 1},
        {"BUY", 7, 8},  {"DIVIDEND", 7, 7}, {"SELL", 7, 11},    {"BUY", 7, 2},
    };
    std::vector<model::Activity> added;
    for (const auto& r : recorded)
        added.push_back(addActivity(depot, "SAP", r.type, 1, 10, "EUR",
                                    testsupport::day(2025, r.month, r.dayOfMonth)));
    auto id = [&](std::size_t i) { return std::to_string(added[i].ID); };

    std::string body = pageBody(anna->get(page()));
    // 12 Jul, 11 Jul, 10 Jul (later entry first), 8 Jul, 7 Jul, 5 Jul, 3 Jul, 2 Jul, 1 Jul;
    // 1 Jun and 1 May are left out.
    const std::vector<std::string> expected = {id(6), id(10), id(4), id(0),  id(8),
                                               id(9), id(2),  id(3), id(11), id(1)};
    EXPECT_EQ(listedIds(body), expected);
    EXPECT_EQ(figureText(body, "transactions"), "12");

    // 12, 10, 8 and 2 July; the lower-case "buy" of 10 July is no purchase badge.
    EXPECT_EQ(count(body, R"(<span class="badge bg-green text-dark">Kauf</span>)"), 4u);
    EXPECT_EQ(count(body, R"(<span class="badge bg-red text-white">Verkauf</span>)"), 2u);
    EXPECT_EQ(count(body, R"(<span class="badge bg-blue text-blue-fg">Dividende</span>)"), 2u);
    EXPECT_EQ(count(body, R"(<span class="badge bg-secondary text-secondary-fg">FEE</span>)"), 1u);
    EXPECT_EQ(count(body, R"(<span class="badge bg-secondary text-secondary-fg">buy</span>)"), 1u);
    EXPECT_EQ(count(body, R"(<span class="badge bg-secondary text-secondary-fg">TAX</span>)"), 0u);
    // Activities in the base currency show a muted dash and ask for no rate.
    EXPECT_EQ(count(body, R"(<td><span class="text-muted">-</span></td>)"), 20u);
    EXPECT_TRUE(rates.requests().empty());
}

TEST_F(PortfolioPage, StockLinksAreEncodedAndRowDataIsEscaped) {
    const std::string symbol = "A&B C+D#<i>";
    auto a = addActivity(depot, symbol, "BUY", 0.5, 12.3456, "EUR", testsupport::day(2025, 7, 5),
                         R"(Say "hi" <b>)");
    std::string body = pageBody(anna->get(page()));

    const std::string encoded = R"(href="/details?stock=A%26B%20C%2BD%23%3Ci%3E")";
    EXPECT_EQ(count(body, encoded), 2u) << "positions Details link and the symbol in the list";
    EXPECT_EQ(body.find("<i>"), std::string::npos);
    EXPECT_NE(body.find(R"(<div class="fw-bold">A&amp;B C+D#&lt;i&gt;</div>)"), std::string::npos);

    const std::string id = std::to_string(a.ID);
    EXPECT_NE(body.find(R"(data-bs-target="#editTransactionModal" data-activity-id=")" + id +
                        R"(" data-activity-type="BUY" data-activity-stock="A&amp;B C+D#&lt;i&gt;")"
                        R"( data-activity-amount="0.5" data-activity-price="12.3456")"
                        R"( data-activity-date="2025-07-05")"
                        R"( data-activity-note="Say &#34;hi&#34; &lt;b&gt;" data-activity-fee="0")"
                        R"( data-activity-taxes="0" data-activity-currency="EUR")"
                        R"( data-activity-currency-estimated="0">Bearbeiten</button>)"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find(R"(data-bs-target="#deleteTransactionModal" data-activity-id=")" + id +
                        R"(" data-activity-type="BUY" data-activity-stock="A&amp;B C+D#&lt;i&gt;")"
                        R"( data-activity-amount="0.500" data-activity-date="05.07.2025">Löschen)"),
              std::string::npos);
    // Half a share is not a whole number of shares.
    EXPECT_EQ(positionFigures(body, "A&amp;B C+D#&lt;i&gt;").at("shares"), "0.5000");
}

TEST_F(PortfolioPage, ClosedPositionsGetNoRowAndTheDialogsCarryThePortfolio) {
    addActivity(depot, "SAP", "BUY", 2, 10, "EUR", testsupport::day(2025, 7, 1));
    addActivity(depot, "SAP", "SELL", 2, 12, "EUR", testsupport::day(2025, 7, 2));
    StdoutCapture out;
    std::string body = pageBody(anna->get(page()));
    EXPECT_NE(out.text().find("DEBUG: Position 1: SAP - Shares: 0.0000, Open: false\n"),
              std::string::npos);
    // Listed but closed: no row and no empty-list text.
    EXPECT_NE(body.find("<th></th></tr></thead><tbody></tbody>"), std::string::npos);
    EXPECT_EQ(body.find("Keine Positionen vorhanden"), std::string::npos);

    const std::string hidden =
        R"(<input type="hidden" name="portfolio_id" value=")" + std::to_string(depot) + R"(">)";
    // The three transaction dialogs and the import dialog.
    EXPECT_EQ(count(body, hidden), 4u);
    for (const char* part :
         {R"(id="importModal")", R"(action="/portfolio/import" method="POST")",
          R"(id="addTransactionModal")", R"(action="/portfolio/transaction" method="POST")",
          R"(id="editTransactionModal")", R"(action="/portfolio/transaction/edit" method="POST")",
          R"(id="deleteTransactionModal")",
          R"(action="/portfolio/transaction/delete" method="POST")",
          R"(id="edit-activity-id" name="activity_id" value="")",
          R"(id="delete-activity-id" name="activity_id" value="")",
          R"(<span class="input-group-text" data-role="price-currency">EUR</span>)",
          "Diese Aktion kann nicht rückgängig gemacht werden.",
          "addEventListener('DOMContentLoaded'",
          R"(<h3 class="card-title">Allokation</h3></div><div class="card-body">)"
          R"(<div class="text-center text-muted">Keine offenen Positionen</div>)"}) {
        EXPECT_NE(body.find(part), std::string::npos) << part;
    }
}

}  // namespace

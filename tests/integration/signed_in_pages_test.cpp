// The signed-in user's pages through the real server with fake quote and rate services: the
// overview's figures against each portfolio's own page with every shared chart fetched once,
// the overview dialog's post, the dashboard cards from storage alone and their summary route's
// access rules, the transaction history's paging, filters and round trips, the edit dialog's
// exact numbers, the allocation data and the dialogs' currency route.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "page_figures.h"
#include "portfolio_world.h"

using testsupport::bodyOf;
using testsupport::FakeAnswer;

namespace {

// The date is the day of the AAPL purchases below, because a purchase in another currency is
// converted at the rate of its own day.
constexpr const char* kHistoricalUSD = "/v4/historical/USD/2025-07-01";
constexpr const char* kLatestUSD = "/v4/latest/USD";

// The cells of the overview row of the portfolio.
std::vector<std::string> overviewRow(const std::string& page, std::uint64_t id) {
    const std::string_view row =
        testsupport::elementWith(page, "data-portfolio=\"" + std::to_string(id) + "\"");
    // ASSERT cannot be used in a function that returns a value, so a missing row is recorded as a
    // failure and the result is an empty list.
    EXPECT_FALSE(row.empty()) << id;
    std::vector<std::string> cells;
    // The regex iterator walks std::string iterators and keeps pointing at the text and the
    // pattern, so both are named objects that outlive the loop.
    const std::string tr(row);
    // The lazy group ends at the first closing tag, and a dot does not match a line break, so a
    // cell is found only if it stands on one line without a nested cell.
    std::regex cell("<td[^>]*>(.*?)</td>");
    for (std::sregex_iterator it(tr.begin(), tr.end(), cell), end; it != end; ++it)
        cells.push_back(testsupport::plainText((*it)[1].str()));
    return cells;
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty,
// or the search would stay at the same place for good.
std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

// The activity ids of the rows' edit buttons, in page order.
std::vector<std::uint64_t> listedIds(const std::string& body) {
    std::vector<std::uint64_t> ids;
    // The pattern itself contains a bracket followed by a quote, so the raw string needs its own
    // delimiter. Only the edit buttons match, which counts a row once even if it has other
    // buttons.
    std::regex edit(R"re(data-bs-target="#editTransactionModal" data-activity-id="(\d+)")re");
    for (std::sregex_iterator it(body.begin(), body.end(), edit), end; it != end; ++it)
        ids.push_back(std::stoull((*it)[1]));
    return ids;
}

// Gives anna two empty portfolios, one in EUR and one in USD, so that a test can show both
// conversion and the separation between portfolios.
class SignedInPages : public testsupport::PortfolioWorld {
  protected:
    void SetUp() override {
        PortfolioWorld::SetUp();
        // A fatal failure in the base class ends just that function. Without this return the code
        // would go on to use a session that may not exist.
        if (HasFatalFailure()) return;
        depot = createPortfolio(*anna, "Depot", "EUR");
        dollars = createPortfolio(*anna, "Dollars", "USD");
        ASSERT_NE(depot, 0u);
        ASSERT_NE(dollars, 0u);
    }

    // Both ids are zero until SetUp has created the portfolios, and it refuses to go on with a
    // zero.
    std::uint64_t depot = 0;
    std::uint64_t dollars = 0;
};

TEST_F(SignedInPages, OverviewShowsWhatEachPortfolioPageShowsAndFetchesEveryChartOnce) {
    quotes.answer("/v8/finance/chart/AAPL", {200, testsupport::chartAnswer("USD", {100, 120})});
    // The last real close counts as the price. The trailing -1 is passed over: 5 x 60 gives the
    // 300 in the sum below.
    quotes.answer("/v8/finance/chart/SAP", {200, testsupport::chartAnswer("EUR", {50, 60, -1})});
    // The two rates differ on purpose, so that a mix-up shows: cost uses the day's rate, 10 x 100
    // x 0.9 = 900, and value uses today's, 10 x 120 x 0.8 = 960.
    rates.answer(kHistoricalUSD, {200, testsupport::ratesAnswer("EUR", 0.9)});
    rates.answer(kLatestUSD, {200, testsupport::ratesAnswer("EUR", 0.8)});
    addActivity(depot, "AAPL", "BUY", 10, 100, "USD", testsupport::day(2025, 7, 1));
    addActivity(depot, "SAP", "BUY", 5, 50, "EUR", testsupport::day(2025, 7, 2));
    // The dividend raises the number of transactions to 3 but leaves the invested sum alone.
    addActivity(depot, "SAP", "DIVIDEND", 3, 1, "EUR", testsupport::day(2025, 7, 3));
    addActivity(dollars, "AAPL", "BUY", 3, 110, "USD", testsupport::day(2025, 7, 1));
    addActivity(dollars, "AAPL", "SELL", 1, 115, "USD", testsupport::day(2025, 7, 4));

    const std::string overview = bodyOf(anna->get("/portfolio"));
    // Counted before the portfolio pages are opened, since their own loading must not blur what
    // the overview fetched. AAPL is in both portfolios and still gives one request.
    EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/AAPL", testsupport::kYearChartQuery).size(), 1u)
        << "shared by both";
    EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/SAP", testsupport::kYearChartQuery).size(), 1u);

    const struct {
        std::uint64_t id;
        std::string name, currency, transactions;
    } portfolios[] = {{depot, "Depot", "EUR", "3"}, {dollars, "Dollars", "USD", "2"}};
    for (const auto& p : portfolios) {
        const std::string page = bodyOf(anna->get("/portfolio/" + std::to_string(p.id)));
        // The order is that of the table's columns, so index 4 is the value and index 7 the total
        // return in the checks further down.
        const std::vector<std::string> expected = {
            p.name,
            p.currency,
            p.transactions,
            testsupport::figureText(page, "invested"),
            testsupport::figureText(page, "value"),
            testsupport::figureText(page, "unrealized"),
            testsupport::figureText(page, "dividends"),
            testsupport::figureText(page, "total-return"),
        };
        // Texts are compared after formatting, so the overview must agree with the portfolio's
        // page in rounding and currency sign as well.
        EXPECT_EQ(overviewRow(overview, p.id), expected) << p.name;
    }
    // Depot: cost 900 + 250, value 960 + 300. Dollars: 2 left at 110, value 2 x 120, sold one
    // at 115: at today's 0.8 into EUR.
    EXPECT_EQ(overviewRow(overview, depot)[4], "€1260.00");
    // The two shares left gain 2 x (120 - 110) = 20 and the sold one gained 115 - 110 = 5.
    // Together 25 on the 220 still invested is 11.36%.
    EXPECT_EQ(overviewRow(overview, dollars)[7], "$25.00 (+11.36%)");
    const std::string_view totals = testsupport::elementWith(overview, "id=\"overview-totals\"");
    // Invested is 1150 + 220 x 0.8 = 1326; value is 1260 + 240 x 0.8 = 1452.
    EXPECT_EQ(testsupport::figureText(totals, "invested"), "€1326.00");
    EXPECT_EQ(testsupport::figureText(totals, "value"), "€1452.00");
    EXPECT_NE(totals.find("Umgerechnet zum heutigen Kurs."), std::string::npos);
}

TEST_F(SignedInPages, OverviewMarksTotalsWhoseConversionFailed) {
    // Only the USD rate is set. Nothing answers for CHF, which is what makes that conversion fail.
    rates.answer(kLatestUSD, {200, testsupport::ratesAnswer("EUR", 0.8)});
    const std::uint64_t francs = createPortfolio(*anna, "Franken <CH>", "CHF");
    addActivity(francs, "NESN", "BUY", 2, 100, "CHF", testsupport::day(2025, 7, 1));
    const std::string overview = bodyOf(anna->get("/portfolio"));
    const std::string_view totals = testsupport::elementWith(overview, "id=\"overview-totals\"");
    // The 2 x 100 francs go into the sum unconverted, and the asterisk marks it. The two
    // portfolios of the fixture are empty and add nothing.
    EXPECT_EQ(testsupport::figureText(totals, "invested"), "€200.00*");
    // The note names the portfolio concerned, with its name escaped.
    EXPECT_NE(totals.find("unverändert addiert: Franken &lt;CH&gt;</div>"), std::string::npos);
}

TEST_F(SignedInPages, OverviewDialogPostsIntoTheChosenPortfolio) {
    const std::string overview = bodyOf(anna->get("/portfolio"));
    // The first choice has an empty value and the field is required, so a browser does not submit
    // the dialog until a portfolio has been picked.
    EXPECT_NE(overview.find(R"(<select class="form-select" id="transaction-portfolio" )"
                            R"(name="portfolio_id" data-role="portfolio" required>)"
                            R"(<option value="">Wählen Sie ein Portfolio</option>)"),
              std::string::npos);
    EXPECT_NE(overview.find("<option value=\"" + std::to_string(dollars) +
                            "\" data-currency=\"USD\">Dollars (USD)</option>"),
              std::string::npos);
    // The guest keeps the fixed page, whose dialog names no portfolio.
    EXPECT_EQ(bodyOf(guest->get("/portfolio")).find("portfolio_id"), std::string::npos);

    quotes.answer("/v8/finance/chart/MSFT", {200, testsupport::chartAnswer("USD", {300})});
    expectRedirectTo(
        anna->post("/portfolio/transaction", {{"portfolio_id", std::to_string(dollars)},
                                              {"type", "BUY"},
                                              {"stock", "MSFT"},
                                              {"amount", "2"},
                                              {"price", "300"},
                                              {"date", "2025-07-01"},
                                              {"note", ""}}),
        dollars);
    // The posted id alone decides where the purchase goes: it is found in Dollars, and Depot stays
    // empty.
    ASSERT_EQ(activitiesOf(dollars).size(), 1u);
    EXPECT_EQ(activitiesOf(dollars)[0].Stock, "MSFT");
    EXPECT_TRUE(activitiesOf(depot).empty());
}

TEST_F(SignedInPages, DashboardCardsComeFromStorageAlone) {
    addActivity(depot, "AAPL", "BUY", 1, 100, "USD", testsupport::day(2025, 7, 1));
    addActivity(depot, "AAPL", "BUY", 1, 100, "USD", testsupport::day(2025, 7, 2));
    // Added and then deleted, so the card must show 2 transactions and not 3.
    auto gone = addActivity(depot, "AAPL", "BUY", 1, 100, "USD", testsupport::day(2025, 7, 3));
    ASSERT_TRUE(server->db().remove(gone));

    const std::string body = bodyOf(anna->get("/"));
    // No request since the start of the test: neither the page nor addActivity asks a service. The
    // figures come later, through the page's own call to the summary route.
    EXPECT_TRUE(quotes.requests().empty());
    EXPECT_TRUE(rates.requests().empty());
    EXPECT_NE(body.find("data-summary-id=\"" + std::to_string(depot) + "\""), std::string::npos);
    EXPECT_NE(body.find("data-summary-id=\"" + std::to_string(dollars) + "\""), std::string::npos);
    EXPECT_NE(body.find(">Depot</a>"), std::string::npos);
    EXPECT_NE(body.find("Transaktionen: </span><strong>2</strong>"), std::string::npos);
    EXPECT_NE(body.find("Transaktionen: </span><strong>0</strong>"), std::string::npos);
    EXPECT_NE(body.find("fetch('/api/portfolio-summary?id='"), std::string::npos);
}

TEST_F(SignedInPages, SummaryRouteAnswersOnlyTheOwner) {
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    const std::uint64_t bertsDepot = createPortfolio(bert, "Bert", "EUR");
    // The guest asks with a valid id, so the 401 comes from the missing session. An id that
    // belongs to bert and one that does not exist get the same 403 and the same text, so the
    // answer does not tell them apart. Ids that are not numbers, the empty one included, give 400.
    const struct {
        testsupport::BrowserSession* who;
        std::string id;
        int status;
        std::string message;
    } refused[] = {
        {guest.get(), std::to_string(depot), 401, "Benutzer nicht gefunden"},
        {anna.get(), std::to_string(bertsDepot), 403,
         "Portfolio nicht gefunden oder keine Berechtigung"},
        {anna.get(), "4000000", 403, "Portfolio nicht gefunden oder keine Berechtigung"},
        {anna.get(), "x", 400, "Ungültige Portfolio-ID"},
        {anna.get(), "", 400, "Ungültige Portfolio-ID"},
    };
    for (const auto& c : refused)
        expectError(c.who->get("/api/portfolio-summary?id=" + c.id), c.status, c.message);

    quotes.answer("/v8/finance/chart/SAP", {200, testsupport::chartAnswer("EUR", {60})});
    // Five shares bought at 50 cost 250 and are worth 5 x 60 = 300, so the return is 50, or 20%.
    addActivity(depot, "SAP", "BUY", 5, 50, "EUR", testsupport::day(2025, 7, 2));
    auto r = anna->get("/api/portfolio-summary?id=" + std::to_string(depot));
    const std::string body = bodyOf(r);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    // The piece with the percentage uses the delimiter x because its text contains a bracket
    // followed by a quote, which would end a plain raw string.
    EXPECT_EQ(body,
              R"({"currency":"EUR","current_value":300,"figures":[)"
              R"({"classes":"","label":"Aktueller Wert","text":"€300.00"},)"
              R"x({"classes":"text-success","label":"Gesamtrendite","text":"€50.00 (+20.00%)"}],)x"
              R"("id":)" +
                  std::to_string(depot) + R"(,"total_return":50,"total_return_pct":20})" + "\n");
}

// Puts 120 activities into Depot and leaves Dollars empty, so every test here starts with three
// pages of history.
class History : public SignedInPages {
  protected:
    // 120 activities over three symbols and three types, two to a day, so that the order
    // within a day (by id) matters too.
    void SetUp() override {
        SignedInPages::SetUp();
        if (HasFatalFailure()) return;
        const char* stocks[] = {"AAA", "BBB", "CCC"};
        const char* types[] = {"BUY", "BUY", "SELL", "DIVIDEND"};
        for (int i = 0; i < 120; ++i) {
            // Two neighbouring values of i share a day, which gives days 1 to 60. They are laid
            // out below in months of 28 days so that each date exists: i = 56 is day 29 and
            // becomes 1 February, and i = 119 is day 60 and becomes 4 March.
            const int day = 1 + i / 2;
            ids.push_back(
                addActivity(depot, stocks[i % 3], types[i % 4], 1 + i, 10, "EUR",
                            testsupport::day(2025, 1 + (day - 1) / 28, 1 + (day - 1) % 28))
                    .ID);
        }
    }
    // The query is appended after the id as it stands, so it has to begin with "&".
    std::string history(const std::string& query = "") {
        return "/portfolio/transactions?id=" + std::to_string(depot) + query;
    }
    std::vector<std::uint64_t> ids;  // in the order of entry: oldest first
};

TEST_F(History, PagesOfFiftyNewestFirstWithFilters) {
    // Dates and ids both rise in the order of entry, so the plain reverse is newest first, with
    // the higher id first within a day.
    const std::vector<std::uint64_t> newest(ids.rbegin(), ids.rend());
    // 120 rows make pages of 50, 50 and 20. A page number past the end leads to the last page, and
    // one that is not a number leads to the first.
    const struct {
        std::string query;
        std::vector<std::uint64_t> expected;
        std::string pageText;
    } cases[] = {
        {"", {newest.begin(), newest.begin() + 50}, "Seite 1 von 3"},
        {"&page=2", {newest.begin() + 50, newest.begin() + 100}, "Seite 2 von 3"},
        {"&page=3", {newest.begin() + 100, newest.end()}, "Seite 3 von 3"},
        {"&page=99", {newest.begin() + 100, newest.end()}, "Seite 3 von 3"},
        {"&page=abc", {newest.begin(), newest.begin() + 50}, "Seite 1 von 3"},
    };
    for (const auto& c : cases) {
        const std::string body = bodyOf(anna->get(history(c.query)));
        // Comparing the whole list checks the order and the page borders together; a row shown
        // twice or left out would also fail.
        EXPECT_EQ(listedIds(body), c.expected) << c.query;
        EXPECT_NE(body.find(c.pageText), std::string::npos) << c.query;
    }

    // By symbol and type: every twelfth activity is a BBB sale (i % 3 == 1 and i % 4 == 2).
    std::vector<std::uint64_t> bbbSales;
    // Counts down from 119 to 0, so the list is newest first like the page. The decrement sits in
    // the condition, which keeps the unsigned index from being used after it has gone below zero.
    // The hits are 118, 106 and so on down to 10, ten in all.
    for (std::size_t i = ids.size(); i-- > 0;)
        if (i % 3 == 1 && i % 4 == 2) bbbSales.push_back(ids[i]);
    std::string body = bodyOf(anna->get(history("&stock=BBB&type=SELL")));
    EXPECT_EQ(listedIds(body), bbbSales);
    EXPECT_NE(body.find("10 Transaktionen"), std::string::npos);
    EXPECT_NE(body.find("<option value=\"BBB\" selected>BBB</option>"), std::string::npos);
    body = bodyOf(anna->get(history("&stock=BBB")));
    // A third of 120 is 40, which fits on one page, so the number of rows equals the number of
    // transactions found.
    EXPECT_EQ(listedIds(body).size(), 40u);
    EXPECT_NE(body.find("40 Transaktionen"), std::string::npos);
    body = bodyOf(anna->get(history("&stock=ZZZ")));
    EXPECT_NE(body.find("Keine Transaktionen gefunden"), std::string::npos);

    // The next page keeps the filter; the portfolio page links to the history.
    body = bodyOf(anna->get(history("&type=BUY")));
    EXPECT_NE(body.find("href=\"/portfolio/transactions?id=" + std::to_string(depot) +
                        "&amp;type=BUY&amp;page=2\" rel=\"next\""),
              std::string::npos);
    const std::string portfolioPage = bodyOf(anna->get("/portfolio/" + std::to_string(depot)));
    // The portfolio page lists just 10 rows, while its link to the history gives the full number,
    // 120.
    EXPECT_EQ(listedIds(portfolioPage).size(), 10u);
    EXPECT_NE(portfolioPage.find("href=\"/portfolio/transactions?id=" + std::to_string(depot) +
                                 "\">Alle anzeigen (120)</a>"),
              std::string::npos);
}

// The type filter names each type as the rows and the exported file do, and still submits the
// stored value: a fee and a tax once read "FEE" and "TAX" in the German page.
TEST_F(History, TypeFilterNamesEveryTypeInGerman) {
    addActivity(depot, "AAA", "FEE", 1, 2, "EUR", testsupport::day(2025, 6, 1));
    addActivity(depot, "AAA", "TAX", 1, 3, "EUR", testsupport::day(2025, 6, 2));
    const std::string body = bodyOf(anna->get(history("&type=FEE")));
    const std::string open = R"(id="history-type" name="type">)";
    const auto from = body.find(open);
    // The positions below are computed from this one, so the test has to stop if the select is not
    // found.
    ASSERT_NE(from, std::string::npos);
    const auto to = body.find("</select>", from);
    // The whole content of the select is compared, so a missing, additional or misplaced option
    // fails. The options follow the stored values in alphabetical order, not the German names.
    EXPECT_EQ(body.substr(from + open.size(), to - from - open.size()),
              R"(<option value="">Alle Typen</option><option value="BUY">Kauf</option>)"
              R"(<option value="DIVIDEND">Dividende</option>)"
              R"(<option value="FEE" selected>Gebühr</option>)"
              R"(<option value="SELL">Verkauf</option><option value="TAX">Steuer</option>)");
    // The fixture contains no fee, so the one row is the activity added above, found by its stored
    // value.
    EXPECT_EQ(listedIds(body).size(), 1u);
}

TEST_F(History, AnswersAsThePortfolioPageDoes) {
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    // The guest and bert both ask with anna's valid id, so the refusals depend on who is asking
    // and not on the id.
    expectError(guest->get(history()), 401, "Benutzer nicht gefunden");
    expectError(bert.get(history()), 403, "Portfolio nicht gefunden oder keine Berechtigung");
    expectError(anna->get("/portfolio/transactions?id=-1"), 400, "Ungültige Portfolio-ID");
}

TEST_F(History, EditAndDeleteLeadBackToTheHistoryPage) {
    quotes.answer("/v8/finance/chart/AAA", {200, testsupport::chartAnswer("EUR", {10})});
    // AAA has 40 activities and thus a single page, so page=2 is deliberately out of range.
    const std::string back = history("&stock=AAA&page=2");
    const std::string page = bodyOf(anna->get(back));
    // The hidden fields carry the filter but no page number, because the page shown is the first.
    EXPECT_EQ(count(page,
                    "<input type=\"hidden\" name=\"return_to\" value=\"/portfolio/"
                    "transactions?id=" +
                        std::to_string(depot) + "&amp;stock=AAA\">"),
              3u)
        << "page 2 of AAA does not exist: the dialogs lead to the page shown";

    // The oldest activity is the AAA purchase of 1 January with amount 1. The edit keeps its
    // symbol, type and date, so it stays at the front of the list.
    const std::string oldest = std::to_string(ids.front());
    auto edited =
        anna->post("/portfolio/transaction/edit", {{"activity_id", oldest},
                                                   {"portfolio_id", std::to_string(depot)},
                                                   {"type", "BUY"},
                                                   {"stock", "AAA"},
                                                   {"amount", "7"},
                                                   {"price", "11"},
                                                   {"date", "2025-01-01"},
                                                   {"note", "geändert"},
                                                   {"return_to", back}});
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->status, 303);
    // The posted address is returned unchanged, with its page=2: it need not be an existing page,
    // only a history of this portfolio.
    EXPECT_EQ(edited->get_header_value("Location"), back);
    // The amount was 1 before, so the 7 shows that the edit was stored and not just redirected.
    EXPECT_EQ(activitiesOf(depot).front().Amount, 7);

    auto removed = anna->post(
        "/portfolio/transaction/delete",
        {{"activity_id", oldest}, {"portfolio_id", std::to_string(depot)}, {"return_to", back}});
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->get_header_value("Location"), back);
    EXPECT_EQ(activitiesOf(depot).size(), 119u);

    // Anything but this portfolio's history leads to the portfolio page.
    const std::string second = std::to_string(ids[1]);
    // Another host, an address without a scheme, another portfolio, an id that merely begins with
    // this one's digits, and a line break that must not reach the Location header. The first two
    // are wrapped in std::string because a braced list in a range-for needs elements of a single
    // type.
    for (const std::string& elsewhere :
         {std::string("https://example.org/"), std::string("//example.org"),
          "/portfolio/transactions?id=" + std::to_string(dollars),
          "/portfolio/transactions?id=" + std::to_string(depot) + "0",
          history("&stock=A\r\nSet-Cookie: x=1")}) {
        auto r =
            anna->post("/portfolio/transaction/delete", {{"activity_id", second},
                                                         {"portfolio_id", std::to_string(depot)},
                                                         {"return_to", elsewhere}});
        expectRedirectTo(r, depot);
        // Deleting marks the record through deleted_at. Clearing the mark brings it back, so the
        // next round can delete the same activity again.
        ASSERT_TRUE(
            server->db().exec("UPDATE activities SET deleted_at = NULL WHERE id = ?", {ids[1]}));
    }
}

TEST_F(SignedInPages, EditDialogCarriesTheStoredNumbersExactly) {
    quotes.answer("/v8/finance/chart/SAP", {200, testsupport::chartAnswer("EUR", {60})});
    // 0.4314 would change if the dialog rounded to two decimals, and 1e-7 would turn into zero
    // with six, so both pairs fail under a shortened output.
    for (const auto& [amount, price] : {std::pair{1.0, 0.4314}, std::pair{1e-7, 1e-7}}) {
        auto a =
            addActivity(depot, "SAP", "BUY", amount, price, "EUR", testsupport::day(2025, 7, 1));
        const std::string body = bodyOf(anna->get("/portfolio/" + std::to_string(depot)));
        std::smatch m;
        // The pattern is tied to the activity's id because the page shows both purchases in the
        // second round. The [^>]* keeps the match inside a single tag.
        std::regex button("data-activity-id=\"" + std::to_string(a.ID) +
                          "\"[^>]*data-activity-amount=\"([^\"]*)\" "
                          "data-activity-price=\"([^\"]*)\" data-activity-date=\"([^\"]*)\"");
        ASSERT_TRUE(std::regex_search(body, m, button));
        // Saving the dialog as it was filled stores the same numbers.
        expectRedirectTo(
            anna->post("/portfolio/transaction/edit", {{"activity_id", std::to_string(a.ID)},
                                                       {"portfolio_id", std::to_string(depot)},
                                                       {"type", "BUY"},
                                                       {"stock", "SAP"},
                                                       {"amount", m[1]},
                                                       {"price", m[2]},
                                                       {"date", m[3]},
                                                       {"note", ""}}),
            depot);
        // Read again from storage by id, so the comparison is with what was saved and not with the
        // object held here.
        auto stored = server->db().firstActivity(db::Where{"id = ?", {a.ID}});
        ASSERT_TRUE(stored);
        // Exact equality of the doubles is intended: a round trip through the form may not change
        // even the last bit.
        EXPECT_EQ(stored->Amount, amount) << m[1];
        EXPECT_EQ(stored->Price, price) << m[2];
    }
}

// A chart answer whose meta names the exchange and the kind of security.
std::string chartWithMeta(const std::string& currency, double close, const std::string& exchange,
                          const std::string& instrument) {
    auto chart = nlohmann::json::parse(testsupport::chartAnswer(currency, {close}));
    // A reference into the parsed document, so the two assignments below change the chart that is
    // written out at the end.
    auto& meta = chart["chart"]["result"][0]["meta"];
    meta["exchangeName"] = exchange;
    meta["instrumentType"] = instrument;
    return chart.dump();
}

TEST_F(SignedInPages, AllocationViewsGroupTheOpenPositionsEscaped) {
    // The fake is keyed by the request path, so the symbol "<b>&" appears here in its
    // percent-encoded form.
    quotes.answer("/v8/finance/chart/%3Cb%3E%26", {200, chartWithMeta("EUR", 10, "GER", "ETF")});
    quotes.answer("/v8/finance/chart/SAP", {200, chartWithMeta("EUR", 60, "GER", "EQUITY")});
    // The close of 2000 is in pence, which makes 20 pounds. The rate is asked for under GBP, and
    // at 1 it gives 20 EUR.
    quotes.answer("/v8/finance/chart/VOD.L", {200, chartWithMeta("GBp", 2000, "LSE", "EQUITY")});
    rates.answer("/v4/latest/GBP", {200, testsupport::ratesAnswer("EUR", 1)});
    addActivity(depot, "<b>&", "BUY", 3, 10, "EUR", testsupport::day(2025, 7, 1));
    addActivity(depot, "SAP", "BUY", 1, 50, "EUR", testsupport::day(2025, 7, 1));
    addActivity(depot, "VOD.L", "BUY", 1, 20, "EUR", testsupport::day(2025, 7, 1));
    addActivity(depot, "OLD", "BUY", 1, 50, "EUR", testsupport::day(2025, 7, 1));
    // Sells the whole position, so OLD must be absent from the views below.
    addActivity(depot, "OLD", "SELL", 1, 50, "EUR", testsupport::day(2025, 7, 2));
    const std::string body = bodyOf(anna->get("/portfolio/" + std::to_string(depot)));
    const std::string open = R"(<script type="application/json" id="allocation-data">)";
    const auto at = body.find(open);
    ASSERT_NE(at, std::string::npos) << body.substr(body.find("Allokation"), 600);
    const std::string text =
        body.substr(at + open.size(), body.find("</script>", at) - at - open.size());
    // Markup in a symbol stays escaped inside the page.
    EXPECT_NE(text.find(R"("\u003cb\u003e\u0026")"), std::string::npos) << text;
    // Parsing undoes the escapes, so the labels can be compared with the plain symbol "<b>&".
    const auto data = nlohmann::json::parse(text);
    EXPECT_EQ(data["currency"], "EUR");
    struct Expected {
        const char* id;
        std::vector<std::string> labels;
        std::vector<double> values;
    };
    // Largest value first; the closed position has no slice; pence are counted as pounds.
    const Expected expected[] = {
        {"position", {"SAP", "<b>&", "VOD.L"}, {60, 30, 20}},
        {"currency", {"EUR", "GBP"}, {90, 20}},
        {"type", {"Aktie", "ETF"}, {80, 30}},
        {"exchange", {"GER", "LSE"}, {90, 20}},
    };
    // Has to stop the test on a mismatch, since the loop reads four views by index.
    ASSERT_EQ(data["views"].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& v = data["views"][i];
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(v["id"], expected[i].id);
        EXPECT_EQ(v["labels"].get<std::vector<std::string>>(), expected[i].labels);
        EXPECT_EQ(v["values"].get<std::vector<double>>(), expected[i].values);
        // The number of colours must match the number of slices; the colours themselves are left
        // open.
        EXPECT_EQ(v["colors"].size(), expected[i].labels.size());
    }
    EXPECT_NE(body.find(R"(data-allocation-view="exchange")"), std::string::npos);
    EXPECT_EQ(body.find("Allokations-Chart wird hier implementiert"), std::string::npos);
}

TEST_F(SignedInPages, CurrencyRouteNamesWhatTheTransactionWillBeReadIn) {
    quotes.answer("/v8/finance/chart/VOD.L", {200, testsupport::chartAnswer("GBp", {100})});
    // Asked as the guest on purpose: the route answers without a session.
    auto r = guest->get("/api/stock-currency?stock=VOD.L");
    // The lower-case p is kept, because it tells pence from pounds: a price of 100 GBp is 1 GBP.
    EXPECT_EQ(bodyOf(r), "{\"currency\":\"GBp\"}\n");
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    expectError(guest->get("/api/stock-currency"), 400, "Fehlender stock-Parameter");
    // Asked as the handlers will store it; a symbol the service does not know is told apart from
    // a service that cannot answer.
    EXPECT_EQ(bodyOf(guest->get("/api/stock-currency?stock=%20vod.l")), "{\"currency\":\"GBp\"}\n");
    // The fake has no answer for this symbol. The message shows it in upper case, the form in
    // which it was looked up.
    expectError(guest->get("/api/stock-currency?stock=nope"), 404, "Unbekanntes Wertpapier: NOPE");
    // A 503 from the quote service says nothing about the symbol, so the route must report a
    // failure of its own, 500, and not "unknown".
    quotes.answer("/v8/finance/chart/DOWN", {503, "unavailable", "text/plain"});
    auto down = guest->get("/api/stock-currency?stock=DOWN");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->status, 500);
}

}  // namespace

// The lean program's portfolio page and transaction handlers through its real server core:
// prices in pence stored as reported, no calculation and no DEBUG lines, conversions at today's
// rate without a mark, the three-figure summary, and the mends shared with the full program
// (ten most recent transactions, encoded stock links, finite numbers only).
#include <gtest/gtest.h>

#include <regex>

#include "page_figures.h"
#include "portfolio_world.h"

using testsupport::bodyOf;
using testsupport::FakeAnswer;
using testsupport::StdoutCapture;

namespace {

// Runs the server in its lean edition against scripted quote and rate services and checks what
// posted transactions leave in storage and what the portfolio page makes of them. The setup signs
// in through the shared world, scripts one stock quoted in pence and creates a EUR portfolio whose
// number the page path and the form builder use, so both are valid only after it has run. Tests of
// the handlers post forms and read the stored rows back; tests of the page mostly insert
// activities directly, then fetch the HTML. Answers must be scripted before the request that needs
// them, and output capture must begin before the request whose lines are compared.
class LeanPortfolio : public testsupport::PortfolioWorld {
  protected:
    // The edition goes to the base constructor, so it is already fixed when SetUp runs.
    LeanPortfolio() : PortfolioWorld(edition::lean()) {}
    void SetUp() override {
        PortfolioWorld::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this check the
        // setup would go on with a session that may not exist.
        if (HasFatalFailure()) return;
        quotes.answer("/v8/finance/chart/VOD.L", {200, testsupport::chartAnswer("GBp", {70})});
        depot = createPortfolio(*anna, "Depot", "EUR");
        ASSERT_NE(depot, 0u);
    }

    std::string page() const { return "/portfolio/" + std::to_string(depot); }

    // Builds a valid purchase without a currency field, so the handler has to find the currency
    // itself. Tests add or replace single fields to get their variant.
    httplib::Params recordForm(const std::string& stock, const std::string& price) const {
        return {{"portfolio_id", std::to_string(depot)},
                {"type", "BUY"},
                {"stock", stock},
                {"amount", "100"},
                {"price", price},
                {"date", "2025-07-01"}};
    }

    std::uint64_t depot = 0;
};

TEST_F(LeanPortfolio, PencePricesAreStoredAsReported) {
    StdoutCapture out;
    expectRedirectTo(anna->post("/portfolio/transaction", recordForm("VOD.L", "1250")), depot);
    std::string lines = out.text();
    // The raw rows are read by column name, which lets the test prove that a column is absent;
    // activitiesOf further down gives the typed fields instead.
    auto rows = storedActivityRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("price"), "1250");
    EXPECT_EQ(rows[0].at("currency"), "GBp");
    EXPECT_EQ(rows[0].at("date"), "2025-07-01 00:00:00+00:00");
    // The lean table has no converted price, fee or taxes.
    EXPECT_EQ(rows[0].count("fee"), 0u);
    EXPECT_EQ(rows[0].count("converted_price"), 0u);
    // The whole output is compared, not searched, so one additional log line fails the test.
    EXPECT_EQ(lines,
              "Stock VOD.L currency: GBp\nActivity created successfully: ID=" + rows[0].at("id") +
                  ", Type=BUY, Stock=VOD.L, Currency=GBp, Portfolio=" + std::to_string(depot) +
                  "\n");

    // The edit form names no currency either; the row must still be in GBp afterwards, with 1300
    // and not 13.00 as its price.
    auto edit = recordForm("VOD.L", "1300");
    edit.emplace("activity_id", rows[0].at("id"));
    StdoutCapture editOut;
    expectRedirectTo(anna->post("/portfolio/transaction/edit", edit), depot);
    EXPECT_EQ(editOut.text().find("Converted"), std::string::npos);
    auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Price, 1300);
    EXPECT_EQ(stored[0].Currency, "GBp");
}

// The lean program shares the mark of a guessed currency with app (one file, one column): it
// stores it, shows it, refuses an unknown symbol, and stores a chosen "GBp" as reported.
TEST_F(LeanPortfolio, GuessedCurrencyIsMarkedAndAChosenOneStoredAsGiven) {
    // A 503 says nothing about whether the symbol exists, so DOWN is accepted with a guessed
    // currency, here the portfolio's EUR. NOPE has no scripted chart and is refused.
    quotes.answer("/v8/finance/chart/DOWN", {503, "unavailable", "text/plain"});
    expectError(anna->post("/portfolio/transaction", recordForm("NOPE", "1")), 400,
                "Unbekanntes Wertpapier: NOPE");
    expectRedirectTo(anna->post("/portfolio/transaction", recordForm("DOWN", "5")), depot);
    auto chosen = recordForm("DOWN", "1250");
    chosen.emplace("currency", "GBp");
    expectRedirectTo(anna->post("/portfolio/transaction", chosen), depot);
    auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].Currency, "EUR");
    EXPECT_TRUE(stored[0].CurrencyEstimated);
    EXPECT_EQ(stored[1].Currency, "GBp");
    EXPECT_EQ(stored[1].Price, 1250);
    EXPECT_FALSE(stored[1].CurrencyEstimated);
    const std::string body = bodyOf(anna->get(page()));
    // Both rows are for DOWN, yet the mark appears once: it belongs to the row with the guess, not
    // to the stock.
    EXPECT_EQ(testsupport::occurrences(body, "Währung geschätzt</span>"), 1u);
    EXPECT_NE(body.find("Währung geschätzt für: DOWN"), std::string::npos);
}

TEST_F(LeanPortfolio, NumbersMustBeFiniteDecimals) {
    // Number parsers often accept some of these: infinity, not-a-number and hexadecimal. 1e999 is
    // well formed but overflows a double, and 1,5 uses a decimal comma.
    for (std::string bad : {"inf", "NaN", "0x10", "1_0", "1e999", "1,5"}) {
        SCOPED_TRACE(bad);
        auto amount = recordForm("VOD.L", "10");
        // The form is a multimap: emplace alone would leave the valid "100" in place beside the
        // bad amount.
        amount.erase("amount");
        amount.emplace("amount", bad);
        expectError(anna->post("/portfolio/transaction", amount), 400, "Ungültiger Betrag");
        expectError(anna->post("/portfolio/transaction", recordForm("VOD.L", bad)), 400,
                    "Ungültiger Preis");
    }
    // Six texts, each tried as amount and as price, make twelve refused requests, and none may
    // leave a row.
    EXPECT_TRUE(storedActivityRows().empty());
}

TEST_F(LeanPortfolio, PageSummarisesTheActivitiesAtTodaysRate) {
    rates.answer("/v4/latest/USD", {200, testsupport::ratesAnswer("EUR", 0.8)});
    addActivity(depot, "AAPL", "BUY", 10, 100, "USD", testsupport::day(2024, 7, 1));
    addActivity(depot, "SAP", "BUY", 5, 10, "EUR", testsupport::day(2025, 7, 3));
    addActivity(depot, "SAP", "SELL", 1, 12, "EUR", testsupport::day(2025, 7, 9));

    StdoutCapture out;
    std::string body = bodyOf(anna->get(page()));
    EXPECT_EQ(out.text(), "") << "no calculation, no DEBUG lines";

    EXPECT_NE(body.find(R"(<td colspan="6" class="text-center text-muted">Positionsberechnung )"
                        R"(wird hier implementiert</td>)"),
              std::string::npos);
    // Last year's purchase at today's rate, without a mark.
    EXPECT_NE(body.find("<td>100.00 USD</td><td>80.00 EUR</td><td>1000.00 USD</td>"
                        "<td>800.00 EUR</td>"),
              std::string::npos);
    EXPECT_EQ(body.find("EUR*"), std::string::npos);
    EXPECT_NE(body.find(R"(<h3 class="card-title mb-0">Währungsumrechnung</h3>)"),
              std::string::npos);
    EXPECT_NE(body.find("Transaktionen in anderen Währungen werden automatisch in EUR "
                        "umgerechnet. Wechselkurse werden stündlich aktualisiert."),
              std::string::npos);
    EXPECT_EQ(testsupport::figureText(body, "transactions"), "3");
    // 10 × 100 USD at 0.8 is 800, plus 5 × 10 EUR is 850. The sale of 12 EUR is not subtracted.
    EXPECT_EQ(testsupport::figureText(body, "invested"), "850.00 EUR (umgerechnet)");
    // The sale of 9 July is later but does not count as a purchase.
    EXPECT_EQ(testsupport::figureText(body, "last-buy"), "03.07.2025");
    // Two cells and the total: one request for the pair within the hour.
    EXPECT_EQ(rates.requestsTo("/v4/latest/USD").size(), 1u);
    // The purchase is from 2024, yet the rate of its own date is never requested.
    EXPECT_TRUE(rates.requestsTo("/v4/historical/USD/2024-07-01").empty());
}

TEST_F(LeanPortfolio, PenceRowsAreConvertedInPounds) {
    // 100 at 362 pence is £362, at 1.2 €434.40: the rate service knows no pence, and the
    // unconverted 36,200 was counted as euros.
    rates.answer("/v4/latest/GBP", {200, testsupport::ratesAnswer("EUR", 1.2)});
    addActivity(depot, "VOD.L", "BUY", 100, 362, "GBp", testsupport::day(2025, 7, 1));
    const std::string body = bodyOf(anna->get(page()));
    // The total comes from the unrounded price: 3.62 × 1.2 is 4.344, shown as 4.34, and 100 times
    // the rounded figure would give 434.00.
    EXPECT_EQ(testsupport::figureText(body, "invested"), "434.40 EUR (umgerechnet)");
    // The list shows the row as stored, its converted cells in euros.
    EXPECT_NE(body.find("<td>362.00 GBp</td><td>4.34 EUR</td><td>36200.00 GBp</td>"
                        "<td>434.40 EUR</td>"),
              std::string::npos);
}

TEST_F(LeanPortfolio, FailingRateServiceShowsConvErrorAndCountsUnconverted) {
    rates.answer("/v4/latest/USD", {500, "down"});
    addActivity(depot, "AAPL", "BUY", 10, 100, "USD", testsupport::day(2025, 7, 1));
    addActivity(depot, "SAP", "BUY", 5, 10, "EUR", testsupport::day(2025, 7, 3));
    std::string body = bodyOf(anna->get(page()));
    EXPECT_NE(body.find("<td>100.00 USD</td><td>Umrechnungsfehler</td><td>1000.00 USD</td>"
                        "<td>Umrechnungsfehler</td>"),
              std::string::npos);
    // The 1000 USD count as 1000 without a rate, plus 50 EUR.
    EXPECT_EQ(testsupport::figureText(body, "invested"), "1050.00 EUR (umgerechnet)");
    EXPECT_TRUE(fallbackRates.requests().empty());
}

TEST_F(LeanPortfolio, WithoutPurchasesAndWithoutActivities) {
    std::string body = bodyOf(anna->get(page()));
    EXPECT_NE(body.find("Keine Positionen vorhanden. Fügen Sie Ihre erste Transaktion hinzu."),
              std::string::npos);
    EXPECT_NE(body.find("Keine Transaktionen vorhanden"), std::string::npos);

    // Neither a sale nor a dividend is a purchase, so the list is no longer empty while the
    // invested sum stays zero.
    addActivity(depot, "SAP", "SELL", 1, 12, "EUR", testsupport::day(2025, 7, 9));
    addActivity(depot, "SAP", "DIVIDEND", 3, 0, "USD", testsupport::day(2025, 7, 10));
    rates.answer("/v4/latest/USD", {200, testsupport::ratesAnswer("EUR", 0.8)});
    body = bodyOf(anna->get(page()));
    EXPECT_EQ(testsupport::figureText(body, "invested"), "0.00 EUR");
    EXPECT_EQ(testsupport::figureText(body, "last-buy"), "Keine Käufe");
    EXPECT_NE(body.find(R"(<span class="badge bg-blue text-blue-fg">Dividende</span>)"),
              std::string::npos);
}

TEST_F(LeanPortfolio, ListsTheTenMostRecentWithEncodedLinks) {
    std::vector<std::string> ids;
    for (int d = 1; d <= 12; ++d)
        ids.push_back(std::to_string(
            addActivity(depot, "A&B", "BUY", 1, 1, "EUR", testsupport::day(2025, 7, d)).ID));
    std::string body = bodyOf(anna->get(page()));
    // The pattern includes the edit dialog's target, so each row is counted by its edit button
    // alone.
    std::regex edit(R"re(data-bs-target="#editTransactionModal" data-activity-id="(\d+)")re");
    std::vector<std::string> listed;
    for (std::sregex_iterator it(body.begin(), body.end(), edit), end; it != end; ++it)
        listed.push_back((*it)[1]);
    // Recorded oldest first: the list shows the last ten recorded, newest first.
    EXPECT_EQ(listed, std::vector<std::string>(ids.rbegin(), ids.rbegin() + 10));
    // A bare ampersand would end the stock parameter after "A".
    EXPECT_NE(body.find(R"(href="/details?stock=A%26B")"), std::string::npos);
    // The figure counts all twelve activities, not the ten listed.
    EXPECT_EQ(testsupport::figureText(body, "transactions"), "12");
}

}  // namespace

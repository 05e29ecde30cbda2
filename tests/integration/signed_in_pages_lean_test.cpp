// The lean program's signed-in pages: the overview shows what its portfolio pages show (the
// invested total) with the EUR total at today's rate, the summary route answers that figure,
// and the history page pages like the full program's.
#include <gtest/gtest.h>

#include "page_figures.h"
#include "portfolio_world.h"

using testsupport::bodyOf;

namespace {

class LeanSignedInPages : public testsupport::PortfolioWorld {
  protected:
    LeanSignedInPages() : PortfolioWorld(edition::lean()) {}
};

TEST_F(LeanSignedInPages, OverviewSummaryAndHistoryShowTheInvestedTotal) {
    rates.answer("/v4/latest/USD", {200, testsupport::ratesAnswer("EUR", 0.5)});
    const std::uint64_t depot = createPortfolio(*anna, "Depot", "EUR");
    const std::uint64_t dollars = createPortfolio(*anna, "Dollars", "USD");
    addActivity(depot, "SAP", "BUY", 2, 50, "EUR", testsupport::day(2025, 7, 1));
    for (int i = 0; i < 55; ++i)
        addActivity(dollars, "AAPL", "BUY", 1, 10, "USD", testsupport::day(2025, 7, 1));

    const std::string depotPage = bodyOf(anna->get("/portfolio/" + std::to_string(depot)));
    EXPECT_EQ(testsupport::figureText(depotPage, "invested"), "100.00 EUR");

    const std::string overview = bodyOf(anna->get("/portfolio"));
    EXPECT_NE(overview.find("<th>Transaktionen</th><th>Investiert</th></tr>"), std::string::npos);
    EXPECT_NE(overview.find(">Depot</a></td><td>EUR</td><td>1</td>"
                            "<td class=\"text-nowrap\">100.00 EUR</td>"),
              std::string::npos);
    EXPECT_NE(overview.find(">Dollars</a></td><td>USD</td><td>55</td>"
                            "<td class=\"text-nowrap\">550.00 USD</td>"),
              std::string::npos);
    // 100 EUR and 550 USD at 0.5.
    EXPECT_EQ(testsupport::figureText(testsupport::elementWith(overview, "id=\"overview-totals\""),
                                      "invested"),
              "375.00 EUR");
    // No chart of closes: the lean program asks the quote service for split histories alone.
    for (const auto& r : quotes.requests())
        EXPECT_EQ(r.query, "range=max&interval=1mo&events=split");

    EXPECT_EQ(bodyOf(anna->get("/api/portfolio-summary?id=" + std::to_string(dollars))),
              R"({"currency":"USD","figures":[{"classes":"","label":"Gesamtwert investiert",)"
              R"("text":"550.00 USD"}],"id":)" +
                  std::to_string(dollars) + R"(,"invested":550})" + "\n");
    expectError(guest->get("/api/portfolio-summary?id=" + std::to_string(dollars)), 401,
                "Benutzer nicht gefunden");

    const std::string history =
        bodyOf(anna->get("/portfolio/transactions?id=" + std::to_string(dollars) + "&page=2"));
    EXPECT_NE(history.find("Seite 2 von 2"), std::string::npos);
    std::size_t rows = 0;
    for (auto at = history.find("data-bs-target=\"#editTransactionModal\" data-activity-id");
         at != std::string::npos;
         at = history.find("data-bs-target=\"#editTransactionModal\" data-activity-id", at + 1))
        ++rows;
    EXPECT_EQ(rows, 5u);
}

}  // namespace

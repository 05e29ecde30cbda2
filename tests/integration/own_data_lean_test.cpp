// One's own data in the lean program: the same routes, with its own transaction files (without
// fee and taxes) in the archive.
#include <gtest/gtest.h>

#include "internal/edition/edition.h"
#include "internal/platform/zip.h"
#include "portfolio_world.h"

namespace {

// Passes the lean edition to the base fixture; users, server and helpers are the same as for the
// full program.
class LeanOwnData : public testsupport::PortfolioWorld {
  protected:
    LeanOwnData() : PortfolioWorld(edition::lean()) {}
};

TEST_F(LeanOwnData, RenameDeleteDownloadAndLeave) {
    const auto depot = createPortfolio(*anna, "Depot", "EUR");
    const auto other = createPortfolio(*anna, "Zweites", "EUR");
    // One transaction in each portfolio: the first must appear in the archive, the second is
    // counted in the question before deletion.
    addActivity(depot, "SAP", "BUY", 10, 100, "EUR", testsupport::day(2025, 1, 2));
    addActivity(other, "SAP", "BUY", 1, 100, "EUR", testsupport::day(2025, 1, 2));
    const std::string depotId = std::to_string(depot), otherId = std::to_string(other);

    expectRedirectTo(
        anna->post("/portfolio/update",
                   {{"portfolio_id", depotId}, {"name", "Umbenannt"}, {"description", "Neu"}}),
        depot);
    auto page = anna->get("/portfolio/" + depotId);
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Umbenannt (EUR)"), std::string::npos);
    EXPECT_NE(page->body.find("Neu"), std::string::npos);

    auto settings = anna->get("/portfolio/settings?id=" + otherId);
    ASSERT_TRUE(settings);
    // The number is worded in the singular for one transaction.
    EXPECT_NE(settings->body.find("„Zweites“ mit 1 Transaktion wirklich löschen?"),
              std::string::npos);
    ASSERT_TRUE(anna->post("/portfolio/delete", {{"portfolio_id", otherId}}));
    // After deletion the page is refused just like a portfolio that is not one's own.
    expectError(anna->get("/portfolio/" + otherId), 403,
                "Portfolio nicht gefunden oder keine Berechtigung");

    auto zip = anna->get("/account/export");
    ASSERT_TRUE(zip);
    auto files = platform::zip::unpack(zip->body);
    ASSERT_TRUE(files) << files.error().message;
    // Two portfolios were created and one was deleted, so a single file is left, named after the
    // new name and not the one given at creation.
    ASSERT_EQ(files->size(), 1u);
    EXPECT_TRUE((*files)[0].name.starts_with("Umbenannt-"));
    // The header row shows the lean format: no columns for fee and taxes.
    EXPECT_TRUE((*files)[0].content.starts_with("date,type,stock,amount,price,currency,note\r\n"))
        << (*files)[0].content;

    auto left = anna->post("/account/delete", {{"password", "geheim-123"}});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->status, 303);
    // The account is gone from the database as well, and the session that deleted it counts as
    // signed out.
    EXPECT_FALSE(server->db().firstUser(db::Where{"username = ?", {"anna"}}));
    expectError(anna->get("/account"), 401, "Nicht angemeldet");
}

}  // namespace

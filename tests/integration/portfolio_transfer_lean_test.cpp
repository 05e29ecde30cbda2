// The transaction file in the lean program: no fee and taxes (the file's are not taken, and the
// preview says so), prices in pence stored as reported, and its own export reads back the same.
#include <gtest/gtest.h>

#include "import_form.h"
#include "portfolio_world.h"

using testsupport::confirmOf;
using testsupport::importUpload;

namespace {

class LeanTransfer : public testsupport::PortfolioWorld {
  protected:
    LeanTransfer() : PortfolioWorld(edition::lean()) {}
    void SetUp() override {
        PortfolioWorld::SetUp();
        if (HasFatalFailure()) return;
        quotes.answer("/v8/finance/chart/VOD.L", {200, testsupport::chartAnswer("GBp", {70})});
        depot = createPortfolio(*anna, "Depot", "EUR");
        ASSERT_NE(depot, 0u);
    }

    std::string previewOf(std::uint64_t id, const std::string& file) {
        auto r = anna->postMultipart("/portfolio/import", importUpload(id, file));
        EXPECT_TRUE(r);
        EXPECT_EQ(r ? r->status : 0, 200) << (r ? r->body : "");
        return r ? r->body : "";
    }

    std::uint64_t depot = 0;
};

TEST_F(LeanTransfer, FeeAndTaxesAreLeftOutAndPenceStayPence) {
    const std::string file =
        "date,type,stock,amount,price,currency,fee,taxes,note\n"
        "2025-07-01,BUY,VOD.L,100,1250,,4.95,1,London\n"
        "2025-07-02,BUY,SAP,1,100,EUR,0,0,\n";
    std::string page = previewOf(depot, file);
    EXPECT_NE(page.find("Dieses Programm speichert keine Gebühren und Steuern"), std::string::npos);
    EXPECT_EQ(page.find("<th class=\"text-end\">Gebühr</th>"), std::string::npos);
    auto parts = confirmOf(page);
    ASSERT_TRUE(parts);
    expectRedirectTo(anna->postMultipart("/portfolio/import", *parts), depot);

    auto rows = storedActivityRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("price"), "1250");
    EXPECT_EQ(rows[0].at("currency"), "GBp");
    EXPECT_EQ(rows[0].count("fee"), 0u);

    auto exported = anna->get("/portfolio/export?id=" + std::to_string(depot));
    ASSERT_TRUE(exported);
    const std::string expected =
        "date,type,stock,amount,price,currency,note\r\n"
        "2025-07-01,BUY,VOD.L,100,1250,GBp,London\r\n"
        "2025-07-02,BUY,SAP,1,100,EUR,\r\n";
    EXPECT_EQ(exported->body, expected);

    // The lean file into an empty portfolio and out again: the same bytes.
    std::uint64_t copy = createPortfolio(*anna, "Kopie", "EUR");
    parts = confirmOf(previewOf(copy, exported->body));
    ASSERT_TRUE(parts);
    expectRedirectTo(anna->postMultipart("/portfolio/import", *parts), copy);
    auto again = anna->get("/portfolio/export?id=" + std::to_string(copy));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, expected);
}

}  // namespace

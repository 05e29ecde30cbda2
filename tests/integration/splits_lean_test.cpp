// The lean program keeps the stored figures but says which of its positions a split changed,
// from the quote service's split history and from splits entered by hand.
#include <gtest/gtest.h>

#include "portfolio_world.h"

namespace {

class LeanSplits : public testsupport::PortfolioWorld {
  protected:
    LeanSplits() : PortfolioWorld(edition::lean()) {}
};

TEST_F(LeanSplits, ThePortfolioPageNamesTheSplitsOfItsPositions) {
    quotes.answer("/v8/finance/chart/FWD",
                  {200, R"({"chart":{"result":[{"meta":{"gmtoffset":0},"events":{"splits":{)"
                        R"("1598880600":{"date":1598880600,"numerator":10,"denominator":1,)"
                        R"("splitRatio":"10:1"}}}}]}})"});
    const std::uint64_t depot = createPortfolio(*anna, "Depot", "EUR");
    ASSERT_NE(depot, 0u);
    addActivity(depot, "FWD", "BUY", 1, 631.60, "EUR", testsupport::day(2020, 8, 3));
    addActivity(depot, "OLD", "BUY", 4, 10, "EUR", testsupport::day(2020, 8, 3));
    addActivity(depot, "OLD", "SPLIT", 1, 2, "EUR", testsupport::day(2021, 1, 4));

    auto r = anna->get("/portfolio/" + std::to_string(depot));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("<strong>FWD</strong> 10:1 am 31.08.2020"), std::string::npos);
    EXPECT_NE(r->body.find("<strong>OLD</strong> 1:2 am 04.01.2021"), std::string::npos);
    EXPECT_NE(r->body.find("1 → 10 nach Split"), std::string::npos);
    EXPECT_NE(r->body.find("4 → 2 nach Split"), std::string::npos);
    // The invested total stays the stored one: 631.60 + 40.
    EXPECT_NE(r->body.find("671.60 EUR"), std::string::npos);
}

}  // namespace

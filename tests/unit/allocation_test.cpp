// The allocation views: grouped sums with their shares, largest first, only positive values,
// unknown groupings in one slice.
#include "internal/service/allocation.h"

#include <set>

#include "internal/edition/full/templates/allocation_card.h"

#include <gtest/gtest.h>

namespace {

namespace alloc = service::allocation;

// One set of holdings goes through all the groupings. The positive values add up to 500 + 300 +
// 200 = 1000, the divisor for each share.
TEST(Allocation, EachViewGroupsTheSameValueItsOwnWay) {
    const std::vector<alloc::Holding> holdings = {
        {"AAPL", 500, "USD", "EQUITY", "NMS"},
        {"SAP.DE", 300, "EUR", "EQUITY", "GER"},
        {"IWDA.AS", 200, "EUR", "ETF", ""},
        {"SHORT", -50, "USD", "EQUITY", "NMS"},  // no slice for a negative value
        {"ZERO", 0, "CHF", "EQUITY", "EBS"},
    };
    const auto views = alloc::views(holdings);
    // Fatal on a mismatch, because the loop below indexes the expected table by the position of
    // the view; the slice counts are asserted for the same reason.
    ASSERT_EQ(views.size(), 4u);
    struct Expected {
        const char* id;
        std::vector<std::pair<std::string, double>> slices;  // label, value
    };
    // EUR sums 300 + 200 = 500 and ties with USD; the table expects EUR first although a USD
    // holding comes first in the input. USD and NMS stay at 500, not 450, as the -50 is left out
    // rather than subtracted, and the zero holding opens neither a CHF nor an EBS slice. EQUITY
    // appears as "Aktie" with 500 + 300 = 800, and the empty exchange as "Unbekannt".
    const Expected expected[] = {
        {"position", {{"AAPL", 500}, {"SAP.DE", 300}, {"IWDA.AS", 200}}},
        {"currency", {{"EUR", 500}, {"USD", 500}}},
        {"type", {{"Aktie", 800}, {"ETF", 200}}},
        {"exchange", {{"NMS", 500}, {"GER", 300}, {"Unbekannt", 200}}},
    };
    for (std::size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(views[i].id, expected[i].id);
        ASSERT_EQ(views[i].slices.size(), expected[i].slices.size());
        double shares = 0;
        for (std::size_t j = 0; j < views[i].slices.size(); ++j) {
            EXPECT_EQ(views[i].slices[j].label, expected[i].slices[j].first);
            EXPECT_DOUBLE_EQ(views[i].slices[j].value, expected[i].slices[j].second);
            // AAPL's 500 of 1000 must give 0.5. Had the -50 entered the total, the divisor would
            // be 950 and the shares would no longer match.
            EXPECT_DOUBLE_EQ(views[i].slices[j].share, expected[i].slices[j].second / 1000);
            shares += views[i].slices[j].share;
        }
        EXPECT_DOUBLE_EQ(shares, 1);
    }
}

// With a single holding of 0 the total is 0 as well, so there is nothing to divide by; the views
// must come back without slices.
TEST(Allocation, NothingPositiveGivesEmptyViews) {
    for (const auto& v : alloc::views({{"X", 0, "EUR", "", ""}})) EXPECT_TRUE(v.slices.empty());
}

TEST(Allocation, SliceColoursStayApartBeyondTheKitsOwn) {
    for (std::size_t n : {1u, 6u, 7u, 10u, 11u, 40u}) {
        const auto colours = templates::sliceColours(n);
        ASSERT_EQ(colours.size(), n);
        // The set drops repeated colours, so it reaches size n only when all n differ. The size
        // check before it ensures that one colour is returned per slice.
        EXPECT_EQ(std::set<std::string>(colours.begin(), colours.end()).size(), n) << n;
    }
}

}  // namespace

// The "Wertpapiere" page through the real server: every symbol of the user's live portfolios'
// live activities once, across portfolios, with links to its stock page and its portfolios;
// nothing of other users or of deleted transactions; guests are refused.
#include <gtest/gtest.h>

#include "portfolio_world.h"

namespace {

// Adds nothing to the shared fixture, which brings the server, the signed-in anna and the guest.
class Securities : public testsupport::PortfolioWorld {};

TEST_F(Securities, ListsEverySecurityHeldOrOnceHeldAcrossPortfolios) {
    const std::uint64_t depot = createPortfolio(*anna, "Depot", "EUR");
    // The angle brackets in the name let the expected rows show that it is escaped in the link
    // text.
    const std::uint64_t rente = createPortfolio(*anna, "Rente <1>", "USD");
    addActivity(depot, "AAPL", "BUY", 10, 100, "USD", testsupport::day(2025, 3, 1));
    // Sells all 10 shares again, so Depot holds no AAPL any more and the symbol must be listed for
    // its past alone.
    addActivity(depot, "AAPL", "SELL", 10, 120, "USD", testsupport::day(2025, 5, 1));
    // The third AAPL activity is in the other portfolio. The single row then counts 3 and runs
    // from the first date of both, 01.03.2025, to the last, 01.05.2025.
    addActivity(rente, "AAPL", "BUY", 1, 110, "USD", testsupport::day(2025, 4, 1));
    addActivity(rente, "^GSPC", "BUY", 1, 5000, "USD", testsupport::day(2025, 2, 1));
    model::Activity gone =
        addActivity(depot, "GONE", "BUY", 1, 1, "EUR", testsupport::day(2025, 1, 1));
    // GONE had no other activity, so with this one deleted the symbol must vanish from the page
    // altogether.
    ASSERT_TRUE(server->db().remove(gone));
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    addActivity(createPortfolio(bert, "Bert", "EUR"), "BERT", "BUY", 1, 1, "EUR",
                testsupport::day(2025, 1, 1));

    auto r = anna->get("/securities");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const std::string& body = r->body;
    const std::string d = std::to_string(depot), p = std::to_string(rente);
    // Ordered by symbol; the sold-out AAPL stays, with both portfolios in the user's order.
    const std::string apple = R"(<tr><td><a class="fw-bold" href="/details?stock=AAPL">AAPL</a>)"
                              R"(</td><td><a href="/portfolio/)" +
                              d +
                              R"(">Depot</a>, )"
                              R"(<a href="/portfolio/)" +
                              p +
                              R"(">Rente &lt;1&gt;</a></td>)"
                              R"(<td>3</td><td>01.03.2025</td><td>01.05.2025</td></tr>)";
    // The caret is percent-encoded as %5E in the link but stands as it is in the visible text.
    const std::string index = R"(<tr><td><a class="fw-bold" href="/details?stock=%5EGSPC">^GSPC)"
                              R"(</a></td><td><a href="/portfolio/)" +
                              p +
                              R"(">Rente &lt;1&gt;)"
                              R"(</a></td><td>1</td><td>01.02.2025</td><td>01.02.2025</td></tr>)";
    // Whole rows are searched for, so a wrong count, date or link fails here; the two positions
    // then give the order.
    const auto a = body.find(apple), i = body.find(index);
    ASSERT_NE(a, std::string::npos) << body;
    ASSERT_NE(i, std::string::npos);
    EXPECT_LT(a, i);
    EXPECT_EQ(body.find("GONE"), std::string::npos);
    EXPECT_EQ(body.find("BERT"), std::string::npos);
    EXPECT_NE(body.find("<title>Wertpapiere</title>"), std::string::npos);

    // cara has no portfolio at all, and the page still answers 200 with a hint instead of an
    // error.
    testsupport::BrowserSession cara("127.0.0.1", server->port());
    ASSERT_TRUE(cara.signIn("cara"));
    auto empty = cara.get("/securities");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_NE(empty->body.find("Noch keine Wertpapiere."), std::string::npos);
    expectError(guest->get("/securities"), 401, "Nicht angemeldet");
}

}  // namespace

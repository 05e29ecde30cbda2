// Failing outside services never fail a portfolio page, and a page stuck on a hanging quote
// service never holds up other visitors.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_service.h"
#include "test_server.h"
#include "visitor.h"

using namespace std::chrono_literals;
using testsupport::FakeAnswer;
using testsupport::Visitor;

namespace {

// A signed-in owner of a EUR portfolio with a USD purchase of last year and a EUR purchase.
struct Owner {
    Visitor visitor;
    std::string portfolioPath;

    explicit Owner(int port) : visitor("127.0.0.1", port) {
        EXPECT_TRUE(visitor.signUpAndLogIn("owner"));
        auto created =
            visitor.post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "EUR"}});
        portfolioPath = created ? created->get_header_value("Location") : "";
        std::string id = portfolioPath.substr(portfolioPath.rfind('/') + 1);
        for (const char* stock : {"AAPL", "SAP.DE"})
            visitor.post("/portfolio/transaction", {{"portfolio_id", id},
                                                    {"type", "BUY"},
                                                    {"stock", stock},
                                                    {"amount", "2"},
                                                    {"price", "100"},
                                                    {"date", "2025-03-03"}});
    }
};

app::Settings settingsFor(const std::string& quotes, const std::string& rates) {
    app::Settings s;
    s.quoteBaseUrl = quotes;
    s.rateBaseUrl = rates;
    s.fallbackRateBaseUrl = rates;
    return s;
}

}  // namespace

TEST(OutsideFaults, PagesAnswerWithFallbacksWhenServicesFail) {
    testsupport::RefusingAddress refusing;
    testsupport::FakeService failingRates;
    failingRates.answerUnscripted({500, "down", "text/plain"});
    // The currency is asked when recording; with the quote service refusing, the base currency
    // is taken, so both activities are in EUR and need no rate. One more portfolio in USD makes
    // the rates matter.
    testsupport::TestServer server(
        settingsFor("http://127.0.0.1:" + std::to_string(refusing.port()), failingRates.baseUrl()));
    Owner owner(server.port());
    auto usd = owner.visitor.post("/portfolio/create", {{"name", "USD"}, {"base_currency", "USD"}});
    ASSERT_TRUE(usd);
    std::string usdPath = usd->get_header_value("Location");
    std::string usdId = usdPath.substr(usdPath.rfind('/') + 1);
    // Stored in EUR by hand (the quote service is unreachable), shown in a USD portfolio.
    ASSERT_TRUE(server.db().exec(
        "INSERT INTO activities (portfolio_id, stock, type, amount, price, currency, date) VALUES "
        "(?, 'SAP.DE', 'BUY', 1, 50, 'EUR', '2025-03-03 00:00:00+00:00')",
        {usdId}));

    for (const std::string& path : {owner.portfolioPath, usdPath}) {
        testsupport::StdoutCapture out;
        auto page = owner.visitor.get(path);
        std::string log = out.text();
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->status, 200) << path;
        EXPECT_NE(log.find("Warning: Could not get current price for SAP.DE: failed to fetch stock "
                           "data: Fehler beim Abrufen der URL: "),
                  std::string::npos)
            << log;
        if (path == usdPath) {
            EXPECT_NE(page->body.find("Conv. Error"), std::string::npos);
            EXPECT_NE(log.find("Warning: Could not convert price for SAP.DE: "), std::string::npos);
        }
    }
}

TEST(OutsideFaults, AHangingQuoteServiceDoesNotHoldUpOtherVisitors) {
    testsupport::FakeService quotes, rates;
    quotes.answerUnscripted({200, R"({"chart":{"result":[{"meta":{"currency":"EUR"}}]}})"});
    rates.answerUnscripted({200, R"({"rates":{"EUR":1}})"});
    testsupport::TestServer server(settingsFor(quotes.baseUrl(), rates.baseUrl()));
    Owner owner(server.port());
    quotes.answerUnscripted(FakeAnswer(200, "{}").hanging());

    std::atomic<int> pagesAnswered{0};
    std::vector<std::thread> waiting;
    for (int i = 0; i < 32; ++i)
        waiting.emplace_back([&] {
            Visitor v("127.0.0.1", server.port());
            v.setCookie(owner.visitor.cookie());
            if (auto r = v.get(owner.portfolioPath); r && r->status == 200) ++pagesAnswered;
        });
    std::this_thread::sleep_for(500ms);
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto guest = server.client()->Get("/");
        ASSERT_TRUE(guest);
        EXPECT_EQ(guest->status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    for (auto& t : waiting) t.join();
    // Each page gave up on the quotes at its deadline and was valued at average cost.
    EXPECT_EQ(pagesAnswered.load(), 32);
}

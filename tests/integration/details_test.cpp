// The stock details page through the real server with a fake quote service: the error answers
// in the order of their checks, the streamed page for guests and signed-in users, and the values
// of the chart answer written into the page and its script.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "answer_checks.h"
#include "fake_service.h"
#include "server_fixture.h"
#include "session_cookie.h"
#include "stored_records.h"
#include "test_server.h"

using testsupport::addPortfolio;
using testsupport::addUser;
using testsupport::expectError;
using testsupport::FakeAnswer;
using testsupport::FakeService;
using testsupport::sessionCookie;

namespace {

// A one-year chart answer as the quote service sends it, with the meta record given.
std::string chartWithMeta(const nlohmann::json& meta) {
    // In this notation a list of pairs that start with a string becomes an object and other lists
    // become arrays, so the extra braces around the result and the quote are what make them
    // one-element arrays. The two timestamps lie one day apart and match the two closes by
    // position; the second close is null, a day without a price.
    nlohmann::json chart = {{"chart",
                             {{"result",
                               {{{"meta", meta},
                                 {"timestamp", {1719792000, 1719878400}},
                                 {"indicators", {{"quote", {{{"close", {189.84, nullptr}}}}}}}}}},
                              {"error", nullptr}}}};
    return chart.dump();
}

// Returned by value, so a test can overwrite single fields and keep the rest as a valid record.
nlohmann::json appleMeta() {
    return {{"symbol", "AAPL"},           {"regularMarketPrice", 189.84},
            {"exchangeName", "NMS"},      {"currency", "USD"},
            {"instrumentType", "EQUITY"}, {"exchangeTimezoneName", "America/New_York"},
            {"shortName", "Apple"},       {"longName", "Apple Inc."}};
}

class Details : public testsupport::ServerFixture {
  protected:
    // The quote service is a member and already listening here, so its address can go into the
    // settings before the server starts with them.
    void SetUp() override {
        app::Settings settings;
        settings.quoteBaseUrl = quotes.baseUrl();
        startServer(settings);
    }

    // Leaving out the cookie asks as a guest.
    httplib::Result get(const std::string& path, const std::string& cookie = "") {
        return client->Get(path, testsupport::cookieHeader(cookie));
    }

    // Returns the text from the opening tag up to, but not including, the closing one, so the
    // options can be compared as a whole. If the element is missing, the expectation is recorded
    // and substr then throws, which ends the test.
    static std::string selection(const std::string& body) {
        std::size_t from = body.find(R"(<select class="form-select" id="portfolio-select")");
        EXPECT_NE(from, std::string::npos);
        return body.substr(from, body.find("</select>", from) - from);
    }

    FakeService quotes;
};

TEST_F(Details, MissingOrEmptySymbolIsRefusedBeforeAnyQuoteRequest) {
    // Covers no query, an empty value, a name without an equals sign and a different parameter.
    // All count as a missing symbol.
    for (const char* path :
         {"/details", "/details?stock=", "/details?stock", "/details?other=AAPL"})
        expectError(get(path), 400, "Fehlender stock-Parameter");
    EXPECT_TRUE(quotes.requests().empty());
}

TEST_F(Details, FailedFetchIsAnsweredWithTheFetchMessage) {
    // The body is a readable chart without results, which would give the 404 page on its own. The
    // 500 shows that the service's status is checked before its body.
    quotes.answer("/v8/finance/chart/NOPE", {404, R"({"chart":{"result":null}})"});
    expectError(get("/details?stock=NOPE"), 500, "Fehler: HTTP Status 404 Not Found");

    testsupport::RefusingAddress refusing;
    app::Settings settings;
    settings.quoteBaseUrl = refusing.baseUrl();
    // The quote address is part of the settings a server is started with, so changing it takes a
    // new server. The client must be fetched again as well, since the old one belongs to the
    // server just replaced.
    server = std::make_unique<testsupport::TestServer>(settings);
    client = server->client();
    auto r = get("/details?stock=AAPL");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->body.rfind("Fehler beim Abrufen der URL: ", 0), 0u) << r->body;
}

TEST_F(Details, UnreadableChartAnswersGiveTheParseMessage) {
    // One body is not JSON, one gives the price as text, and one has an object where the list of
    // results belongs. The last two parse as JSON but do not fit the expected types.
    const char* bodies[] = {
        "<html>rate limited</html>",
        R"({"chart":{"result":[{"meta":{"regularMarketPrice":"189.84"}}]}})",
        R"({"chart":{"result":{"meta":{}}}})",
    };
    for (const char* body : bodies) {
        quotes.answer("/v8/finance/chart/AAPL", {200, body});
        auto r = get("/details?stock=AAPL");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500) << body;
        EXPECT_EQ(r->body.rfind("Fehler beim Parsen der Daten: ", 0), 0u) << r->body;
        // The answer must be longer than the prefix with its line break, so some detail of the
        // parse error has to be included.
        EXPECT_GT(r->body.size(), std::string("Fehler beim Parsen der Daten: \n").size()) << body;
        EXPECT_EQ(r->body.back(), '\n');
    }
}

TEST_F(Details, ChartWithoutResultsIsNotFound) {
    // An empty list, a null, a missing result and a missing chart all mean "no data" and give 404.
    // Only a value of the wrong type counts as unreadable and gives 500.
    for (const char* body : {R"({"chart":{"result":[],"error":null}})",
                             R"({"chart":{"result":null}})", R"({"chart":{}})", "{}"}) {
        quotes.answer("/v8/finance/chart/GONE", {200, body});
        expectError(get("/details?stock=GONE"), 404,
                    "Keine Kursdaten für dieses Wertpapier gefunden");
    }
}

TEST_F(Details, GuestGetsTheStreamedPageWithTheAnswersMetadata) {
    // Asked in lower case: the page shows the symbol as the service spells it.
    quotes.answer("/v8/finance/chart/aapl", {200, chartWithMeta(appleMeta())});
    auto r = get("/details?stock=aapl");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Rendered into the answer as it goes, not buffered first.
    EXPECT_EQ(r->get_header_value("Transfer-Encoding"), "chunked");
    const std::string& body = r->body;
    EXPECT_NE(body.find("<title>Apple Inc.</title>"), std::string::npos);
    // The page's last seven characters are the closing tag, so the stream ran to its end and
    // nothing follows it.
    EXPECT_EQ(body.rfind("</html>"), body.size() - 7);
    for (const char* line :
         {"<li><strong>Name:</strong> Apple Inc.</li>", "<li><strong>Symbol:</strong> AAPL</li>",
          "<li><strong>Währung:</strong> USD</li>", "<li><strong>Börse:</strong> NMS</li>",
          "<li><strong>Zeitzone:</strong> America/New_York</li>",
          "<li><strong>Aktueller Preis:</strong> 189.84 USD</li>",
          "<li><strong>Instrumenttyp:</strong> EQUITY</li>",
          R"(<div class="page-pretitle">AAPL</div>)", ">AAPL zu Portfolio hinzufügen</h5>",
          R"(name="stock" value="AAPL" readonly>)",
          R"(name="price" step="0.01" min="0" value="189.84" required>)",
          "const stockSymbol = \"AAPL\";"})
        EXPECT_NE(body.find(line), std::string::npos) << line;
    // The requested spelling must not appear anywhere, neither in the links nor in the script; the
    // symbol in the answer replaces it throughout.
    EXPECT_EQ(body.find("aapl"), std::string::npos);
    // Only the placeholder option: the browser refuses to submit the required selection.
    EXPECT_EQ(selection(body), R"(<select class="form-select" id="portfolio-select" )"
                               R"(name="portfolio_id" required>)"
                               R"(<option value="">Wählen Sie ein Portfolio</option>)");
    EXPECT_NE(body.find(">Login</button>"), std::string::npos);

    // The one-year chart, and beside it the split history.
    auto reqs = quotes.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // Collected in a set because the order in which the two requests arrive is not fixed. The size
    // is asserted first, so both indices exist.
    std::set<std::string> queries{reqs[0].query, reqs[1].query};
    EXPECT_EQ(queries, (std::set<std::string>{"range=1y&interval=1d&events=history",
                                              "range=max&interval=1mo&events=split"}));
}

TEST_F(Details, SignedInUserChoosesAmongOwnPortfolios) {
    model::User alice = addUser(server->db(), "alice");
    model::User bob = addUser(server->db(), "bob");
    model::Portfolio depot = addPortfolio(server->db(), alice, "Depot <A&B>", "EUR");
    // Bob's portfolio is created between Alice's two, so her list is only right if it is filtered
    // by owner.
    addPortfolio(server->db(), bob, "Bobs", "USD");
    model::Portfolio swiss = addPortfolio(server->db(), alice, "Schweiz", "CHF");

    quotes.answer("/v8/finance/chart/AAPL", {200, chartWithMeta(appleMeta())});
    auto r = get("/details?stock=AAPL", sessionCookie(*server, "alice"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The expected text fixes the order of creation, the currency in brackets and the escaping:
    // "Depot <A&B>" must arrive as "Depot &lt;A&amp;B&gt;". The IDs are taken from the stored
    // records, not assumed.
    std::string expected = R"(<select class="form-select" id="portfolio-select" )"
                           R"(name="portfolio_id" required>)"
                           R"(<option value="">Wählen Sie ein Portfolio</option>)"
                           R"(<option value=")" +
                           std::to_string(depot.ID) +
                           R"(">Depot &lt;A&amp;B&gt; (EUR)</option><option value=")" +
                           std::to_string(swiss.ID) + R"(">Schweiz (CHF)</option>)";
    EXPECT_EQ(selection(r->body), expected);
    EXPECT_NE(r->body.find(R"(action="/user/logout")"), std::string::npos);
}

TEST_F(Details, UnverifiableCookieIsLoggedAndServedAsGuest) {
    quotes.answer("/v8/finance/chart/AAPL", {200, chartWithMeta(appleMeta())});
    std::string forged = sessionCookie(*server, "alice");
    // Replaces the last character by one that is sure to differ, whichever it was, so the cookie
    // keeps its length but no longer matches what was issued.
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    // Has to exist before the request, because the message is written while the page is being
    // served.
    testsupport::StdoutCapture out;
    auto r = get("/details?stock=AAPL", forged);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find(">Login</button>"), std::string::npos);
    EXPECT_EQ(out.text().rfind("Session error in DetailsHandler: ", 0), 0u);
}

TEST_F(Details, NumbersInDefaultTextAndThePenceSuffix) {
    nlohmann::json meta = appleMeta();
    meta["symbol"] = "BIG.L";
    // Large enough to switch the default number text to an exponent: 1234567.5 becomes
    // 1.2345675e+06, whereas 189.84 stays plain. The same text goes into the price field of the
    // form.
    meta["regularMarketPrice"] = 1234567.5;
    meta["currency"] = "GBp";
    quotes.answer("/v8/finance/chart/BIG.L", {200, chartWithMeta(meta)});
    auto r = get("/details?stock=BIG.L");
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("<strong>Aktueller Preis:</strong> 1.2345675e+06 GBp</li>"),
              std::string::npos);
    EXPECT_NE(r->body.find(R"(value="1.2345675e+06" required><span class="input-group-text">)"
                           R"(GBp</span>)"),
              std::string::npos);

    // Missing fields show as empty text and 0.
    quotes.answer("/v8/finance/chart/BARE", {200, R"({"chart":{"result":[{}]}})"});
    auto bare = get("/details?stock=BARE");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 200);
    EXPECT_NE(bare->body.find("<title></title>"), std::string::npos);
    EXPECT_NE(bare->body.find("<strong>Aktueller Preis:</strong> 0</li>"), std::string::npos);
    EXPECT_NE(bare->body.find("const stockSymbol = \"\";"), std::string::npos);
}

TEST_F(Details, SymbolIsEncodedOutwardsAndEscapedInPageAndScript) {
    // An index symbol travels as one encoded path segment.
    nlohmann::json index = appleMeta();
    index["symbol"] = "^GSPC";
    // The server decodes %5E from the browser's query and has to encode it again for its own
    // request. The answer is registered under the encoded path, so a raw "^" would not find it.
    quotes.answer("/v8/finance/chart/%5EGSPC", {200, chartWithMeta(index)});
    auto r = get("/details?stock=%5EGSPC");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("const stockSymbol = \"^GSPC\";"), std::string::npos);

    // A symbol that tries to end the string or the script element.
    nlohmann::json hostile = appleMeta();
    // Combines the characters that matter in a script string: the quote and the backslash, the
    // angle brackets that could close the element, the ampersand, and U+2028 and U+2029, which
    // older JavaScript treats as line ends.
    hostile["symbol"] = "X\"</script><script>alert(1)//&\u2028\u2029\\";
    hostile["longName"] = "<b>Evil</b>";
    hostile["currency"] = "</script>$";
    quotes.answer("/v8/finance/chart/EVIL", {200, chartWithMeta(hostile)});
    auto e = get("/details?stock=EVIL");
    ASSERT_TRUE(e);
    const std::string& body = e->body;
    EXPECT_NE(
        body.find("const stockSymbol = "
                  R"("X\"\u003c/script\u003e\u003cscript\u003ealert(1)//\u0026\u2028\u2029\\";)"),
        std::string::npos);
    EXPECT_NE(body.find(R"(const stockCurrency = "\u003c/script\u003e$";)"), std::string::npos);
    EXPECT_EQ(body.find("<script>alert"), std::string::npos);
    EXPECT_EQ(body.find("<b>Evil</b>"), std::string::npos);
    EXPECT_NE(body.find("<title>&lt;b&gt;Evil&lt;/b&gt;</title>"), std::string::npos);
    // The same symbol is written differently in markup: the quote becomes &#34; and the brackets
    // become entities, because script escapes would show up there as plain text.
    EXPECT_NE(body.find("<strong>Symbol:</strong> X&#34;&lt;/script&gt;&lt;script&gt;"),
              std::string::npos);
}

}  // namespace

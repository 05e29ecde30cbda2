// The quote-service client against a fake quote service: what it asks, and every error text.
#include <gtest/gtest.h>

#include "fake_service.h"
#include "internal/config/config.h"
#include "internal/market/yahoo_utils.h"

using testsupport::FakeAnswer;
using testsupport::FakeService;
using testsupport::RawService;

namespace {

// Written out in full here, so that a change to the header the client sends makes a test fail.
constexpr const char* kBrowserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/15.1 Safari/605.1.15";

// Points the quote client at a fake service for each test. Some tests publish another address
// halfway through, and TearDown clears whichever one is in place.
class QuoteClient : public ::testing::Test {
  protected:
    // The base address ends in a slash here, and the paths expected below still begin with a
    // single one, so the client must join the two without doubling it.
    void SetUp() override { config::publish({.quoteBaseUrl = quotes.baseUrl() + "/"}); }
    void TearDown() override { config::publish({}); }
    FakeService quotes;
};

}  // namespace

TEST_F(QuoteClient, EachOperationAsksItsPathAndQueryWithTheBrowserAgent) {
    quotes.answer("/v1/finance/search", {200, R"({"quotes":[]})"});
    // The fake picks its answer by path alone, so this one serves both the year's chart and the
    // longest range, which differ only in the query.
    quotes.answer("/v8/finance/chart/AAPL", {200, "not json at all"});

    EXPECT_EQ(util::StockSearch("apple").value_or("?"), R"({"quotes":[]})");
    // A 200 answer comes back unchanged, JSON or not.
    EXPECT_EQ(util::FetchYahooFinanceData("AAPL").value_or("?"), "not json at all");
    EXPECT_EQ(util::FetchYahooFinanceDataMax("AAPL").value_or("?"), "not json at all");

    auto reqs = quotes.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].target, "/v1/finance/search?q=apple");
    EXPECT_EQ(reqs[1].target, "/v8/finance/chart/AAPL?range=1y&interval=1d&events=history");
    EXPECT_EQ(reqs[2].target, "/v8/finance/chart/AAPL?range=max&interval=1mo&events=div");
    for (const auto& r : reqs) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.header("User-Agent"), kBrowserAgent);
    }
}

TEST_F(QuoteClient, ASearchTextWithBlanksAmpersandAndHashReachesTheServiceWhole) {
    quotes.answer("/v1/finance/search", {200, "{}"});
    ASSERT_TRUE(util::StockSearch("AT&T #1 plc+co"));
    auto reqs = quotes.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // "&" would end the parameter, "#" would start a fragment that is never sent, and "+" would be
    // read as a blank. They go out as %26, %23 and %2B, and a blank as %20.
    EXPECT_EQ(reqs[0].query, "q=AT%26T%20%231%20plc%2Bco");
    // What the service reads from it: one parameter with the whole text.
    httplib::Params params;
    httplib::detail::parse_query_text(reqs[0].query, params);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params.begin()->second, "AT&T #1 plc+co");
}

TEST_F(QuoteClient, ASymbolWithSlashOrQuestionMarkStaysOnePathSegment) {
    quotes.answer("/v8/finance/chart/BRK%2FB%3Fx", {200, "chart"});
    EXPECT_EQ(util::FetchYahooFinanceData("BRK/B?x").value_or("?"), "chart");
    auto reqs = quotes.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // Unescaped, the slash would split the symbol into two segments and the question mark would
    // begin the query.
    EXPECT_EQ(reqs[0].rawPath, "/v8/finance/chart/BRK%2FB%3Fx");
    EXPECT_EQ(reqs[0].query, "range=1y&interval=1d&events=history");
}

TEST_F(QuoteClient, ADotSymbolIsRefusedInsteadOfAskingAnotherPath) {
    const std::string prefix = "Fehler beim Erstellen der Anfrage: ";
    for (std::string symbol : {".", ".."}) {
        // "." and ".." are steps within a path, which a URL resolves away: the chart path followed
        // by ".." would end up at /v8/finance/ and ask for something else.
        SCOPED_TRACE(symbol);
        for (const auto& r :
             {util::FetchYahooFinanceData(symbol), util::FetchYahooFinanceDataMax(symbol)}) {
            ASSERT_FALSE(r);
            // rfind with position 0 matches only at the start, so this checks that the message
            // begins with the prefix.
            EXPECT_EQ(r.error().message.rfind(prefix, 0), 0u) << r.error().message;
        }
    }
    // The same for charts asked side by side, as a page view asks them.
    quotes.answer("/v8/finance/chart/AAPL", {200, "aapl"});
    std::vector<std::string> got(2);
    platform::httpclient::Batch batch;
    auto& lane = batch.lane(2, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    // Each callback writes only to its own slot, so the order in which the answers arrive does not
    // matter. Returning nullopt means that no further request follows.
    for (std::size_t i = 0; i < 2; ++i)
        batch.add(lane, {util::yearChartRequest(i == 0 ? ".." : "AAPL"),
                         [&, i](platform::httpclient::Outcome o)
                             -> std::optional<platform::httpclient::Request> {
                             auto r = util::quoteBody(std::move(o));
                             got[i] = r ? *r : r.error().message;
                             return std::nullopt;
                         }});
    // The callbacks hold references to `got`, which is therefore read only after run() has
    // returned.
    batch.run();
    // The refused request reports its error in its own slot and does not stop the one beside it.
    EXPECT_EQ(got[0].rfind(prefix, 0), 0u) << got[0];
    EXPECT_EQ(got[1], "aapl");
    auto reqs = quotes.requests();
    // Only AAPL was asked. The requests for the dot symbols, from the loop above as well as from
    // the batch, never reached the service.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].rawPath, "/v8/finance/chart/AAPL");

    // Dots within a symbol are the usual exchange suffixes and go out as they are.
    quotes.answer("/v8/finance/chart/...", {200, "dots"});
    EXPECT_EQ(util::FetchYahooFinanceData("...").value_or("?"), "dots");
}

TEST_F(QuoteClient, AnyStatusButExactly200FailsWithTheStatusLine) {
    quotes.answer("/v8/finance/chart/NOPE", {404, R"({"chart":{"error":"not found"}})"});
    // 204 is a success in HTTP, but it brings no chart, so the client treats it as a failure like
    // the 404.
    quotes.answer("/v8/finance/chart/EMPTY", {204, ""});
    EXPECT_EQ(util::FetchYahooFinanceData("NOPE").error().message,
              "Fehler: HTTP Status 404 Not Found");
    EXPECT_EQ(util::FetchYahooFinanceDataMax("EMPTY").error().message,
              "Fehler: HTTP Status 204 No Content");

    // The reason phrase is an unusual one on purpose: the message must repeat what the service
    // sent and not a standard text for 429.
    RawService odd("HTTP/1.1 429 Slow Down Please\r\nContent-Length: 0\r\n\r\n");
    config::publish({.quoteBaseUrl = odd.baseUrl()});
    EXPECT_EQ(util::StockSearch("x").error().message, "Fehler: HTTP Status 429 Slow Down Please");
}

// Three failures at three stages, each with its own prefix: no connection, an answer that breaks
// off, and an address from which no request can be made.
TEST_F(QuoteClient, TransportAndReadFailuresCarryTheirPrefix) {
    testsupport::RefusingAddress refusing;
    config::publish({.quoteBaseUrl = refusing.baseUrl()});
    auto refused = util::FetchYahooFinanceData("AAPL");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message.rfind("Fehler beim Abrufen der URL: ", 0), 0u)
        << refused.error().message;
    // Some reason must follow the prefix. Its wording comes from the layers below, so only the
    // length is checked.
    EXPECT_GT(refused.error().message.size(), std::string("Fehler beim Abrufen der URL: ").size());

    // The header promises 500 bytes and the body ends after a few, so the failure comes while
    // reading, after a status of 200.
    RawService truncated("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"chart\":");
    config::publish({.quoteBaseUrl = truncated.baseUrl()});
    auto broken = util::StockSearch("x");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message.rfind("Fehler beim Lesen der Antwort: ", 0), 0u)
        << broken.error().message;

    // The bracket opens an IPv6 address and is never closed, so the address cannot be parsed.
    config::publish({.quoteBaseUrl = "http://[broken"});
    auto uncreatable = util::StockSearch("x");
    ASSERT_FALSE(uncreatable);
    EXPECT_EQ(uncreatable.error().message.rfind("Fehler beim Erstellen der Anfrage: ", 0), 0u)
        << uncreatable.error().message;
}

// The client does not refuse an empty text or symbol. The query keeps its "q=" with nothing behind
// it, and the chart path ends in its slash.
TEST_F(QuoteClient, AnEmptyArgumentIsSentAsItIs) {
    quotes.answer("/v1/finance/search", {200, "{}"});
    quotes.answer("/v8/finance/chart/", {200, "{}"});
    ASSERT_TRUE(util::StockSearch(""));
    ASSERT_TRUE(util::FetchYahooFinanceData(""));
    auto reqs = quotes.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/v1/finance/search?q=");
    EXPECT_EQ(reqs[1].target, "/v8/finance/chart/?range=1y&interval=1d&events=history");
}

// The market-data routes through the real server, with a fake quote service behind it, and the
// trading-currency lookup of the full program.
#include <gtest/gtest.h>

#include "answer_checks.h"
#include "fake_service.h"
#include "internal/service/stock_currency.h"
#include "server_fixture.h"
#include "test_server.h"

using testsupport::expectError;
using testsupport::expectJson;
using testsupport::FakeAnswer;
using testsupport::FakeService;

namespace {

// The queries the fake service must receive, including the order of their parameters: a year of
// daily prices for the chart and the currency lookup, the whole range for dividends.
const char* kOneYear = "range=1y&interval=1d&events=history";
const char* kMax = "range=max&interval=1mo&events=div";

class MarketApi : public testsupport::ServerFixture {
  protected:
    // The fake service is a member and so exists before this runs. Its address has to be in the
    // settings before the server starts, or the routes would not ask the fake.
    void SetUp() override {
        app::Settings settings;
        settings.quoteBaseUrl = quotes.baseUrl();
        startServer(settings);
        client->set_url_encode(false);  // targets go out exactly as written here
    }

    FakeService quotes;
};

}  // namespace

TEST_F(MarketApi, ChartRouteDefaultsToIdiaAndPassesTheAnswerThrough) {
    // Not valid JSON on purpose, and with a blank at the end: it can come back unchanged only if
    // the route passes the text on without parsing and rewriting it.
    const std::string chart = R"({"chart":{"result":[{"timestamp":[1],"odd":<>}]}} )";
    quotes.answer("/v8/finance/chart/IDIA.SW", {200, chart});
    quotes.answer("/v8/finance/chart/BRK%2FB", {200, "brk"});
    expectJson(client->Get("/api/yahoo"), chart);
    // An empty parameter is treated like a missing one and leads to the default symbol.
    expectJson(client->Get("/api/yahoo?stock="), chart);
    expectJson(client->Post("/api/yahoo", "", "text/plain"), chart);
    // The first of two stock parameters counts. Its %2F is a slash within the symbol and must
    // still be escaped in the request to the service, where a plain slash would start a new path
    // segment.
    expectJson(client->Get("/api/yahoo?stock=BRK%2FB&stock=OTHER"), "brk");
    auto reqs = quotes.requests();
    // Four calls led to four requests, so the repeated default symbol was asked for anew.
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].target, std::string("/v8/finance/chart/IDIA.SW?") + kOneYear);
    EXPECT_EQ(reqs[3].target, std::string("/v8/finance/chart/BRK%2FB?") + kOneYear);
}

TEST_F(MarketApi, AFailingServiceAnswers500WithTheClientsMessage) {
    // The one prepared answer serves both calls below, since the chart and the dividend route ask
    // for the same path and differ in the query.
    quotes.answer("/v8/finance/chart/NOPE", {404, "{}"});
    expectError(client->Get("/api/yahoo?stock=NOPE"), 500, "Fehler: HTTP Status 404 Not Found");
    expectError(client->Get("/api/yahoomaxdividends?stock=NOPE"), 500,
                "Fehler: HTTP Status 404 Not Found");
    quotes.answer("/v1/finance/search", {503, ""});
    expectError(client->Get("/api/stocksearch?q=x"), 500,
                "Fehler: HTTP Status 503 Service Unavailable");
}

TEST_F(MarketApi, ADotSymbolAsksNoOtherPathOfTheService) {
    // As a path segment, ".." would lead from /v8/finance/chart/ up to /v8/finance/. The request
    // is refused while it is being built, which is why the fake must have seen nothing at the end.
    expectError(client->Get("/api/yahoo?stock=.."), 500,
                "Fehler beim Erstellen der Anfrage: path \"/v8/finance/chart/..\" has the segment "
                "\"..\"");
    expectError(client->Get("/api/yahoomaxdividends?stock=."), 500,
                "Fehler beim Erstellen der Anfrage: path \"/v8/finance/chart/.\" has the segment "
                "\".\"");
    EXPECT_TRUE(quotes.requests().empty());
}

TEST_F(MarketApi, SearchRouteNeedsQAndForwardsItWhole) {
    expectError(client->Get("/api/stocksearch"), 400, "Fehlender q-Parameter");
    expectError(client->Get("/api/stocksearch?q="), 400, "Fehlender q-Parameter");
    expectError(client->Get("/api/yahoomaxdividends"), 400, "Fehlender stock-Parameter");
    expectError(client->Get("/api/yahoomaxdividends?stock="), 400, "Fehlender stock-Parameter");
    // A missing and an empty parameter are both refused before the service is asked.
    EXPECT_TRUE(quotes.requests().empty());

    const std::string found = R"({"quotes":[{"symbol":"T","longname":"AT&T Inc."}]})";
    quotes.answer("/v1/finance/search", {200, found});
    expectJson(client->Get("/api/stocksearch?q=AT%26T+%23+inc"), found);
    ASSERT_EQ(quotes.requests().size(), 1u);
    // The text "AT&T # inc" is decoded from the visitor's request and encoded anew for the
    // service. Unescaped, its "&" would start another parameter and its "#" would cut off the rest
    // of the query.
    EXPECT_EQ(quotes.requests()[0].query, "q=AT%26T%20%23%20inc");
}

TEST_F(MarketApi, DividendRouteListsMillisecondsAndAmountsOrNull) {
    const std::string path = "/v8/finance/chart/KO";
    // The dates are in seconds and the route answers in milliseconds, so 1700000000 becomes
    // 1700000000000. The whole amount 2 is written without decimals, and the unknown field "extra"
    // is ignored.
    quotes.answer(path, {200, R"({"chart":{"result":[{"events":{"dividends":{
        "1700000000":{"amount":0.46,"date":1700000000},
        "1710000000":{"amount":2,"date":1710000000},
        "1720000000":{"amount":0.3,"date":1720000000,"extra":"x"}}}}]}})"});
    expectJson(client->Get("/api/yahoomaxdividends?stock=KO"),
               "[[1700000000000,0.46],[1710000000000,2],[1720000000000,0.3]]\n");
    EXPECT_EQ(quotes.requests().at(0).target, path + "?" + kMax);

    // Four ways of having no dividends: no result, a result without events, events without
    // dividends and an empty object. They are answered with null and not with an error.
    for (const char* empty : {R"({"chart":{"result":[]}})", R"({"chart":{"result":[{}]}})",
                              R"({"chart":{"result":[{"events":{}}]}})", R"({})"}) {
        quotes.answer(path, {200, empty});
        expectJson(client->Get("/api/yahoomaxdividends?stock=KO"), "null\n");
    }

    // Here "result" is an object where a list belongs. A wrong type is an error, unlike a missing
    // part. The check with rfind at position 0 compares the start of the message and leaves its
    // technical rest open.
    quotes.answer(path, {200, R"({"chart":{"result":{"events":{}}}})"});
    auto r = client->Get("/api/yahoomaxdividends?stock=KO");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->body.rfind("Fehler beim Parsen der Yahoo-Dividenden-Daten: json: ", 0), 0u)
        << r->body;
}

TEST_F(MarketApi, StockCurrencyIsTheMetaCurrencyAsGiven) {
    const std::string path = "/v8/finance/chart/VOD.L";
    quotes.answer(path, {200, R"({"chart":{"result":[{"meta":{"currency":"GBp"}}]}})"});
    // The lookup is called directly and not through a route, yet it asks the fake service with the
    // same query as the chart route. The lower-case p must survive: "GBp" means pence, and turning
    // it into "GBP" would make prices a hundred times too large.
    EXPECT_EQ(service::getStockCurrency(service::currencyOfFullChart, "VOD.L").value_or("?"),
              "GBp");
    EXPECT_EQ(quotes.requests().at(0).target, path + "?" + kOneYear);

    // No currency field, an empty one and no result at all end in the same error, so a caller does
    // not get an empty currency as a success.
    for (const char* none :
         {R"({"chart":{"result":[{"meta":{}}]}})",
          R"({"chart":{"result":[{"meta":{"currency":""}}]}})", R"({"chart":{"result":[]}})"}) {
        quotes.answer(path, {200, none});
        auto r = service::getStockCurrency(service::currencyOfFullChart, "VOD.L");
        ASSERT_FALSE(r) << none;
        EXPECT_EQ(r.error().message, "currency not found in response");
    }

    // The full record reads everything, so a wrong type outside "meta" fails the lookup with
    // the parse error itself; a failing service passes its error on unchanged.
    quotes.answer(path, {200, R"({"chart":{"result":[{"meta":{"currency":"GBp"},
                                   "timestamp":["x"]}]}})"});
    auto wrong = service::getStockCurrency(service::currencyOfFullChart, "VOD.L");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message.rfind("json: ", 0), 0u) << wrong.error().message;
    quotes.answer(path, {500, ""});
    EXPECT_EQ(service::getStockCurrency(service::currencyOfFullChart, "VOD.L").error().message,
              "Fehler: HTTP Status 500 Internal Server Error");
}

// The lean program's currency module and cache administration: latest rates only, one hour per
// pair, no fallback, and its own admin answers through the real (lean) server.
#include <gtest/gtest.h>

#include "fake_service.h"
#include "internal/config/config.h"
#include "internal/currency/currency.h"
#include "internal/edition/lean/currency.h"
#include "internal/edition/lean/templates/helpers.h"
#include "internal/market/yahoo_utils.h"
#include "internal/service/stock_currency.h"
#include "manual_clock.h"
#include "server_fixture.h"
#include "session_cookie.h"
#include "stored_records.h"
#include "test_server.h"

using namespace std::chrono_literals;
using testsupport::FakeAnswer;
using testsupport::FakeService;

namespace {

// Checks exchange rates against local fake services and a clock moved by hand, first by calling
// the currency functions directly, then through the admin routes of a running server. A conversion
// looks for its pair in a cache, asks the rate service if the entry is missing or an hour old, and
// stores the rate with the time of the fetch. Configuration and cache are shared by the whole
// process, so the fixtures reset what they changed. One test stands apart and reads a stock's
// currency from a chart answer.
class LeanCurrency : public ::testing::Test {
  protected:
    void SetUp() override {
        // The trailing slash is deliberate input: the request must still go to /v4/latest/USD with
        // a single slash. A later test publishes the address without it.
        config::publish({.rateBaseUrl = rates.baseUrl() + "/",
                         .fallbackRateBaseUrl = fallback.baseUrl(),
                         .clock = &clock});
    }
    // The published configuration points at this fixture's clock and services, which are about to
    // be destroyed. A cached USD_EUR would also look fresh to the next test, whose clock starts at
    // the same instant.
    void TearDown() override {
        config::publish({});
        util::lean::ClearCache();
    }

    FakeService rates;
    FakeService fallback;  // configured, and never to be asked
    testsupport::ManualClock clock{testsupport::civilTime(2025, 7, 4, 12, 0, 0, 7200)};
};

}  // namespace

TEST_F(LeanCurrency, TwoConversionsOfAPairWithinTheHourMakeOneRequest) {
    rates.answer("/v4/latest/USD", {200, R"({"base":"USD","rates":{"EUR":0.9}})"});
    EXPECT_EQ(util::lean::ConvertCurrency(10, "USD", "EUR").value(), 9);
    // One nanosecond short of the hour, so the entry still counts as fresh.
    clock.advance(1h - 1ns);
    EXPECT_EQ(util::lean::ConvertCurrency(20, "USD", "EUR").value(), 18);
    auto reqs = rates.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/v4/latest/USD");
    EXPECT_EQ(reqs[0].header("User-Agent"), "Quillmere/1.0");
    auto info = util::lean::GetCacheInfo();
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info.begin()->first, "USD_EUR");

    clock.advance(1ns);  // exactly one hour old: fetched again
    // The age runs from the fetch, not from the last use: the pair was read a nanosecond ago and
    // is requested again nevertheless.
    EXPECT_EQ(util::lean::GetExchangeRate("USD", "EUR").value(), 0.9);
    EXPECT_EQ(rates.requests().size(), 2u);
    EXPECT_EQ(util::lean::GetCacheInfo().at("USD_EUR"), clock.now());
}

TEST_F(LeanCurrency, LastYearsTransactionIsConvertedAtTodaysRate) {
    rates.answer("/v4/latest/USD", {200, R"({"rates":{"EUR":0.5}})"});
    model::Activity a;
    a.Currency = "USD";
    a.Price = 12;
    a.Amount = 3;
    // The old date must have no influence: 12 * 0.5 gives 6.00, and 3 * 12 * 0.5 gives 18.00, both
    // at the latest rate.
    a.Date = *platform::midnightUTC({2024, 3, 15});
    EXPECT_EQ(templates::lean::getConvertedPrice(a, "EUR"), "6.00 EUR");
    EXPECT_EQ(templates::lean::getConvertedTotal(a, "EUR"), "18.00 EUR");
    auto reqs = rates.requests();
    ASSERT_EQ(reqs.size(), 1u);  // one latest-rate request serves both
    EXPECT_EQ(reqs[0].target, "/v4/latest/USD");
}

TEST_F(LeanCurrency, A500AnswerFailsTheConversionWithoutFallback) {
    rates.answer("/v4/latest/USD", {500, "down"});
    auto r = util::lean::ConvertCurrency(10, "USD", "EUR");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "API returned status 500");
    model::Activity a;
    a.Currency = "USD";
    a.Price = 1;
    // The template helper turns the error into a text for the page instead of passing it on.
    EXPECT_EQ(templates::lean::getConvertedPrice(a, "EUR"), "Umrechnungsfehler");
    // One request from the direct conversion, one from the helper.
    EXPECT_EQ(rates.requests().size(), 2u);  // failures are not cached
    EXPECT_TRUE(fallback.requests().empty());
    EXPECT_TRUE(util::lean::GetCacheInfo().empty());
}

TEST_F(LeanCurrency, ErrorTextsAndEqualCodes) {
    // Equal codes give 1 without a request, so an unknown code is not noticed here.
    EXPECT_EQ(util::lean::GetExchangeRate("XXX", "XXX").value(), 1);
    EXPECT_EQ(util::lean::ConvertCurrency(4, "XXX", "XXX").value(), 4);
    EXPECT_TRUE(rates.requests().empty());

    struct Case {
        FakeAnswer answer;
        std::string message;  // exact, or the prefix when it ends in ": "
    };
    // All cases can share one pair because a failure leaves nothing in the cache; a stored rate
    // would make the next case succeed. A rate sent as a string counts as a parse error and is not
    // converted.
    for (const Case& c : {
             Case{{200, R"({"rates":{"GBP":1}})"}, "currency EUR not found in response"},
             Case{{200, R"({"rates":{"EUR":"1"}})"}, "error parsing JSON: "},
             Case{{404, ""}, "API returned status 404"},
         }) {
        rates.answer("/v4/latest/USD", c.answer);
        auto r = util::lean::GetExchangeRate("USD", "EUR");
        ASSERT_FALSE(r) << c.message;
        // What follows the prefix is detail that the test leaves open. Searching backwards from
        // position 0 can only match at the very start.
        if (c.message.ends_with(": "))
            EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << r.error().message;
        else
            EXPECT_EQ(r.error().message, c.message);
    }

    // The header promises 99 bytes and one arrives, so the failure comes while reading the body,
    // after the connection succeeded.
    testsupport::RawService truncated("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n{");
    testsupport::RefusingAddress refusing;
    for (const auto& [base, prefix] : std::vector<std::pair<std::string, std::string>>{
             {truncated.baseUrl(), "error reading response: "},
             {refusing.baseUrl(), "error fetching exchange rate: "},
             {"http://[unbalanced", "error creating request: "},
         }) {
        // Each turn replaces the whole configuration, so the clock has to be given again.
        config::publish({.rateBaseUrl = base, .clock = &clock});
        auto r = util::lean::GetExchangeRate("USD", "EUR");
        ASSERT_FALSE(r) << prefix;
        EXPECT_EQ(r.error().message.rfind(prefix, 0), 0u) << r.error().message;
    }

    rates.answer("/v4/latest/USD", {200, R"({"rates":{"EUR":0}})"});
    config::publish({.rateBaseUrl = rates.baseUrl(), .clock = &clock});
    EXPECT_EQ(util::lean::GetExchangeRate("USD", "EUR").value(), 0);  // a rate of 0 is a rate
    // Answered from the cache: a stored 0 must not be mistaken for a missing entry.
    EXPECT_EQ(util::lean::GetExchangeRate("USD", "EUR").value(), 0);
    EXPECT_EQ(rates.requestsTo("/v4/latest/USD").size(), 4u);  // three failures, one zero
}

TEST(LeanStockCurrency, ReadsOnlyTheMetadata) {
    FakeService quotes;
    config::publish({.quoteBaseUrl = quotes.baseUrl()});
    // The timestamp is text on purpose. A parser that read more than the metadata would fail on
    // it. The code comes back as GBp, with its case unchanged.
    quotes.answer("/v8/finance/chart/VOD.L",
                  {200, R"({"chart":{"result":[{"meta":{"currency":"GBp","tradingPeriods":{}},
                            "timestamp":["not a number"]}]}})"});
    EXPECT_EQ(service::getStockCurrency(service::currencyOfChartMeta, "VOD.L").value_or("?"),
              "GBp");
    quotes.answer("/v8/finance/chart/VOD.L", {200, R"({"chart":{"result":[]}})"});
    EXPECT_EQ(service::getStockCurrency(service::currencyOfChartMeta, "VOD.L").error().message,
              "currency not found in response");
    // No fixture cleans up here, and the address belongs to a service that ends with this test.
    config::publish({});
}

namespace {

// The tests fill the cache by direct calls and look at it over HTTP. That works because the server
// runs in the same process and its settings also apply to the direct calls.
class LeanRateAdmin : public testsupport::ServerFixture {
  protected:
    void SetUp() override {
        app::Settings settings;
        settings.rateBaseUrl = rates.baseUrl();
        startServer(settings, &clock, edition::lean());
        testsupport::addUser(server->db(), "anna");
        signedIn = {{"Cookie", testsupport::sessionCookie(*server, "anna")}};
        // A fatal failure inside a helper ends only that helper, so it is checked here before a
        // test runs.
        ASSERT_FALSE(HasFailure());  // the store could encode the session
    }
    // The override replaces the base teardown and must call it. The cache outlives the server, and
    // a leftover entry would break the test that expects size 0 at first.
    void TearDown() override {
        ServerFixture::TearDown();
        util::lean::ClearCache();
    }

    FakeService rates;
    // The last argument is the offset in seconds; 7200 appears as +02:00 in the info answer.
    testsupport::ManualClock clock{testsupport::civilTime(2025, 7, 4, 12, 0, 0, 7200)};
    httplib::Headers signedIn;
};

}  // namespace

TEST_F(LeanRateAdmin, InfoAndClearAnswerTheLeanObjects) {
    auto empty = client->Get("/api/admin/currency-cache-info", signedIn);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(empty->body, "{\"cache_size\":0,\"entries\":{},\"status\":\"success\"}\n");

    rates.answer("/v4/latest/USD", {200, R"({"rates":{"EUR":0.9}})"});
    rates.answer("/v4/latest/GBP", {200, R"({"rates":{"EUR":1.2}})"});
    ASSERT_TRUE(util::lean::ConvertCurrency(1, "USD", "EUR"));
    // Gives the second entry a fraction of a second, printed as 01.5 without padding zeros. The
    // answer lists GBP_EUR first although USD_EUR was fetched first.
    clock.advance(1500ms);
    ASSERT_TRUE(util::lean::ConvertCurrency(1, "GBP", "EUR"));
    auto info = client->Get("/api/admin/currency-cache-info", signedIn);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->body, R"({"cache_size":2,"entries":{"GBP_EUR":"2025-07-04T12:00:01.5+02:00",)"
                          R"("USD_EUR":"2025-07-04T12:00:00+02:00"},"status":"success"})"
                          "\n");

    auto clear = client->Post("/api/admin/clear-currency-cache", signedIn, "", "text/plain");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->status, 200);
    EXPECT_EQ(clear->body,
              "{\"message\":\"Currency cache cleared successfully\",\"status\":\"success\"}\n");
    EXPECT_TRUE(util::lean::GetCacheInfo().empty());
}

TEST_F(LeanRateAdmin, ChecksComeInOrderAndTheCleanRouteIsTheDashboard) {
    // Sent without a cookie and still answered 405, so the method is checked before the login. The
    // guest's POST further down has the right method and gets 401.
    auto wrongMethod = client->Get("/api/admin/clear-currency-cache");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
    EXPECT_EQ(wrongMethod->body, "Nur POST erlaubt\n");
    auto postInfo = client->Post("/api/admin/currency-cache-info", signedIn, "", "text/plain");
    ASSERT_TRUE(postInfo);
    EXPECT_EQ(postInfo->status, 405);
    EXPECT_EQ(postInfo->body, "Nur GET erlaubt\n");
    auto guest = client->Post("/api/admin/clear-currency-cache", "", "text/plain");
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->status, 401);
    EXPECT_EQ(guest->body, "Nicht angemeldet\n");

    // Either method gets the dashboard page with status 200, so the status alone does not tell a
    // caller that nothing was cleaned.
    for (bool post : {true, false}) {
        auto clean =
            post ? client->Post("/api/admin/clean-expired-cache", signedIn, "", "text/plain")
                 : client->Get("/api/admin/clean-expired-cache", signedIn);
        ASSERT_TRUE(clean);
        EXPECT_EQ(clean->status, 200);
        EXPECT_EQ(clean->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(clean->body.find("<title>Dashboard</title>"), std::string::npos);
    }
}

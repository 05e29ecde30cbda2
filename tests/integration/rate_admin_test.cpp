// The rate-cache administration routes through the real server: the order of the checks, and
// every answer byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include "answer_checks.h"
#include "fake_service.h"
#include "internal/config/config.h"
#include "internal/currency/currency.h"
#include "internal/edition/full/full.h"
#include "internal/session/session.h"
#include "manual_clock.h"
#include "server_fixture.h"
#include "session_cookie.h"
#include "stored_records.h"
#include "test_server.h"

using namespace std::chrono_literals;
using testsupport::expectError;
using testsupport::expectJson;
using testsupport::FakeAnswer;
using testsupport::FakeService;

namespace {

// Runs the server with both rate services pointed at one fake and with a clock that the tests move
// by hand. The rate cache belongs to the process, not to the server object, so a test can fill it
// by calling util directly and then look at it through the routes.
class RateAdmin : public testsupport::ServerFixture {
  protected:
    void SetUp() override {
        app::Settings settings;
        settings.rateBaseUrl = rates.baseUrl();
        // The fallback shares the fake service under a path prefix, so its answers are set apart
        // from the primary's: "/frankfurter/2025-06-30" against "/v4/historical/USD/2025-06-30".
        settings.fallbackRateBaseUrl = rates.baseUrl() + "/frankfurter";
        startServer(settings, &clock);
        testsupport::addUser(server->db(), "anna");
        signedIn = {{"Cookie", testsupport::sessionCookie(*server, "anna")}};
        // HasFailure also sees non-fatal failures recorded inside the helpers above, so no test
        // goes on with an unusable cookie.
        ASSERT_FALSE(HasFailure());  // the store could encode the session
    }
    void TearDown() override {
        ServerFixture::TearDown();
        // The cache outlives the fixture. Without this, a rate stored by one test would still be
        // there in the next, which may expect kEmptyInfo or a fixed number of requests.
        util::ClearCache();
    }

    // Sends a request with a free choice of method, so the tests can try wrong ones on the same
    // path. A transport failure gives a result without a response, which is why callers test the
    // result before they read its status.
    httplib::Result call(const std::string& method, const std::string& path,
                         const httplib::Headers& headers) {
        httplib::Request req;
        req.method = method;
        req.path = path;
        req.headers = headers;
        auto res = std::make_unique<httplib::Response>();
        httplib::Error err = httplib::Error::Success;
        bool ok = client->send(req, *res, err);
        return httplib::Result(ok ? std::move(res) : nullptr, err);
    }

    FakeService rates;
    // 4 July 2025, 12:00:00.25 at +02:00.
    testsupport::ManualClock clock{[] {
        auto t = testsupport::civilTime(2025, 7, 4, 12, 0, 0, 7200);
        // civilTime is given whole seconds here, so the quarter second is added as 250,000,000 ns.
        // It shows up as ".25" in the expected timestamps, and the 7200 seconds of offset as
        // "+02:00".
        t.unixNanos += 250000000;
        return t;
    }()};
    httplib::Headers signedIn;
    // Stays empty: a guest is a request without a cookie.
    httplib::Headers guest;
};

// An empty cache still lists both groups as empty objects, and the body ends with a newline. The
// comparison is of text, so key order counts too.
const char* kEmptyInfo =
    R"({"current_count":0,"current_rates":{},"historical_count":0,"historical_rates":{},)"
    R"("status":"success","total_entries":0})"
    "\n";

}  // namespace

TEST_F(RateAdmin, TheMethodIsCheckedBeforeTheSession) {
    // One entry is cached first, so that the last check of the test can show that the refused
    // requests left it in place.
    rates.answer("/v4/latest/USD", {200, R"({"rates":{"EUR":0.9}})"});
    ASSERT_TRUE(util::GetExchangeRate("USD", "EUR"));

    // The guest is the telling case: 405 instead of 401 shows that the method was looked at before
    // the session.
    for (const auto* headers : {&guest, &signedIn}) {
        expectError(call("GET", "/api/admin/clear-currency-cache", *headers), 405,
                    "Nur POST erlaubt");
        expectError(call("PUT", "/api/admin/clean-expired-cache", *headers), 405,
                    "Nur POST erlaubt");
        expectError(call("POST", "/api/admin/currency-cache-info", *headers), 405,
                    "Nur GET erlaubt");
        // An answer to HEAD carries no body, so there is no error text to compare and just the
        // status is checked.
        auto head = call("HEAD", "/api/admin/currency-cache-info", *headers);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 405);
    }
    expectError(call("POST", "/api/admin/clear-currency-cache", guest), 401, "Nicht angemeldet");
    expectError(call("POST", "/api/admin/clean-expired-cache", guest), 401, "Nicht angemeldet");
    expectError(call("GET", "/api/admin/currency-cache-info", guest), 401, "Nicht angemeldet");
    // A cookie that does not verify is a guest's.
    expectError(call("GET", "/api/admin/currency-cache-info",
                     {{"Cookie", std::string(session::kCookieName) + "=forged"}}),
                401, "Nicht angemeldet");
    // The comparison is exact; the server refuses a lower-case method itself, so the handler is
    // asked directly.
    http::Request lower;
    lower.method = "post";
    // With the valid session copied over, a refusal can come from the method alone.
    for (const auto& [name, value] : signedIn) lower.headers.add(name, value);
    http::Response res;
    handler::CleanExpiredCacheHandler(server->context(), lower, res);
    EXPECT_EQ(res.status, 405);
    EXPECT_EQ(util::GetDetailedCacheInfo().size(), 1u);  // none of them touched the cache
}

TEST_F(RateAdmin, EveryAnswerNamesTheInstanceWhoseCacheItIs) {
    // Host and process: two instances on one machine differ too.
    std::string expected = "/" + std::to_string(::getpid());
    const struct {
        const char* method;
        const char* path;
        const httplib::Headers* headers;
        int status;
    } cases[] = {
        {"GET", "/api/admin/currency-cache-info", &signedIn, 200},
        {"POST", "/api/admin/clear-currency-cache", &signedIn, 200},
        {"POST", "/api/admin/clean-expired-cache", &signedIn, 200},
        {"GET", "/api/admin/currency-cache-info", &guest, 401},
        {"GET", "/api/admin/clean-expired-cache", &signedIn, 405},
    };
    // The refusals are in the table as well: a 401 or 405 must name its instance just as a 200
    // does.
    for (const auto& c : cases) {
        auto r = call(c.method, c.path, *c.headers);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        std::string instance = r->get_header_value("X-Quillmere-Instance");
        // The length check asks for something in front of the slash; "/1234" alone, with an empty
        // host part, would satisfy ends_with.
        EXPECT_TRUE(instance.ends_with(expected) && instance.size() > expected.size())
            << c.method << " " << c.path << ": " << instance;
    }
}

TEST_F(RateAdmin, InfoListsEntriesByWhetherTheyWereStoredOnTheirDay) {
    expectJson(call("GET", "/api/admin/currency-cache-info", signedIn), kEmptyInfo);

    // The odd currency "<&>" serves two checks at once: its characters are escaped in the JSON,
    // and its place in the order differs between the raw and the escaped form.
    rates.answer("/v4/latest/USD", {200, R"({"rates":{"EUR":0.9,"<&>":2}})"});
    // The primary's 404 sends the historical lookup on to the fallback, whose 0.3 is the rate
    // found in the cache later.
    rates.answer("/v4/historical/USD/2025-06-30", {404, ""});
    rates.answer("/frankfurter/2025-06-30", {200, R"({"rates":{"EUR":0.3}})"});
    ASSERT_TRUE(util::GetExchangeRate("USD", "EUR"));
    ASSERT_TRUE(util::GetExchangeRate("USD", "<&>"));
    ASSERT_TRUE(
        util::GetHistoricalExchangeRate("USD", "EUR", *platform::midnightUTC({2025, 6, 30})));
    // The entries were stored at 12:00:00.25 and the clock stands still by itself, so the age is
    // exactly 1.5 hours. The 30 June rate was stored on 4 July and therefore counts as historical:
    // 2 current + 1 historical = 3.
    clock.advance(1h + 30min);
    // Keys sort by their own bytes ("<" before "E"), not by their escaped form.
    expectJson(call("GET", "/api/admin/currency-cache-info", signedIn),
               R"({"current_count":2,"current_rates":{)"
               R"("USD_\u003c\u0026\u003e_2025-07-04":{"age_hours":1.5,"date":"2025-07-04",)"
               R"("rate":2,"timestamp":"2025-07-04T12:00:00.25+02:00"},)"
               R"("USD_EUR_2025-07-04":{"age_hours":1.5,"date":"2025-07-04","rate":0.9,)"
               R"("timestamp":"2025-07-04T12:00:00.25+02:00"}},)"
               R"("historical_count":1,"historical_rates":{)"
               R"("USD_EUR_2025-06-30":{"age_hours":1.5,"date":"2025-06-30","rate":0.3,)"
               R"("timestamp":"2025-07-04T12:00:00.25+02:00"}},)"
               R"("status":"success","total_entries":3})"
               "\n");
}

TEST_F(RateAdmin, YesterdaysEntryForYesterdayStaysCurrentUntilTwentyFourHoursOld) {
    // The offset is zero, hence the "Z" in the expected timestamp. The rate is stored on 3 July
    // for 3 July, which makes it a current entry.
    clock.set(testsupport::civilTime(2025, 7, 3, 22, 0, 0, 0));
    rates.answer("/v4/latest/USD", {200, R"({"rates":{"EUR":0.9}})"});
    ASSERT_TRUE(util::GetExchangeRate("USD", "EUR"));
    // The date has changed but the entry is 12 hours old, so it is still listed as current.
    clock.advance(12h);  // 4 July, 10:00
    const std::string info = R"({"current_count":1,"current_rates":{"USD_EUR_2025-07-03":)"
                             R"({"age_hours":12,"date":"2025-07-03","rate":0.9,)"
                             R"("timestamp":"2025-07-03T22:00:00Z"}},"historical_count":0,)"
                             R"("historical_rates":{},"status":"success","total_entries":1})"
                             "\n";
    expectJson(call("GET", "/api/admin/currency-cache-info", signedIn), info);
    const char* noneRemoved =
        R"({"message":"Expired cache entries cleaned","removed_count":0,"status":"success"})"
        "\n";
    // Now the entry is exactly 24 hours old, which is not yet expired.
    clock.advance(12h);
    expectJson(call("POST", "/api/admin/clean-expired-cache", signedIn), noneRemoved);
    // One nanosecond past 24 hours is enough for removal, so the limit itself still belongs to the
    // valid time.
    clock.advance(1ns);
    expectJson(call("POST", "/api/admin/clean-expired-cache", signedIn),
               R"({"message":"Expired cache entries cleaned","removed_count":1,"status":"success"})"
               "\n");
    // A second run finds nothing left, so the entry counted before was really taken out.
    expectJson(call("POST", "/api/admin/clean-expired-cache", signedIn), noneRemoved);
}

TEST_F(RateAdmin, ClearEmptiesTheCacheAndTheNextConversionFetches) {
    rates.answer("/v4/latest/USD", {200, R"({"rates":{"EUR":0.9}})"});
    ASSERT_TRUE(util::ConvertCurrency(1, "USD", "EUR"));
    expectJson(call("POST", "/api/admin/clear-currency-cache", signedIn),
               R"({"message":"Currency cache (including historical rates) cleared successfully",)"
               R"("status":"success"})"
               "\n");
    expectJson(call("GET", "/api/admin/currency-cache-info", signedIn), kEmptyInfo);
    ASSERT_TRUE(util::ConvertCurrency(1, "USD", "EUR"));
    // One fetch came before the clearing and one after it. A rate that survived would leave the
    // count at 1.
    EXPECT_EQ(rates.requests().size(), 2u);
}

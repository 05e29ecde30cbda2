// The full currency module against fake rate services: sources in order, every error text,
// the cache's keys and lifetimes at their exact boundaries, and the administration operations.
#include <gtest/gtest.h>

#include "fake_service.h"
#include "internal/config/config.h"
#include "internal/currency/currency.h"
#include "manual_clock.h"

using namespace std::chrono_literals;
using testsupport::FakeAnswer;
using testsupport::FakeService;
using testsupport::RawService;
using testsupport::RefusingAddress;

namespace {

// These paths fix the base to USD, and the date in the historical one is the date of the fixture's
// past member, so the two have to change together.
const char* kLatestUsd = "/v4/latest/USD";
const char* kHistoricalUsd = "/v4/historical/USD/2025-06-30";
// Answers are registered under the bare path, while the recorded target also carries the query.
// That is why expectations append "?from=USD&to=EUR" to this constant.
const char* kFrankfurterUsd = "/frankfurter/2025-06-30";  // the fallback service's base + date

// The argument is pasted in as it stands, so it must be a complete JSON object: {"EUR":0.9} gives
// {"base":"USD","rates":{"EUR":0.9}}. The base stays USD even where a test asks for "usd" or "U/S
// D", and those lookups still succeed.
FakeAnswer rates(const std::string& json) {
    return {200, R"({"base":"USD","rates":)" + json + "}"};
}

// A transport failure for one path only: the answer sends the client to a closed port.
FakeAnswer redirectTo(const std::string& url) {
    return FakeAnswer(302, "").withHeader("Location", url);
}

// GoogleTest builds a new fixture for each test, so the request list, the registered answers and
// the clock start fresh. The published configuration and the rate cache belong to the process and
// have to be reset by hand.
class Currency : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both services on one fake, so that one request list shows the order of the sources.
        config::publish({.rateBaseUrl = svc.baseUrl(),
                         .fallbackRateBaseUrl = svc.baseUrl() + "/frankfurter/",
                         .clock = &clock});
    }
    // Runs before the members are destroyed. The published configuration points at this fixture's
    // clock, so it is replaced while the clock still exists, and clearing the cache keeps one
    // test's rates from answering the next test's lookups.
    void TearDown() override {
        config::publish({});
        util::ClearCache();
    }

    // Gives the recorded requests in order, each as path plus query and still percent-encoded, so
    // a single comparison checks which sources were asked, in what order and how often.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : svc.requests()) out.push_back(r.target);
        return out;
    }

    FakeService svc;
    // 4 July 2025, 12:00 at +02:00: today is 2025-07-04 in the clock's zone.
    testsupport::ManualClock clock{testsupport::civilTime(2025, 7, 4, 12, 0, 0, 7200)};
    // Four days before the clock's today, so lookups for it take the historical route and its
    // cache entries get the longer life.
    platform::Time past = *platform::midnightUTC({2025, 6, 30});
};

}  // namespace

// No answer is registered for the first five calls, so they can only succeed without the network.
// "XXX" and "ABC" show that equal codes are not checked for being real currencies.
TEST_F(Currency, EqualCodesNeedNoRequestAndNoEntryButCaseMatters) {
    EXPECT_EQ(util::GetExchangeRate("XXX", "XXX").value(), 1.0);
    EXPECT_EQ(util::GetHistoricalExchangeRate("ABC", "ABC", past).value(), 1.0);
    EXPECT_EQ(util::ConvertCurrencyHistorical(12.5, "EUR", "EUR", past).value(), 12.5);
    EXPECT_EQ(util::ConvertCurrency(7, "EUR", "EUR").value(), 7);
    auto same = util::GetExchangeRateWithFallback("EUR", "EUR", past);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->rate, 1.0);
    // Counts as a rate of the requested date although nothing was looked up.
    EXPECT_TRUE(same->historical);
    EXPECT_TRUE(svc.requests().empty());
    EXPECT_TRUE(util::GetDetailedCacheInfo().empty());

    // The comparison of codes is exact, so "usd" to "USD" is a real lookup. The path keeps the
    // lower case, and the two different values show that the target is matched exactly too: 2.0
    // belongs to "USD", 1.0 to "usd".
    svc.answer("/v4/latest/usd", rates(R"({"usd":1.0,"USD":2.0})"));
    EXPECT_EQ(util::GetExchangeRate("usd", "USD").value(), 2.0);
    EXPECT_EQ(targets(), (std::vector<std::string>{"/v4/latest/usd"}));
}

TEST_F(Currency, TodaysRateComesFromTheLatestRatesAndLivesOneHour) {
    svc.answer(kLatestUsd, rates(R"({"EUR":0.9,"GBP":0.8})"));
    EXPECT_EQ(util::ConvertCurrency(10, "USD", "EUR").value(), 9);
    auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, kLatestUsd);
    EXPECT_EQ(reqs[0].header("User-Agent"), "Quillmere/1.0");

    // The answer also held GBP, yet there is one entry: only the requested pair is stored, under
    // from, to and the date.
    auto info = util::GetDetailedCacheInfo();
    ASSERT_EQ(info.size(), 1u);
    const util::CachedRate& e = info.at("USD_EUR_2025-07-04");
    EXPECT_EQ(e.Rate, 0.9);
    EXPECT_EQ(e.Date, "2025-07-04");
    EXPECT_EQ(e.Timestamp, clock.now());

    // One nanosecond short of the hour the entry still serves, so the request count stays at one.
    clock.advance(1h - 1ns);
    EXPECT_EQ(util::GetExchangeRate("USD", "EUR").value(), 0.9);
    EXPECT_EQ(svc.requests().size(), 1u);
    clock.advance(1ns);  // exactly as old as its life: fetched again
    // A new answer for the same path replaces the earlier one. The changed rate shows that the
    // next value comes from a request and not from the cache.
    svc.answer(kLatestUsd, rates(R"({"EUR":0.95})"));
    EXPECT_EQ(util::GetExchangeRate("USD", "EUR").value(), 0.95);
    EXPECT_EQ(svc.requests().size(), 2u);
    // The refetch overwrites the entry under the same key, since the date has not changed.
    EXPECT_EQ(util::GetDetailedCacheInfo().at("USD_EUR_2025-07-04").Rate, 0.95);
}

TEST_F(Currency, APastDatesRateLivesTwentyFourHours) {
    svc.answer(kHistoricalUsd, rates(R"({"EUR":0.92})"));
    EXPECT_EQ(util::ConvertCurrencyHistorical(100, "USD", "EUR", past).value(), 92);
    EXPECT_EQ(targets(), (std::vector<std::string>{kHistoricalUsd}));
    EXPECT_EQ(util::GetDetailedCacheInfo().at("USD_EUR_2025-06-30").Date, "2025-06-30");

    // The clock now stands just before noon on 5 July. With the one-hour life of today's rates
    // this lookup would already have sent a second request.
    clock.advance(24h - 1ns);
    EXPECT_EQ(util::GetHistoricalExchangeRate("USD", "EUR", past).value(), 0.92);
    EXPECT_EQ(svc.requests().size(), 1u);
    clock.advance(1ns);
    // The service still answers 0.92, so the value cannot tell a cached rate from a fetched one;
    // only the request count below does.
    EXPECT_EQ(util::GetHistoricalExchangeRate("USD", "EUR", past).value(), 0.92);
    EXPECT_EQ(svc.requests().size(), 2u);
}

// An entry does not carry its life with it. The lookup compares the requested date with the
// current today and picks one hour or twenty-four, so the same entry can gain a longer life when
// the day changes.
TEST_F(Currency, TheLifeIsChosenAtEachLookup) {
    // Stored late on 3 July for 3 July, while that was today; looked up after midnight, when
    // 3 July is a past date with the longer life.
    clock.set(testsupport::civilTime(2025, 7, 3, 23, 30, 0, 7200));
    platform::Time july3 = clock.now();
    svc.answer(kLatestUsd, rates(R"({"EUR":0.9})"));
    ASSERT_TRUE(util::GetHistoricalExchangeRate("USD", "EUR", july3));
    // 23:30 plus two hours is 01:30 on 4 July. The entry is two hours old, too old for a rate of
    // today but well within the 24 hours of a past date, so no second request goes out.
    clock.advance(2h);
    EXPECT_EQ(util::GetHistoricalExchangeRate("USD", "EUR", july3).value(), 0.9);
    EXPECT_EQ(svc.requests().size(), 1u);
}

TEST_F(Currency, ARefusedPastDateFallsBackToTheFallbackServiceThenToTheLatestRate) {
    svc.answer(kHistoricalUsd, {404, "no such date"});
    svc.answer(kFrankfurterUsd,
               {200, R"({"amount":1.0,"base":"USD","date":"2025-06-30","rates":{"EUR":0.91}})"});
    EXPECT_EQ(util::GetHistoricalExchangeRate("USD", "EUR", past).value(), 0.91);
    // The latest rate is not asked for, because the fallback service delivered. Both currencies go
    // into its query, whereas the rate service gets only the base in its path.
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             kHistoricalUsd, std::string(kFrankfurterUsd) + "?from=USD&to=EUR"}));
    EXPECT_EQ(svc.requests()[1].header("User-Agent"), "Quillmere/1.0");
    auto entry = util::GetDetailedCacheInfo().at("USD_EUR_2025-06-30");
    EXPECT_EQ(entry.Rate, 0.91);
    EXPECT_EQ(entry.Date, "2025-06-30");

    // Every kind of failure of the fallback service hands over to the latest rate, which is
    // then cached under the requested date.
    RefusingAddress closed;
    platform::Time day = past;
    // The cases are a refusing status, a body that is not JSON, a missing currency, a rate given
    // as text and a failed transport. All of them must end in the same result.
    for (const FakeAnswer& broken : {
             FakeAnswer(500, "down"),
             FakeAnswer(200, "not json"),
             FakeAnswer(200, R"({"rates":{"GBP":0.8}})"),
             FakeAnswer(200, R"({"rates":{"EUR":"0.9"}})"),
             redirectTo(closed.baseUrl() + "/gone"),
         }) {
        // Steps back one day per case, from 29 June down to 25 June. Times are in nanoseconds, and
        // the LL keeps the product of 86,400 and 1,000,000,000 from overflowing a 32-bit int.
        day.unixNanos -= 86400LL * 1000000000;  // a fresh key for each case
        std::string text = platform::dateText(day);
        util::ClearCache();
        svc.clearRequests();
        svc.answer("/v4/historical/USD/" + text, {503, ""});
        svc.answer("/frankfurter/" + text, broken);
        svc.answer(kLatestUsd, rates(R"({"EUR":0.93})"));
        auto r = util::GetHistoricalExchangeRate("USD", "EUR", day);
        ASSERT_TRUE(r) << broken.body << ": " << r.error().message;
        EXPECT_EQ(*r, 0.93);
        auto t = targets();
        // Only a lower bound is set on the number of requests; the first and the last target are
        // what count. The assertion also keeps front() and back() from being called on an empty
        // list.
        ASSERT_GE(t.size(), 3u) << broken.body;
        EXPECT_EQ(t.front(), "/v4/historical/USD/" + text);
        EXPECT_EQ(t.back(), kLatestUsd);
        // The entry does not show that its rate is really the latest one: key and Date both name
        // the requested day.
        auto e = util::GetDetailedCacheInfo().at("USD_EUR_" + text);
        EXPECT_EQ(e.Rate, 0.93);
        EXPECT_EQ(e.Date, text);
    }
}

// The rate service's answers have no "amount"; only the fallback service's record declares it,
// so only there does an "amount" of another type fail the answer.
TEST_F(Currency, EachServicesAnswerIsReadByItsOwnRecord) {
    // Valid for every reader except one that expects "amount" to be a number, so the outcome shows
    // which record was used.
    const std::string textAmount = R"({"amount":"1","base":"USD","rates":{"EUR":0.9}})";
    svc.answer(kLatestUsd, {200, textAmount});
    EXPECT_EQ(util::GetExchangeRate("USD", "EUR").value(), 0.9);

    svc.answer(kHistoricalUsd, {200, textAmount});
    EXPECT_EQ(util::GetHistoricalExchangeRate("USD", "EUR", past).value(), 0.9);

    // The historical rate refused and the fallback service down: today's rate stands in.
    util::ClearCache();
    // The cache had to be cleared first, or the 0.9 just stored for 30 June would be returned
    // without any request. The latest answer still carries the text "amount", so the latest rate
    // is read without that field here as well.
    svc.answer(kHistoricalUsd, {404, ""});
    svc.answer(kFrankfurterUsd, {500, "down"});
    EXPECT_EQ(util::GetHistoricalExchangeRate("USD", "EUR", past).value(), 0.9);

    // The fallback service's "amount" is a number: text there fails its answer, and today's
    // rate stands in for it too.
    util::ClearCache();
    // Clears only the recorded requests. The registered answers stay, so the historical path still
    // refuses and the latest path still gives 0.9.
    svc.clearRequests();
    // The 0.91 differs from the latest rate on purpose: getting 0.9 proves that this answer was
    // rejected as a whole, even though its EUR rate is readable.
    svc.answer(kFrankfurterUsd, {200, R"({"amount":"1","rates":{"EUR":0.91}})"});
    EXPECT_EQ(util::GetHistoricalExchangeRate("USD", "EUR", past).value(), 0.9);
    EXPECT_EQ(targets(),
              (std::vector<std::string>{
                  kHistoricalUsd, std::string(kFrankfurterUsd) + "?from=USD&to=EUR", kLatestUsd}));
}

TEST_F(Currency, OnlyARefusalOfAPastDateLeadsToTheFallbacks) {
    RefusingAddress closed;
    // The service answers, but following its redirect fails, so the lookup ends in a transport
    // error and not in a refusing status. Only the latter opens the way to the fallback service.
    svc.answer(kHistoricalUsd, redirectTo(closed.baseUrl() + "/x"));
    svc.answer(kLatestUsd, rates(R"({"EUR":0.9})"));
    auto sent = util::GetHistoricalExchangeRate("USD", "EUR", past);
    ASSERT_FALSE(sent);
    // rfind with position 0 tests for a prefix. The rest of the text comes from the transport and
    // is not pinned down.
    EXPECT_EQ(sent.error().message.rfind("error fetching exchange rate: ", 0), 0u)
        << sent.error().message;
    EXPECT_EQ(targets(), (std::vector<std::string>{kHistoricalUsd}));

    // With today's rate available, the fallback lookup reports it as not of the date.
    svc.clearRequests();
    // The failure was not cached, so the historical request is sent again before today's rate is
    // tried. The fallback service does not appear in the list, since the failure is still one of
    // transport.
    auto withFallback = util::GetExchangeRateWithFallback("USD", "EUR", past);
    ASSERT_TRUE(withFallback) << withFallback.error().message;
    EXPECT_EQ(withFallback->rate, 0.9);
    EXPECT_FALSE(withFallback->historical);
    EXPECT_EQ(targets(), (std::vector<std::string>{kHistoricalUsd, kLatestUsd}));

    // Today's date refused: no fallback either.
    util::ClearCache();
    svc.clearRequests();
    svc.answer(kLatestUsd, {503, "busy"});
    auto today = util::GetExchangeRate("USD", "EUR");
    ASSERT_FALSE(today);
    EXPECT_EQ(today.error().message, "API returned status 503");
    EXPECT_EQ(targets(), (std::vector<std::string>{kLatestUsd}));
}

TEST_F(Currency, FirstSourceErrorTexts) {
    struct Case {
        FakeAnswer answer;
        std::string message;  // exact, or the prefix when it ends in ": "
    };
    // The loop needs no cache clearing between cases, because failures leave no entry and each
    // lookup sends its own request.
    for (const Case& c : {
             Case{rates(R"({"GBP":0.8})"), "currency EUR not found in response"},
             Case{{200, "<html>"}, "error parsing JSON: "},
             Case{{200, R"({"rates":[0.9]})"}, "error parsing JSON: "},
             Case{{429, "slow down"}, "API returned status 429"},
         }) {
        svc.answer(kLatestUsd, c.answer);
        auto r = util::GetExchangeRate("USD", "EUR");
        ASSERT_FALSE(r) << c.message;
        // Messages that end in a parser's own words are compared by prefix, and the size check
        // makes sure that some detail follows the colon.
        if (c.message.ends_with(": ")) {
            EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << r.error().message;
            EXPECT_GT(r.error().message.size(), c.message.size());
        } else {
            EXPECT_EQ(r.error().message, c.message);
        }
    }

    // The header promises 400 bytes but only nine follow. The status line arrives in full, so the
    // failure falls into reading the body, which has its own error text.
    RawService truncated("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n{\"rates\":");
    config::publish({.rateBaseUrl = truncated.baseUrl(),
                     .fallbackRateBaseUrl = svc.baseUrl(),
                     .clock = &clock});
    auto unread = util::GetExchangeRate("USD", "EUR");
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().message.rfind("error reading response: ", 0), 0u)
        << unread.error().message;

    // The bracket opens an IPv6 host that is never closed, so the URL cannot be parsed and the
    // lookup fails before anything is sent.
    config::publish({.rateBaseUrl = "http://[unbalanced",
                     .fallbackRateBaseUrl = svc.baseUrl(),
                     .clock = &clock});
    auto uncreated = util::GetExchangeRate("USD", "EUR");
    ASSERT_FALSE(uncreated);
    EXPECT_EQ(uncreated.error().message.rfind("error creating request: ", 0), 0u)
        << uncreated.error().message;
    EXPECT_TRUE(util::GetDetailedCacheInfo().empty());
}

// Both earlier sources refuse throughout, so each lookup ends at the latest rate. Reached as the
// last resort, that source words its errors with "fallback", unlike the same failures of a direct
// lookup for today.
TEST_F(Currency, LastSourceErrorTexts) {
    RefusingAddress closed;
    RawService truncated("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n{\"rates\":");
    svc.answer(kHistoricalUsd, {404, ""});
    svc.answer(kFrankfurterUsd, {404, ""});
    struct Case {
        FakeAnswer latest;
        std::string message;
    };
    for (const Case& c : {
             Case{{500, "down"}, "fallback API returned status 500"},
             Case{rates(R"({"GBP":0.8})"), "currency EUR not found in fallback response"},
             Case{{200, "nope"}, "error parsing fallback JSON: "},
             Case{redirectTo(closed.baseUrl() + "/x"), "error fetching fallback rate: "},
             Case{redirectTo(truncated.baseUrl() + "/x"), "error reading fallback response: "},
         }) {
        svc.answer(kLatestUsd, c.latest);
        auto r = util::GetHistoricalExchangeRate("USD", "EUR", past);
        ASSERT_FALSE(r) << c.message;
        if (c.message.ends_with(": "))
            EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << r.error().message;
        else
            EXPECT_EQ(r.error().message, c.message);
    }

    // A fallback request that cannot be built ends the chain there.
    config::publish({.rateBaseUrl = svc.baseUrl(),
                     .fallbackRateBaseUrl = "http://[unbalanced",
                     .clock = &clock});
    svc.clearRequests();
    auto r = util::GetHistoricalExchangeRate("USD", "EUR", past);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message.rfind("error creating fallback request: ", 0), 0u)
        << r.error().message;
    // The latest rate is not asked for here, unlike after a fallback answer that arrives but is
    // unusable.
    EXPECT_EQ(targets(), (std::vector<std::string>{kHistoricalUsd}));
}

// The latest path is asked twice. The historical lookup reaches it as its last source and reports
// "fallback API returned status 502"; the separate lookup for today then reports "API returned
// status 502".
TEST_F(Currency, BothLookupsFailingNameBothErrorsInOrder) {
    svc.answer(kHistoricalUsd, {404, ""});
    svc.answer(kFrankfurterUsd, {404, ""});
    svc.answer(kLatestUsd, {502, ""});
    auto r = util::GetExchangeRateWithFallback("USD", "EUR", past);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "both historical (fallback API returned status 502) and current (API returned "
              "status 502) rate fetching failed");
}

TEST_F(Currency, FailuresAreNotCachedAndARateOfZeroIs) {
    svc.answer(kLatestUsd, {500, ""});
    EXPECT_FALSE(util::GetExchangeRate("USD", "EUR"));
    EXPECT_FALSE(util::ConvertCurrency(5, "USD", "EUR"));
    // One request for each of the two calls: the second did not reuse the first one's failure.
    EXPECT_EQ(svc.requests().size(), 2u);
    EXPECT_TRUE(util::GetDetailedCacheInfo().empty());

    // Zero is a successful result, not a missing one. The conversion fetches and stores it, and
    // the direct lookup reads it from the cache, so the count rises only from two to three.
    svc.answer(kLatestUsd, rates(R"({"EUR":0})"));
    EXPECT_EQ(util::ConvertCurrency(5, "USD", "EUR").value(), 0);
    EXPECT_EQ(util::GetExchangeRate("USD", "EUR").value(), 0);
    EXPECT_EQ(svc.requests().size(), 3u);
    EXPECT_EQ(util::GetDetailedCacheInfo().at("USD_EUR_2025-07-04").Rate, 0);

    // A failed refetch leaves the expired entry as it was.
    clock.advance(2h);
    svc.answer(kLatestUsd, {500, ""});
    EXPECT_FALSE(util::GetExchangeRate("USD", "EUR"));
    // The clock moved from 12:00 to 14:00 on the same day, so the key is unchanged. A timestamp
    // two hours back shows that the failed fetch neither removed nor renewed the entry.
    EXPECT_EQ(util::GetDetailedCacheInfo().at("USD_EUR_2025-07-04").Timestamp.unixNanos,
              clock.now().unixNanos - std::chrono::nanoseconds(2h).count());
}

// An unencoded slash would split the path segment and an unencoded ampersand would start another
// query parameter. A space becomes %20 in both places, not a plus sign.
TEST_F(Currency, CodesArePercentEncodedInPathsAndQueries) {
    svc.answer("/v4/historical/U%2FS%20D/2025-06-30", {404, ""});
    svc.answer(kFrankfurterUsd, rates(R"({"E&R":1.5})"));
    // A failed lookup yields -1 and shows up as an ordinary mismatch, so the checks of the targets
    // below still run.
    EXPECT_EQ(util::GetHistoricalExchangeRate("U/S D", "E&R", past).value_or(-1), 1.5);
    auto t = targets();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0], "/v4/historical/U%2FS%20D/2025-06-30");
    EXPECT_EQ(t[1], std::string(kFrankfurterUsd) + "?from=U%2FS%20D&to=E%26R");
}

// Percent-encoding leaves dots alone, so these codes would survive as path segments:
// "/v4/latest/.." resolves to "/v4/", and "/v4/historical/./2025-06-30" loses its base. The empty
// target list shows that they are stopped before sending, and that no fallback is tried.
TEST_F(Currency, ADotCodeIsRefusedInsteadOfAskingAnotherPath) {
    auto latest = util::GetExchangeRate("..", "EUR");
    ASSERT_FALSE(latest);
    EXPECT_EQ(latest.error().message.rfind("error creating request: ", 0), 0u)
        << latest.error().message;
    auto historical = util::GetHistoricalExchangeRate(".", "EUR", past);
    ASSERT_FALSE(historical);
    EXPECT_EQ(historical.error().message.rfind("error creating request: ", 0), 0u)
        << historical.error().message;
    EXPECT_TRUE(targets().empty());
    EXPECT_TRUE(util::GetDetailedCacheInfo().empty());
}

TEST_F(Currency, CleanExpiredCacheRemovesOnlyEntriesStrictlyOlderThanTheirLife) {
    svc.answer(kLatestUsd, rates(R"({"EUR":0.9,"GBP":0.8})"));
    svc.answer(kHistoricalUsd, rates(R"({"EUR":0.7})"));
    ASSERT_TRUE(util::GetExchangeRate("USD", "EUR"));                  // today, at 12:00
    ASSERT_TRUE(util::GetHistoricalExchangeRate("USD", "EUR", past));  // past, at 12:00
    clock.advance(30min);
    ASSERT_TRUE(util::GetExchangeRate("USD", "GBP"));  // today, at 12:30

    // Cleaning and lookup differ at this exact age: a lookup would fetch again, while cleaning
    // keeps the entry until it is strictly older.
    clock.advance(30min);  // USD_EUR today is exactly one hour old: it stays
    EXPECT_EQ(util::CleanExpiredCache(), 0u);
    clock.advance(1ns);
    // Only USD_EUR of today goes. USD_GBP is barely thirty minutes old, and the June entry has 24
    // hours.
    EXPECT_EQ(util::CleanExpiredCache(), 1u);
    EXPECT_EQ(util::CleanExpiredCache(), 0u);
    auto info = util::GetDetailedCacheInfo();
    EXPECT_EQ(info.count("USD_EUR_2025-07-04"), 0u);
    EXPECT_EQ(info.count("USD_GBP_2025-07-04"), 1u);
    EXPECT_EQ(info.count("USD_EUR_2025-06-30"), 1u);

    // Entries of a day that is no longer today have the longer life: the past one (stored at
    // 12:00) goes once it is more than 24 hours old, yesterday's USD_GBP (12:30) half an hour
    // later.
    clock.set(testsupport::civilTime(2025, 7, 5, 12, 0, 0, 7200));
    EXPECT_EQ(util::CleanExpiredCache(), 0u);
    clock.advance(1ns);
    EXPECT_EQ(util::CleanExpiredCache(), 1u);
    EXPECT_EQ(util::GetDetailedCacheInfo().count("USD_GBP_2025-07-04"), 1u);
    // It is now one nanosecond past 12:30, which makes USD_GBP just over 24 hours old.
    clock.advance(30min);
    EXPECT_EQ(util::CleanExpiredCache(), 1u);
    EXPECT_TRUE(util::GetDetailedCacheInfo().empty());
}

TEST_F(Currency, ClearCacheEmptiesAndTheNextLookupFetchesAgain) {
    svc.answer(kLatestUsd, rates(R"({"EUR":0.9})"));
    ASSERT_TRUE(util::GetExchangeRate("USD", "EUR"));
    auto snapshot = util::GetDetailedCacheInfo();
    util::ClearCache();
    EXPECT_TRUE(util::GetDetailedCacheInfo().empty());
    EXPECT_EQ(snapshot.size(), 1u);  // the caller's copy is untouched
    ASSERT_TRUE(util::GetExchangeRate("USD", "EUR"));
    EXPECT_EQ(svc.requests().size(), 2u);
}

TEST_F(Currency, IsTodayComparesTheDateInItsOwnZoneWithTodayInTheClocksZone) {
    EXPECT_TRUE(util::isToday(clock.now()));
    // 3 July 23:30 UTC is 4 July in the clock's zone, but its own date is 3 July.
    EXPECT_FALSE(util::isToday(testsupport::civilTime(2025, 7, 3, 23, 30, 0, 0)));
    // This is 02:00 on 4 July in the clock's zone, so the date matches with or without a
    // conversion. The case before it is the one that tells the two apart.
    EXPECT_TRUE(util::isToday(*platform::midnightUTC({2025, 7, 4})));
    EXPECT_FALSE(util::isToday(past));
}

/*
 * Saves sessions into a Set-Cookie header, takes the signed value out of it and offers it back in
 * a request's Cookie header, checking what the store accepts and what it refuses. The first
 * fixture works on one store with a fixed key; the second builds stores through makeStore from key
 * settings and a replaceable random source. Time comes from a clock that the tests set by hand and
 * that the store reads at each call, so stamps and expiry can be checked to the second.
 */
#include "internal/session/session.h"

#include <gtest/gtest.h>

#include <regex>

#include "internal/platform/crypto.h"

namespace {

// Tue, 14 Nov 2023 22:13:20 GMT
constexpr std::int64_t kNow = 1700000000;
constexpr std::int64_t kNanos = 1'000'000'000;

// Stands still until a test assigns `seconds`. The extra 250 ns keep the time off a whole second,
// so the stamp 1700000000 in a cookie also shows that fractions are dropped.
class StepClock final : public platform::Clock {
  public:
    platform::Time now() const override { return platform::Time{seconds * kNanos + 250, 0}; }
    std::int64_t seconds = kNow;
};

// 32 bytes is the shortest key that makeStore accepts; 31 are refused further down.
const std::string kKey(32, 'k');

// Takes the whole header text, so one call can carry several cookies separated by "; ".
http::Request requestWithCookie(const std::string& cookieHeader) {
    http::Request req;
    req.headers.add("Cookie", cookieHeader);
    return req;
}

// The clock is declared before the store because members are initialised in that order and the
// store's constructor is given the clock. Setting clock.seconds later changes the time the
// existing store sees.
class SessionStore : public ::testing::Test {
  protected:
    StepClock clock;
    session::Store store{kKey, clock};

    // The value of the one Set-Cookie header that saving these values writes.
    std::string savedValue(const std::map<std::string, nlohmann::json>& values) {
        session::Session s(std::string(session::kCookieName), store.defaults());
        for (const auto& [k, v] : values) s.set(k, v);
        http::Request req;
        http::Response res;
        // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and do not
        // compile in a function that returns a string.
        EXPECT_TRUE(store.save(req, res, s));
        std::string header = std::string(res.headers.value("Set-Cookie"));
        std::string prefix = "tavro_session=";
        EXPECT_EQ(header.rfind(prefix, 0), 0u) << header;
        // Takes what lies between the prefix and the first semicolon. In "tavro_session=AB;
        // Path=/" the prefix has 14 characters and the semicolon is at 16, which leaves the 2
        // characters "AB".
        return header.substr(prefix.size(), header.find(';') - prefix.size());
    }

    std::string loginValue() { return savedValue({{"authenticated", true}, {"username", "anna"}}); }
};

TEST_F(SessionStore, SaveWritesTheCookieWithItsAttributesInOrder) {
    session::Session s(std::string(session::kCookieName), store.defaults());
    s.set("authenticated", true);
    s.set("username", "anna");
    http::Request req;
    http::Response res;
    ASSERT_TRUE(store.save(req, res, s));
    ASSERT_EQ(res.headers.count("Set-Cookie"), 1u);
    // Has to be a named string: the match results hold iterators into it and are read again below.
    std::string header = std::string(res.headers.value("Set-Cookie"));
    std::smatch m;
    // regex_match has to cover the whole header, so an attribute that is added, missing or out of
    // order fails. Expires is the clock's time plus Max-Age: 604800 s are 7 days, which leads from
    // 14 to 21 November at the same time of day.
    ASSERT_TRUE(std::regex_match(header, m,
                                 std::regex("tavro_session=([A-Za-z0-9_=-]+); Path=/; "
                                            "Expires=Tue, 21 Nov 2023 22:13:20 GMT; "
                                            "Max-Age=604800; HttpOnly; SameSite=Lax")))
        << header;

    // The value is base64url("<now>|<base64url payload>|<32-byte MAC over name|now|payload>").
    auto decoded = crypto::base64UrlDecode(m[1].str());
    ASSERT_TRUE(decoded);
    std::string text = *decoded;
    ASSERT_EQ(text.rfind("1700000000|", 0), 0u);
    // "1700000000|" is 11 characters long, so the payload starts at 11 and the search for the
    // second bar does too. Base64url has no bar in its alphabet, so the first one found ends the
    // payload; the raw MAC bytes behind it may well contain another.
    std::size_t second = text.find('|', 11);
    ASSERT_NE(second, std::string::npos);
    std::string payload = text.substr(11, second - 11);
    EXPECT_TRUE(crypto::base64UrlDecode(payload));
    // The cookie's name enters the MAC although it is not part of the encoded value.
    EXPECT_EQ(text.substr(second + 1),
              crypto::hmacSha256(kKey, "tavro_session|1700000000|" + payload));
}

TEST_F(SessionStore, LogoutOptionsDeleteTheCookieAtOnce) {
    session::Session s(std::string(session::kCookieName), store.defaults());
    s.set("authenticated", false);
    s.set("username", "");
    // A negative age is written as Max-Age=0 together with an Expires date one second after the
    // epoch, so the browser drops the cookie under either attribute.
    s.options().maxAge = -1;
    http::Request req;
    http::Response res;
    ASSERT_TRUE(store.save(req, res, s));
    EXPECT_TRUE(std::regex_match(std::string(res.headers.value("Set-Cookie")),
                                 std::regex("tavro_session=[A-Za-z0-9_=-]+; Path=/; "
                                            "Expires=Thu, 01 Jan 1970 00:00:01 GMT; "
                                            "Max-Age=0; HttpOnly; SameSite=Lax")))
        << std::string(res.headers.value("Set-Cookie"));
    // The store's defaults are untouched by a session's own copy.
    EXPECT_EQ(store.defaults().maxAge, 604800);
}

TEST_F(SessionStore, GetRoundTripsTheValuesOfTheFirstCookie) {
    // Blanks at both ends, markup, a control byte and \xff, which is not valid UTF-8: the name has
    // to come back byte for byte, whatever the payload is encoded with.
    std::string odd = "  <b>Ärger</b> \xff\x01 ";
    std::string value = savedValue({{"authenticated", true}, {"username", odd}});
    // The second header puts a foreign cookie in front and a junk cookie of the same name behind;
    // neither may disturb the first matching one.
    for (const std::string& header :
         {"tavro_session=" + value, "other=1; tavro_session=" + value + "; tavro_session=junk"}) {
        auto got = store.get(requestWithCookie(header), session::kCookieName);
        EXPECT_FALSE(got.error) << got.error->message;
        EXPECT_FALSE(got.session.isNew());
        EXPECT_TRUE(got.session.boolValue("authenticated"));
        EXPECT_EQ(got.session.textValue("username"), odd);
        EXPECT_EQ(got.session.id(), "");
    }
    // The reverse order fails: a valid cookie further back does not make up for a first one that
    // is refused.
    auto junkFirst = store.get(requestWithCookie("tavro_session=junk; tavro_session=" + value),
                               session::kCookieName);
    EXPECT_TRUE(junkFirst.error);
}

TEST_F(SessionStore, NoCookieGivesANewEmptySessionWithoutError) {
    auto got = store.get(http::Request{}, session::kCookieName);
    // A missing cookie is the ordinary first visit. It gives the same new, empty session as a
    // refused value, so only the error tells the two apart.
    EXPECT_FALSE(got.error);
    EXPECT_TRUE(got.session.isNew());
    EXPECT_TRUE(got.session.values().empty());
    EXPECT_EQ(got.session.options().maxAge, 604800);
}

// Every refusal gives the guest session together with an error.
void expectRefused(const session::GetResult& got, std::string_view why) {
    EXPECT_TRUE(got.error) << why;
    EXPECT_TRUE(got.session.isNew()) << why;
    EXPECT_TRUE(got.session.values().empty()) << why;
}

TEST_F(SessionStore, AChangedByteAnywhereFailsVerification) {
    std::string value = loginValue();
    // Decoded first, so that the positions below count bytes of "<now>|<payload>|<MAC>" and not
    // base64 characters. The stamp fills 0 to 9 and the payload starts at 11, so 3 lies in the
    // stamp, 14 in the payload, and the last byte belongs to the MAC.
    std::string text = *crypto::base64UrlDecode(value);
    // A byte of the time stamp, of the payload, and of the MAC.
    for (std::size_t pos : {std::size_t{3}, std::size_t{14}, text.size() - 1}) {
        std::string tampered = text;
        // Flipping the lowest bit is certain to change the byte. At position 3 it turns '0' into
        // '1', and the stamp reads 1701000000: still a number, so a mere format check would not
        // notice.
        tampered[pos] = static_cast<char>(tampered[pos] ^ 0x01);
        auto got =
            store.get(requestWithCookie("tavro_session=" + crypto::base64UrlEncode(tampered)),
                      session::kCookieName);
        expectRefused(got, "byte " + std::to_string(pos));
    }
}

TEST_F(SessionStore, MalformedValuesAreRefused) {
    std::string tooLong(4100, 'A');
    // A stamp and a payload, but no third part with a MAC.
    std::string twoParts = crypto::base64UrlEncode("1700000000|abc");
    std::string noTimestamp;
    {
        // The MAC is right for this text, so the refusal has to come from the contents, where
        // "soon" is no number, and not from the signature.
        std::string b = crypto::base64UrlEncode("x");
        noTimestamp = crypto::base64UrlEncode("soon|" + b + "|" +
                                              crypto::hmacSha256(kKey, "tavro_session|soon|" + b));
    }
    for (const std::string& v : {tooLong, std::string("not base64!"), twoParts, noTimestamp})
        expectRefused(store.get(requestWithCookie("tavro_session=" + v), session::kCookieName), v);
}

TEST_F(SessionStore, SignedValuesExpireAfterThirtyDays) {
    std::string value = loginValue();
    auto req = requestWithCookie("tavro_session=" + value);
    // 2592000 s are exactly 30 days of 86400 s. The limit itself still counts as valid; one second
    // more does not.
    clock.seconds = kNow + 2592000;
    EXPECT_FALSE(store.get(req, session::kCookieName).error);
    clock.seconds = kNow + 2592001;
    auto got = store.get(req, session::kCookieName);
    expectRefused(got, "expired");
    // The message has to name the expiry, which sets this refusal apart from a failed signature.
    EXPECT_NE(got.error->message.find("expired"), std::string::npos) << got.error->message;
}

TEST_F(SessionStore, AValueSignedWithAnotherKeyIsRefused) {
    std::string value = loginValue();
    // Shares the clock with the fixture's store, so the key is the only difference between the
    // two.
    session::Store other(std::string(32, 'o'), clock);
    expectRefused(other.get(requestWithCookie("tavro_session=" + value), session::kCookieName),
                  "other key");
    // The cookie name is part of what is signed.
    expectRefused(store.get(requestWithCookie("other_session=" + value), "other_session"),
                  "other name");
}

TEST_F(SessionStore, SavingFailsBeyond4096CharactersAndWritesNothing) {
    session::Session s(std::string(session::kCookieName), store.defaults());
    s.set("authenticated", true);
    // The name is base64-encoded twice, once within the payload and once with the whole value, and
    // grows by 16/9: 3000 letters need over 5300 characters, while the 2000 used below need about
    // 3560 and leave room for the rest.
    s.set("username", std::string(3000, 'n'));
    http::Request req;
    http::Response res;
    EXPECT_FALSE(store.save(req, res, s));
    EXPECT_FALSE(res.headers.contains("Set-Cookie"));

    // The same session and response are used again: a failed save leaves both usable.
    s.set("username", std::string(2000, 'n'));
    EXPECT_TRUE(store.save(req, res, s));
}

TEST_F(SessionStore, RegistryReturnsTheSameSessionAndErrorWithinARequest) {
    // A junk cookie makes the first lookup fail, so the test can see that the error is kept along
    // with the session.
    auto req = requestWithCookie("tavro_session=junk");
    session::Registry sessions(store, req);
    session::GetResult& first = sessions.get(session::kCookieName);
    first.session.set("username", "changed");
    session::GetResult& again = sessions.get(session::kCookieName);
    // The same address means that the registry keeps one result per request and name. Reading the
    // cookie again would lose the change made through the first reference.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.session.textValue("username"), "changed");
    ASSERT_TRUE(again.error);
}

// gtest builds the fixture anew for each test, so each one starts with the system's random source
// even if an earlier test replaced it.
class StoreInit : public ::testing::Test {
  protected:
    StepClock clock;
    crypto::RandomSource random = crypto::systemRandom();
    // Returning false reports that no random bytes could be had. The replacement stays in place
    // until the end of the test, so cases that need a working source have to run before it.
    void failRandomSource() {
        random = [](unsigned char*, std::size_t) { return false; };
    }
};

// The name a store reads from a "tavro_session=..." cookie, or nothing when it refuses it.
std::optional<std::string> nameIn(const session::Store& store, const std::string& cookie) {
    session::GetResult got = store.get(requestWithCookie(cookie), session::kCookieName);
    if (got.error) return std::nullopt;
    return got.session.textValue("username");
}

// The cookie value a store signs for a signed-in visitor.
std::string signedCookie(const session::Store& store, const std::string& username) {
    // Returns name and value together, "tavro_session=...", ready to be used as a Cookie header;
    // savedValue above returns the value alone.
    session::Session s(std::string(session::kCookieName), store.defaults());
    s.set("authenticated", true);
    s.set("username", username);
    http::Request req;
    http::Response res;
    EXPECT_TRUE(store.save(req, res, s));
    std::string cookie = std::string(res.headers.value("Set-Cookie"));
    return cookie.substr(0, cookie.find(';'));
}

TEST_F(StoreInit, DrawsAFreshKeyEachTimeSoOldCookiesFailAfterARestart) {
    // gtest allows one capture of stderr at a time, so each is fetched, and thereby ended, before
    // the next begins. Empty output means that makeStore warned of nothing.
    testing::internal::CaptureStderr();
    auto first = session::makeStore(std::nullopt, std::nullopt, clock, random);
    ASSERT_TRUE(first);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string cookie = signedCookie(**first, "anna");
    EXPECT_EQ(nameIn(**first, cookie), "anna");

    // The same call with the same absent settings; only the newly drawn key differs, and it no
    // longer verifies the first store's cookie.
    auto restarted = session::makeStore(std::nullopt, std::nullopt, clock, random);
    ASSERT_TRUE(restarted);
    EXPECT_EQ(nameIn(**restarted, cookie), std::nullopt);
}

TEST_F(StoreInit, TheSettingIsTheKeyWheneverItIsSet) {
    std::string key(40, 'k');
    // Another instance, or this one before a restart, signed with the same setting.
    std::string cookie = signedCookie(session::Store(key, clock), "anna");
    // The working source comes first because failRandomSource is not undone. The second round
    // shows that a set key makes the random source unnecessary.
    for (bool randomFails : {false, true}) {
        SCOPED_TRACE(randomFails ? "random source failing" : "random source working");
        if (randomFails) failRandomSource();
        testing::internal::CaptureStderr();
        auto store = session::makeStore(key, std::nullopt, clock, random);
        ASSERT_TRUE(store);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(nameIn(**store, cookie), "anna");
    }
}

TEST_F(StoreInit, ThePreviousKeyStillVerifiesButNoLongerSigns) {
    std::string oldKey(32, 'o'), newKey(32, 'n');
    std::string before = signedCookie(session::Store(oldKey, clock), "anna");
    // Signed with a third key, to show that accepting two keys does not mean accepting others.
    std::string forged = signedCookie(session::Store(std::string(32, 'x'), clock), "mallory");
    auto rotating = session::makeStore(newKey, oldKey, clock, random);
    ASSERT_TRUE(rotating);
    EXPECT_EQ(nameIn(**rotating, before), "anna");
    EXPECT_EQ(nameIn(**rotating, forged), std::nullopt);
    // New cookies verify under the new key alone.
    std::string after = signedCookie(**rotating, "bert");
    // This store knows only the new key. It accepts `after`, which proves that the rotating store
    // signed with the new key, and refuses `before`, which needed the old one.
    auto rotated = session::makeStore(newKey, std::nullopt, clock, random);
    ASSERT_TRUE(rotated);
    EXPECT_EQ(nameIn(**rotated, after), "bert");
    EXPECT_EQ(nameIn(**rotated, before), std::nullopt);
}

TEST_F(StoreInit, FailsOnAShortKeyOrWhenRandomFailsWithoutOne) {
    // Each row holds the complete error message. Rows with a working random source come first,
    // because once replaced it fails for the remaining rows too.
    const struct {
        std::optional<std::string> key, previous;
        bool randomFails;
        const char* error;
    } cases[] = {
        {std::string(31, 'f'), std::nullopt, false,
         "session key: QUILLMERE_SESSION_KEY is shorter than 32 bytes; set it to a secret of at "
         "least 32 bytes"},
        {std::string(32, 'f'), std::string(8, 'p'), false,
         "session key: QUILLMERE_PREVIOUS_SESSION_KEY is shorter than 32 bytes; set it to a "
         "secret of at least 32 bytes"},
        {std::nullopt, std::nullopt, true,
         "session key: the secure random source failed and QUILLMERE_SESSION_KEY is not set; set "
         "it to a secret of at least 32 bytes"},
        {std::string(), std::nullopt, true,
         "session key: the secure random source failed and QUILLMERE_SESSION_KEY is not set; set "
         "it to a secret of at least 32 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        if (c.randomFails) failRandomSource();
        testing::internal::CaptureStderr();
        auto result = session::makeStore(c.key, c.previous, clock, random);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.error);
        // Comparing the two truth values checks both directions: the warning has to appear when
        // the random source fails, and must not appear when a key is merely too short.
        EXPECT_EQ(err.find("Warning: Using static session key.") != std::string::npos,
                  c.randomFails);
    }
}

}  // namespace

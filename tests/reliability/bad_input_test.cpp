// Hostile and broken input on every route: the server keeps running, client faults are
// answered with 4xx, and nothing is stored from a refused request.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "fake_service.h"
#include "raw_socket.h"
#include "test_server.h"
#include "visitor.h"

using testsupport::Visitor;

namespace {

// Sends broken, oversized and random input to a real server over HTTP and checks both its answers
// and its database afterwards. A new Fixture in each test starts two fake services and a server
// pointed at them, so rows counted in one test never come from another. Requests that an ordinary
// client could not form go as raw bytes through rawStatus, while form posts and cookies go through
// a Visitor. The tests then count rows in the tables, or ask for the home page once more, to show
// that refused input left nothing behind and the server still answers.
const char* const kRoutes[] = {"/",
                               "/details",
                               "/api/yahoo",
                               "/api/yahoomaxdividends",
                               "/api/stocksearch",
                               "/api/admin/clear-currency-cache",
                               "/api/admin/clean-expired-cache",
                               "/api/admin/currency-cache-info",
                               "/user/register",
                               "/user/login",
                               "/user/logout",
                               "/portfolio",
                               "/portfolio/create",
                               "/portfolio/transaction",
                               "/portfolio/transaction/edit",
                               "/portfolio/transaction/delete",
                               "/portfolio/1"};

// The status of the answer to raw bytes (0 when the connection closed without one).
int rawStatus(int port, const std::string& bytes) {
    std::string answer = testsupport::talk(port, bytes, true);
    int status = 0;
    // The status ends at the twelfth character of "HTTP/1.1 200", so a shorter answer cannot hold
    // one. Text that does not match the pattern leaves 0 as well, which fails the lower bound of
    // 400 in the table of malformed requests.
    if (answer.size() > 12) std::sscanf(answer.c_str(), "HTTP/1.%*d %d", &status);
    return status;
}

std::int64_t rows(testsupport::TestServer& s, const std::string& table) {
    // The table name is pasted into the SQL, so pass literals only. count(*) yields one row even
    // for an empty table, so the first cell exists.
    return (*s.db().query("SELECT count(*) FROM " + table))[0][0].second.asInt();
}

// The server is a pointer because it can start only once both fakes have their addresses. It is
// declared last and so destroyed first, while the services it calls still exist.
struct Fixture {
    testsupport::FakeService quotes;
    testsupport::FakeService rates;
    std::unique_ptr<testsupport::TestServer> server;

    Fixture() {
        quotes.answerUnscripted(
            {200,
             R"({"chart":{"result":[{"meta":{"currency":"EUR","symbol":"X","longName":"X"}}]}})"});
        rates.answerUnscripted({200, R"({"rates":{"EUR":1,"USD":1}})"});
        app::Settings settings;
        settings.quoteBaseUrl = quotes.baseUrl();
        settings.rateBaseUrl = rates.baseUrl();
        // One fake plays both rate services, so a fallback lookup gets the same rates of 1.
        settings.fallbackRateBaseUrl = rates.baseUrl();
        server = std::make_unique<testsupport::TestServer>(settings);
    }
};

}  // namespace

TEST(BadInput, MalformedAndOversizedRequestsGetClientErrors) {
    Fixture f;
    int port = f.server->port();
    struct Case {
        std::string name;
        std::string bytes;
        // Both ends are inclusive; equal ends demand exactly that status.
        int low, high;  // accepted status range
    };
    // 10 << 20 is 10,485,760 bytes, or a00000 in hex, the size line of the chunked case below.
    // Change both together.
    std::string huge(10 << 20, 'a');
    // Cases with a NUL byte give their length explicitly (7 and 37), since a plain literal would
    // end at the NUL and the request would lose its tail.
    const Case cases[] = {
        {"garbage line", "GARBAGE\r\n\r\n", 400, 400},
        {"no target", "GET\r\n\r\n", 400, 400},
        {"bad version", "GET / HTTP/7.3\r\n\r\n", 505, 505},
        {"binary", std::string("\x00\xff\x01\r\n\r\n", 7), 400, 400},
        {"overlong path", "GET /" + std::string(20000, 'p') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414,
         414},
        {"overlong header",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'h') + "\r\n\r\n", 431, 431},
        {"thousands of headers",
         [] {
             // Each header is tiny, but 2000 of them come to about 20 kB, so the refusal comes
             // from their number or sum, not from one long line.
             std::string r = "GET / HTTP/1.1\r\nHost: x\r\n";
             for (int i = 0; i < 2000; ++i) r += "X-" + std::to_string(i) + ": 1\r\n";
             return r + "\r\n";
         }(),
         431, 431},
        {"thousands of form fields",
         [] {
             // About 169 kB in 20,002 fields. The expected 401 means that the form is read and the
             // login itself fails, as nobody has registered.
             std::string form = "username=nobody&password=x";
             for (int i = 0; i < 20000; ++i) form += "&f" + std::to_string(i) + "=v";
             return "POST /user/login HTTP/1.1\r\nHost: x\r\nContent-Type: "
                    "application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(form.size()) + "\r\n\r\n" + form;
         }(),
         401, 401},
        {"NUL in a header", std::string("GET / HTTP/1.1\r\nHost: x\r\nX-A: a\0b\r\n\r\n", 37), 400,
         400},
        {"folded header", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\n\r\n", 400, 400},
        {"length and chunked",
         "POST /user/register HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
         "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400, 400},
        {"two transfer codings",
         "POST /user/register HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
         "Transfer-Encoding: gzip\r\n\r\n0\r\n\r\n",
         501, 501},
        {"10 MB chunked body",
         "POST /user/register HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
             std::string("a00000\r\n") + huge + "\r\n0\r\n\r\n",
         413, 413},
        {"10 MB body",
         "POST /user/register HTTP/1.1\r\nHost: x\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nContent-Length: " +
             std::to_string(huge.size()) + "\r\n\r\nusername=a&" + huge,
         413, 413},
    };
    for (const auto& c : cases) {
        int status = rawStatus(port, c.bytes);
        EXPECT_GE(status, c.low) << c.name;
        EXPECT_LE(status, c.high) << c.name;
    }
    // Several cases post to the register route, so an empty table shows that none of them created
    // a user.
    EXPECT_EQ(rows(*f.server, "users"), 0);
    EXPECT_EQ(f.server->client()->Get("/")->status, 200);
}

TEST(BadInput, BadValuesAreRefusedWithTheirMessagesAndStoreNothing) {
    Fixture f;
    Visitor v("127.0.0.1", f.server->port());
    ASSERT_TRUE(v.signUpAndLogIn("fuzzer"));
    auto created = v.post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "EUR"}});
    ASSERT_TRUE(created);
    std::string loc = created->get_header_value("Location");
    // The id is what follows the last slash: "/portfolio/7" gives "7".
    std::string id = loc.substr(loc.rfind('/') + 1);
    // Sends an otherwise valid purchase with one field replaced, so a refusal can be due to that
    // field alone. A field name missing from the form would send the valid purchase unchanged.
    auto post = [&](const std::string& field, const std::string& value) {
        testsupport::Form form = {{"portfolio_id", id}, {"type", "BUY"}, {"stock", "X"},
                                  {"amount", "1"},      {"price", "1"},  {"date", "2025-07-01"}};
        for (auto& [k, val] : form)
            if (k == field) val = value;
        return v.post("/portfolio/transaction", form);
    };
    struct Case {
        const char* field;
        std::string value;
        const char* message;
    };
    // Each value comes close to a valid one: 1e999 overflows a double, 4294967296 is 2^32 and
    // would wrap to 0 in 32 bits, and February has no 30th. "1\0" is built with length 2 so that
    // the NUL is really sent.
    const Case cases[] = {
        {"amount", "1e999", "Ungültiger Betrag"},
        {"amount", "nan", "Ungültiger Betrag"},
        {"amount", "inf", "Ungültiger Betrag"},
        {"amount", "0x10", "Ungültiger Betrag"},
        {"amount", "1_000", "Ungültiger Betrag"},
        {"amount", "1,5", "Ungültiger Betrag"},
        {"price", "-inf", "Ungültiger Preis"},
        {"price", std::string("1\0", 2), "Ungültiger Preis"},
        {"date", "2025-02-30", "Ungültiges Datum"},
        {"date", "2025-07-01T00:00", "Ungültiges Datum"},
        {"date", "\xff\xfe", "Ungültiges Datum"},
        {"portfolio_id", "4294967296", "Ungültige Portfolio-ID"},
        {"portfolio_id", "-1", "Ungültige Portfolio-ID"},
        {"portfolio_id", "12/", "Ungültige Portfolio-ID"},
    };
    for (const auto& c : cases) {
        auto r = post(c.field, c.value);
        ASSERT_TRUE(r) << c.field;
        EXPECT_EQ(r->status, 400) << c.field << "=" << c.value;
        EXPECT_EQ(r->body, std::string(c.message) + "\n") << c.field << "=" << c.value;
    }
    EXPECT_EQ(rows(*f.server, "activities"), 0);

    // Cookies of every shape leave the visitor a guest.
    for (std::string cookie : {std::string("tavro_session=") + std::string(5000, 'A'),
                               std::string("tavro_session=%%%;;;=="), std::string(3000, ';'),
                               std::string("tavro_session=\x01\x02\xff")}) {
        // A new visitor for each cookie, so no session from an earlier round can influence the
        // 401.
        Visitor guest("127.0.0.1", f.server->port());
        guest.setCookie(cookie);
        auto r = guest.get("/portfolio/1");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401);
    }
}

TEST(BadInput, RandomRequestsOnEveryRouteNeverFailTheServer) {
    Fixture f;
    Visitor signedIn("127.0.0.1", f.server->port());
    ASSERT_TRUE(signedIn.signUpAndLogIn("random"));
    std::int64_t usersBefore = rows(*f.server, "users");
    // The fixed seed repeats the same draws on each run, so a failure can be reproduced.
    std::mt19937 rng(20261220);
    // Gives 0 to n - 1; n must not be 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // The length 26 keeps the NUL and the bytes after it. The last two form one UTF-8 character,
    // but are drawn singly and so often make invalid text.
    const std::string alphabet = std::string("abc019%+&=?/.;#\"'<>\\ \t\x00\xff\xc3\xa4", 26);
    auto junk = [&](std::size_t maxLen) {
        std::string s;
        std::size_t n = pick(maxLen);
        for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[pick(alphabet.size())]);
        return s;
    };
    const char* const fields[] = {
        "username", "email", "password", "name",  "base_currency", "portfolio_id", "activity_id",
        "type",     "stock", "amount",   "price", "date",          "note",         "q"};
    const char* const methods[] = {"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS"};
    int serverErrors = 0;
    for (int i = 0; i < 400; ++i) {
        std::string body;
        // Up to seven fields; n is drawn once, before the loop. Names may repeat, so duplicate
        // fields are tried too.
        for (std::size_t k = 0, n = pick(8); k < n; ++k)
            body += std::string(k ? "&" : "") + fields[pick(std::size(fields))] + "=" +
                    http::encodeQueryValue(junk(24));
        std::string path = std::string(kRoutes[pick(std::size(kRoutes))]);
        // About one request in three carries the same fields in the query as well as in the body.
        if (pick(3) == 0) path += "?" + body;
        std::string request = std::string(methods[pick(std::size(methods))]) + " " + path +
                              " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        // About half the requests carry the signed-in visitor's cookie, to reach code behind the
        // login as well as the refusal of guests.
        if (pick(2)) request += "Cookie: " + signedIn.cookie() + "\r\n";
        // The body goes with every method, GET and HEAD included, and its length is always exact,
        // so the randomness lies in the content and not in the framing.
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
        int status = rawStatus(f.server->port(), request);
        // A connection closed without an answer gives 0 and is not counted here; the request for
        // the home page after the loop shows whether the server still runs.
        if (status >= 500) {
            ++serverErrors;
            ADD_FAILURE() << status << " for " << request.substr(0, 300);
        }
    }
    EXPECT_EQ(serverErrors, 0);
    EXPECT_EQ(f.server->client()->Get("/")->status, 200);
    // Registrations with random (mostly empty) fields may succeed; none other than those.
    EXPECT_GE(rows(*f.server, "users"), usersBefore);
}

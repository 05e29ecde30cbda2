// Registration, login and logout through the real server on loopback: the
// answers in the order of their checks, the session cookie, the diagnostic
// lines, and a login after a restart.
#include <gtest/gtest.h>

#include <regex>

#include "answer_checks.h"
#include "internal/handler/session_info.h"
#include "internal/model/user.h"
#include "internal/platform/crypto.h"
#include "internal/session/session.h"
#include "postgres_database.h"
#include "server_fixture.h"
#include "session_cookie.h"
#include "stored_records.h"
#include "test_server.h"

namespace {

// The Openwall crypt_blowfish test vector for the password "U*U".
constexpr const char* kPublishedHash =
    "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";

// Gives each test a running server and a client, with helpers that work on two levels: post and
// registerUser go through HTTP, while infoOf and signedWith use the running server's context
// directly. Cookies pass between the helpers as "name=value" text without attributes.
class Auth : public testsupport::ServerFixture {
  protected:
    void SetUp() override { startServer(); }

    // A process restart: the data stays, the signing key is drawn anew.
    void restart() {
        // The old client is dropped before its server goes down, and the new one is taken from the
        // server once it is up again.
        client.reset();
        server->restart();
        client = server->client();
    }

    // An empty cookie stands for a visitor without one.
    httplib::Result post(const std::string& path, const httplib::Params& form,
                         const std::string& cookie = "") {
        return client->Post(path, testsupport::cookieHeader(cookie), form);
    }

    // The assertions here end just this helper, not the calling test, which goes on and fails at
    // its later checks.
    void registerUser(const std::string& name, const std::string& email,
                      const std::string& password) {
        auto r =
            post("/user/register", {{"username", name}, {"email", email}, {"password", password}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 303) << r->body;
    }

    // "tavro_session=..." of the answer's one Set-Cookie header.
    static std::string cookieOf(const httplib::Response& res) {
        // Cuts off the attributes: "tavro_session=abc; Path=/" becomes "tavro_session=abc". A
        // header without a semicolon is returned whole, since find then yields npos.
        EXPECT_EQ(res.get_header_value_count("Set-Cookie"), 1u);
        std::string header = res.get_header_value("Set-Cookie");
        return header.substr(0, header.find(';'));
    }

    // Asks the handlers' own function what it makes of a cookie, without a request over the
    // network. The answer depends on the server's present signing key and accounts, so the same
    // cookie can read differently after a restart.
    handler::SessionInfo infoOf(const std::string& cookie) const {
        http::Request req;
        req.headers.add("Cookie", cookie);
        return handler::getSessionInfo(server->context(), req);
    }

    // "tavro_session=..." signed by the running server for exactly these values.
    std::string signedWith(const std::map<std::string, nlohmann::json>& values) const {
        // Builds cookies that no login would issue but whose signature is valid, so a refusal must
        // come from the values. If encoding fails, the check is recorded and the empty value lets
        // the test go on.
        auto value = server->context().sessions.encode(session::kCookieName, values);
        EXPECT_TRUE(value);
        return std::string(session::kCookieName) + "=" + value.value_or("");
    }

    // A refused form never hands out a session.
    static void expectError(const httplib::Result& r, int status, const std::string& message) {
        // The qualified name is needed: this member hides the shared function, and a plain call
        // would call itself.
        testsupport::expectError(r, status, message);
        // A request without an answer has no headers to look at.
        if (r) {
            EXPECT_FALSE(r->has_header("Set-Cookie"));
        }
    }
};

// Compared with the complete output of a login, so the order, the empty IDs and the blank before
// each line end all count.
const std::string kLoginLines =
    "Setting session values - Auth: true, Username: anna\n"
    "Session ID before save: \n"
    "Session saved successfully with ID: \n";

// Registration redirects to the start page without signing the visitor in, so no cookie may be
// set.
TEST_F(Auth, RegisterStoresABcryptHashAndLeavesTheVisitorAGuest) {
    auto r =
        post("/user/register",
             {{"username", "anna"}, {"email", "anna@example.org"}, {"password", "geheim-123"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), "/");
    EXPECT_FALSE(r->has_header("Set-Cookie"));

    // Read from the database, because no answer shows the stored hash.
    auto user = server->db().firstUser(db::Where{"username = ?", {"anna"}});
    ASSERT_TRUE(user);
    EXPECT_EQ(user->Email, "anna@example.org");
    // The bcrypt form with cost 10: after "$2a$10$" come 22 characters of salt and 31 of hash, 53
    // together.
    EXPECT_TRUE(std::regex_match(user->Password, std::regex(R"(\$2a\$10\$[./A-Za-z0-9]{53})")))
        << user->Password;
}

// A form may break several rules at once, so the expected answers fix which check speaks first.
// Registering anna beforehand is what makes the cases with a taken name or address possible.
TEST_F(Auth, RegisterAnswersInTheOrderOfItsChecks) {
    registerUser("anna", "anna@example.org", "geheim-123");
    // One byte either side of bcrypt's input limit of 72 bytes.
    std::string p72(72, 'p'), p73(73, 'p');

    // All fields are filled in, yet the method is refused before they are looked at.
    auto get = client->Get("/user/register?username=a&email=b&password=c");
    expectError(get, 405, "Nur POST erlaubt");
    struct Case {
        httplib::Params form;
        int status;
        std::string message;
    } cases[] = {
        {{{"email", "x@example.org"}, {"password", "p"}}, 400, "Alle Felder sind erforderlich"},
        {{{"username", "x"}, {"password", "p"}}, 400, "Alle Felder sind erforderlich"},
        {{{"username", "x"}, {"email", "x@example.org"}, {"password", ""}},
         400,
         "Alle Felder sind erforderlich"},
        // Seven characters are too few, also when they take fourteen bytes.
        {{{"username", "x"}, {"email", "x@example.org"}, {"password", "sieben7"}},
         400,
         "Passwort muss mindestens 8 Zeichen haben"},
        {{{"username", "x"}, {"email", "x@example.org"}, {"password", "äöüäöüä"}},
         400,
         "Passwort muss mindestens 8 Zeichen haben"},
        {{{"username", "x"}, {"email", "x@example.org"}, {"password", p73}},
         500,
         "Fehler beim Hashen des Passworts"},
        // A taken name or address is answered in the visitor's terms, never with the storage
        // engine's text; the name is named first when both are taken.
        {{{"username", "anna"}, {"email", "new@example.org"}, {"password", "passwort"}},
         409,
         "Benutzername bereits vergeben"},
        {{{"username", "anna"}, {"email", "anna@example.org"}, {"password", "passwort"}},
         409,
         "Benutzername bereits vergeben"},
        {{{"username", "bert"}, {"email", "anna@example.org"}, {"password", "passwort"}},
         409,
         "E-Mail-Adresse bereits registriert"},
    };
    // The message serves as the trace, so a failure names the case it belongs to.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expectError(post("/user/register", c.form), c.status, c.message);
    }
    // A refusal must leave no account behind: "x" stands for the refused fields, passwords and
    // hashing, "bert" for the taken address.
    EXPECT_FALSE(server->db().firstUser(db::Where{"username = ?", {"x"}}));
    EXPECT_FALSE(server->db().firstUser(db::Where{"username = ?", {"bert"}}));

    // Exactly 72 bytes is still accepted, and logs in; so are eight characters of two bytes.
    registerUser("umlaut", "umlaut@example.org", "äöüäöüäö");
    EXPECT_TRUE(server->db().firstUser(db::Where{"username = ?", {"umlaut"}}));
    registerUser("long", "long@example.org", p72);
    // Logging in shows that the check takes the same 72 bytes as the hashing did.
    auto r = post("/user/login", {{"username", "long"}, {"password", p72}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
}

// Covers the whole effect of a login: redirect, output, cookie attributes and what the cookie says
// when read back.
TEST_F(Auth, LoginSetsTheSessionCookieAndLogsThreeLines) {
    registerUser("anna", "anna@example.org", "geheim-123");
    // Capturing starts after the registration, so the text holds the output of the login alone.
    testsupport::StdoutCapture out;
    auto r = post("/user/login", {{"username", "anna"}, {"password", "geheim-123"}});
    std::string lines = out.text();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), "/");
    EXPECT_EQ(lines, kLoginLines);

    ASSERT_EQ(r->get_header_value_count("Set-Cookie"), 1u);
    std::string header = r->get_header_value("Set-Cookie");
    // The whole header has to match, so the order of the attributes counts too. Max-Age is seven
    // days: 7 × 86400 = 604800 seconds.
    EXPECT_TRUE(
        std::regex_match(header, std::regex("tavro_session=[A-Za-z0-9_=-]+; Path=/; "
                                            "Expires=[A-Z][a-z]{2}, \\d{2} "
                                            "[A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT; "
                                            "Max-Age=604800; HttpOnly; SameSite=Lax")))
        << header;
    auto info = infoOf(cookieOf(*r));
    EXPECT_FALSE(info.error);
    EXPECT_TRUE(info.authenticated);
    EXPECT_EQ(info.username, "anna");
}

// What handlers read of a cookie: its values while they belong to the live account they were
// issued to (its id and its password as they stood), the guest values and the reason otherwise.
TEST_F(Auth, SessionInfoBelievesACookieOnlyForItsOwnAccount) {
    // Both accounts are put straight into the database, since no password is needed: the cookies
    // are signed here instead of being issued by a login.
    model::User anna = testsupport::addUser(server->db(), "anna");
    model::User bert = testsupport::addUser(server->db(), "bert");
    auto annas = handler::signedInValues(anna);
    // Bert's values without the flag are still bound to his account, so his name is read although
    // he doesn't count as signed in.
    auto withoutFlag = handler::signedInValues(bert);
    withoutFlag.erase("authenticated");
    // Anna's name and password with Bert's id: a valid signature over values that don't belong
    // together.
    auto otherId = annas;
    otherId["userId"] = bert.ID;
    // Same name and id, different hash. A cookie issued under the earlier password has to stop
    // working once the password changes.
    model::User annaBefore = anna;  // as she stood before a change of her password
    annaBefore.Password = "$2a$10$anotherhashanotherhashanotherhashanotherhashanotherha";
    auto otherPassword = handler::signedInValues(annaBefore);
    // Flag and name alone, with neither id nor password to tie them to an account.
    auto unbound =
        std::map<std::string, nlohmann::json>{{"authenticated", true}, {"username", "anna"}};
    auto nobody = handler::signedInValues(anna);
    nobody["username"] = "nobody";
    // The 14 characters cut off are "tavro_session=". The change is made in the decoded bytes and
    // encoded again, so the text stays valid base64 and the refusal must come from the content.
    std::string tampered = *crypto::base64UrlDecode(signedWith(annas).substr(14));
    // Flipping a bit is certain to change the byte, whatever its value.
    tampered[tampered.size() - 5] ^= 0x20;

    using platform::ErrorKind;
    // Missing, signed-out or mistyped values make a guest without an error, while a cookie that
    // claims an account wrongly also gives a reason. The kinds differ: Forbidden for a wrong
    // binding, NotFound for a missing account, InvalidInput for a changed cookie.
    const struct Case {
        std::string what, cookie;
        bool authenticated;
        std::string username;
        std::optional<ErrorKind> error;
    } cases[] = {
        {"no cookie", "", false, "", std::nullopt},
        {"signed in", signedWith(annas), true, "anna", std::nullopt},
        {"signed out", signedWith({{"authenticated", false}, {"username", ""}}), false, "",
         std::nullopt},
        {"values of other types", signedWith({{"authenticated", "true"}, {"username", 42}}), false,
         "", std::nullopt},
        {"a name without the flag", signedWith(withoutFlag), false, "bert", std::nullopt},
        {"another account's id", signedWith(otherId), false, "", ErrorKind::Forbidden},
        {"another password", signedWith(otherPassword), false, "", ErrorKind::Forbidden},
        {"no account bound", signedWith(unbound), false, "", ErrorKind::Forbidden},
        {"an account that is gone", signedWith(nobody), false, "", ErrorKind::NotFound},
        {"a changed byte", "tavro_session=" + crypto::base64UrlEncode(tampered), false, "",
         ErrorKind::InvalidInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        http::Request req;
        // Without a cookie the header is left out altogether, not sent empty.
        if (!c.cookie.empty()) req.headers.add("Cookie", c.cookie);
        auto info = handler::getSessionInfo(server->context(), req);
        EXPECT_EQ(info.authenticated, c.authenticated);
        EXPECT_EQ(info.username, c.username);
        // The account is handed over exactly when a name is, which includes Bert without his flag.
        EXPECT_EQ(info.user.has_value(), !c.username.empty());
        // Fatal on a mismatch, because the next lines dereference the error when one is expected.
        ASSERT_EQ(info.error.has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_TRUE(info.error->is(*c.error)) << info.error->message;
            // A refused cookie must not look like a database failure, which the same structure can
            // also report.
            EXPECT_FALSE(info.storageFailed());
        }
    }
}

// Mirrors the registration test: method first, then missing fields, then the name, then the
// password.
TEST_F(Auth, LoginAnswersInTheOrderOfItsChecks) {
    registerUser("anna", "anna@example.org", "geheim-123");
    expectError(client->Get("/user/login?username=anna&password=geheim"), 405, "Nur POST erlaubt");
    struct Case {
        httplib::Params form;
        int status;
        std::string message;
    } cases[] = {
        {{{"password", "geheim-123"}}, 400, "Alle Felder sind erforderlich"},
        {{{"username", "anna"}, {"password", ""}}, 400, "Alle Felder sind erforderlich"},
        {{{"username", "nobody"}, {"password", "geheim-123"}}, 401, "Benutzer nicht gefunden"},
        // Names are compared exactly, blanks and case included.
        {{{"username", "anna "}, {"password", "geheim-123"}}, 401, "Benutzer nicht gefunden"},
        {{{"username", "Anna"}, {"password", "geheim-123"}}, 401, "Benutzer nicht gefunden"},
        {{{"username", "anna"}, {"password", "Geheim"}}, 401, "Falsches Passwort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Made anew for each case, so the output checked below belongs to this login alone.
        testsupport::StdoutCapture out;
        expectError(post("/user/login", c.form), c.status, c.message);
        // No session line: a refused login neither reads nor writes the session (the storage
        // layer may log the failed lookup).
        EXPECT_EQ(out.text().find("Session"), std::string::npos);
    }
}

// The name must survive registration, lookup and cookie unchanged; trimming at any of these steps
// would break the login or the last comparison.
TEST_F(Auth, UserNamesKeepTheirBlanks) {
    registerUser(" anna ", "blank@example.org", "geheim-123");
    auto r = post("/user/login", {{"username", " anna "}, {"password", "geheim-123"}});
    ASSERT_TRUE(r);
    // Fatal, because without a successful login there is no cookie to read in the next line.
    ASSERT_EQ(r->status, 303);
    EXPECT_EQ(infoOf(cookieOf(*r)).username, " anna ");
}

// The hash wasn't made by this server and has cost 5 instead of 10, so the login must take the
// cost from the hash itself.
TEST_F(Auth, APublishedBcryptHashLogsIn) {
    model::User user;
    user.Username = "legacy";
    user.Email = "legacy@example.org";
    user.Password = kPublishedHash;
    // Inserted directly: registration would refuse the three-character password.
    ASSERT_TRUE(server->db().insert(user));

    // One character more than the right password; a comparison that stopped after the matching
    // beginning would let it in.
    expectError(post("/user/login", {{"username", "legacy"}, {"password", "U*U*"}}), 401,
                "Falsches Passwort");
    auto r = post("/user/login", {{"username", "legacy"}, {"password", "U*U"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    EXPECT_TRUE(infoOf(cookieOf(*r)).authenticated);
}

// After a restart a browser still sends its old cookie. The login must note the problem, carry on
// and replace the cookie, not fail on it.
TEST_F(Auth, LoginWithACookieFromBeforeARestartLogsInAfresh) {
    registerUser("anna", "anna@example.org", "geheim-123");
    auto first = post("/user/login", {{"username", "anna"}, {"password", "geheim-123"}});
    ASSERT_TRUE(first);
    std::string stale = cookieOf(*first);

    restart();
    // The account is still there, so it is the new signing key that makes the old cookie
    // unreadable.
    ASSERT_TRUE(infoOf(stale).error);
    EXPECT_FALSE(infoOf(stale).authenticated);

    testsupport::StdoutCapture out;
    auto r = post("/user/login", {{"username", "anna"}, {"password", "geheim-123"}}, stale);
    std::string lines = out.text();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303) << r->body;
    EXPECT_EQ(r->get_header_value("Location"), "/");
    // One line about the old cookie, with the same message that getSessionInfo gives, then the
    // usual three lines of a login.
    EXPECT_EQ(lines, "Error getting session: " + infoOf(stale).error->message + "\n" + kLoginLines);
    std::string fresh = cookieOf(*r);
    // The old cookie must not simply be sent back.
    EXPECT_NE(fresh, stale);
    auto info = infoOf(fresh);
    EXPECT_FALSE(info.error);
    EXPECT_TRUE(info.authenticated);
    EXPECT_EQ(info.username, "anna");
}

// Runs three cookies through two methods, six logouts in all, and expects the same redirect and
// deletion from each. Just the output may differ.
TEST_F(Auth, LogoutByAnyMethodWithOrWithoutAValidCookieDeletesIt) {
    registerUser("anna", "anna@example.org", "geheim-123");
    auto login = post("/user/login", {{"username", "anna"}, {"password", "geheim-123"}});
    ASSERT_TRUE(login);
    std::string valid = cookieOf(*login);
    // The name and its equals sign take 14 characters. A length above 20 puts the sixth character
    // from the end inside the value.
    ASSERT_GT(valid.size(), 20u);
    std::string stale = valid;
    // Swaps in a letter that is sure to differ: A becomes B, anything else becomes A.
    stale[stale.size() - 6] = stale[stale.size() - 6] == 'A' ? 'B' : 'A';

    struct Case {
        std::string cookie;
        std::string firstLine;
    } cases[] = {
        {"", ""},
        {valid, ""},
        {stale, "Error getting session in logout: "},
    };
    for (const std::string method : {"GET", "POST"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(method + " with cookie '" + c.cookie + "'");
            httplib::Headers headers = testsupport::cookieHeader(c.cookie);
            testsupport::StdoutCapture out;
            auto r = method == "GET" ? client->Get("/user/logout", headers)
                                     : client->Post("/user/logout", headers, "", "text/plain");
            std::string lines = out.text();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 303);
            EXPECT_EQ(r->get_header_value("Location"), "/");
            ASSERT_EQ(r->get_header_value_count("Set-Cookie"), 1u);
            // Expiry in 1970 and Max-Age=0 both tell the browser to drop the cookie.
            EXPECT_TRUE(std::regex_match(
                r->get_header_value("Set-Cookie"),
                std::regex("tavro_session=[A-Za-z0-9_=-]+; Path=/; Expires=Thu, 01 Jan 1970 "
                           "00:00:01 GMT; Max-Age=0; HttpOnly; SameSite=Lax")))
                << r->get_header_value("Set-Cookie");
            // An empty firstLine matches any beginning, so for those cases it is the line count
            // below that rules out an error line.
            EXPECT_EQ(lines.rfind(c.firstLine, 0), 0u) << lines;
            EXPECT_TRUE(lines.ends_with("Session successfully logged out\n")) << lines;
            // One line for a readable or missing cookie, two when the error comes first.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), c.firstLine.empty() ? 1 : 2);

            // The deleting cookie still carries a value. Should a client keep and send it, it must
            // read as a guest's, without an error.
            auto info = infoOf(cookieOf(*r));
            EXPECT_FALSE(info.error);
            EXPECT_FALSE(info.authenticated);
            EXPECT_EQ(info.username, "");
        }
    }
}

}  // namespace

// The dashboard and the portfolio overview through the real server on loopback: guests and
// signed-in users, the sidebar's portfolio list from storage, the diagnostic lines, and every
// unclaimed path falling to the dashboard.
#include <gtest/gtest.h>

#include "answer_checks.h"
#include "internal/platform/crypto.h"
#include "internal/platform/time.h"
#include "internal/session/session.h"
#include "internal/web/assets.h"
#include "server_fixture.h"
#include "session_cookie.h"
#include "stored_records.h"
#include "test_server.h"

using testsupport::addPortfolio;
using testsupport::addUser;
using testsupport::sessionCookie;

namespace {

// The tests share the fixture's server, database and client. Each test adds the users and
// portfolios it needs itself, and one of them counts on its first portfolio getting ID 1.
class Pages : public testsupport::ServerFixture {
  protected:
    void SetUp() override { startServer(); }

    // Without a cookie argument the request is a guest's; signed-in tests pass the value made by
    // sessionCookie.
    httplib::Result get(const std::string& path, const std::string& cookie = "") {
        return client->Get(path, testsupport::cookieHeader(cookie));
    }

    // Must return void, because ASSERT_TRUE leaves the function with a bare return. That ends this
    // helper, not the test that called it.
    static void expectPage(const httplib::Result& r, const std::string& title) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(r->body.find("<title>" + title + "</title>"), std::string::npos);
        // The closing tag shows that the page was rendered to its end and not cut off after the
        // title.
        EXPECT_NE(r->body.find("</html>"), std::string::npos);
    }
};

TEST_F(Pages, GuestGetsTheDashboardAndTheSessionLine) {
    // Starts before the request, since the session line is printed while the page is being served.
    testsupport::StdoutCapture out;
    auto r = get("/");
    expectPage(r, "Dashboard");
    // A guest's user name is empty, so nothing stands between the comma and the exclamation mark.
    EXPECT_NE(r->body.find("Willkommen, !"), std::string::npos);
    EXPECT_NE(r->body.find("Keine Portfolios vorhanden"), std::string::npos);
    EXPECT_NE(r->body.find(">Login</button>"), std::string::npos);
    // Compared as a whole: one line per dashboard request and nothing beside it.
    EXPECT_EQ(out.text(), "Session values - Auth: false, Username: \n");
}

TEST_F(Pages, EveryUnclaimedPathAndMethodGetsTheDashboard) {
    testsupport::StdoutCapture out;
    std::string reference = get("/")->body;
    // The last two lie next to real routes, /details and /user/login, so a route that claimed more
    // than its own path would show up here.
    for (const char* path : {"/favicon.ico", "/anything/at/all", "/details/x", "/user"}) {
        auto r = get(path);
        expectPage(r, "Dashboard");
        // Equal to the last byte, so the dashboard may not show the requested path or anything
        // else that differs between requests.
        EXPECT_EQ(r->body, reference) << path;
    }
    auto posted = client->Post("/", "", "text/plain");
    expectPage(posted, "Dashboard");
    auto deleted = client->Delete("/somewhere");
    expectPage(deleted, "Dashboard");
    std::string line = "Session values - Auth: false, Username: \n";
    std::string expected;
    // Seven requests were made: the reference, the four paths of the loop, the POST and the
    // DELETE.
    for (int i = 0; i < 7; ++i) expected += line;
    EXPECT_EQ(out.text(), expected);
}

TEST_F(Pages, SignedInUserSeesOwnLivePortfoliosInIdOrder) {
    model::User alice = addUser(server->db(), "alice");
    model::User bob = addUser(server->db(), "bob");
    model::Portfolio first = addPortfolio(server->db(), alice, "Zukunft");
    // Bob's portfolio is stored between Alice's, so a list that ignored the owner would show it.
    addPortfolio(server->db(), bob, "Bobs Depot");
    model::Portfolio gone = addPortfolio(server->db(), alice, "Alt");
    // Sorts before "Zukunft" by name but has the later ID, so the two names tell ID order from
    // alphabetical order. Its & and < also have to arrive escaped in the link.
    model::Portfolio last = addPortfolio(server->db(), alice, "Aktien & <Fonds>");
    // The row stays in the table with deleted_at set; the sidebar has to leave it out by that
    // column.
    ASSERT_TRUE(server->db().exec("UPDATE portfolios SET deleted_at = ? WHERE id = ?",
                                  {platform::formatStorage(platform::inLocalZone(1)), gone.ID}));

    testsupport::StdoutCapture out;
    auto r = get("/", sessionCookie(*server, "alice"));
    expectPage(r, "Dashboard");
    const std::string& body = r->body;
    std::size_t a = body.find("href=\"/portfolio/" + std::to_string(first.ID) + "\">Zukunft</a>");
    std::size_t b = body.find("href=\"/portfolio/" + std::to_string(last.ID) +
                              "\">Aktien &amp; &lt;Fonds&gt;</a>");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    // Positions in the page stand for the order of the list: the link found earlier is the one
    // listed first.
    EXPECT_LT(a, b);
    EXPECT_EQ(body.find("Bobs Depot"), std::string::npos);
    EXPECT_EQ(body.find(">Alt</a>"), std::string::npos);
    EXPECT_EQ(body.find("Keine Portfolios vorhanden"), std::string::npos);
    EXPECT_NE(body.find("Willkommen, alice!"), std::string::npos);
    EXPECT_NE(body.find("action=\"/user/logout\""), std::string::npos);
    EXPECT_EQ(out.text(), "Session values - Auth: true, Username: alice\n");
}

TEST_F(Pages, PortfolioListFollowsTheNameEvenWhenNotAuthenticated) {
    model::User carol = addUser(server->db(), "carol");
    addPortfolio(server->db(), carol, "Carols Depot");
    testsupport::StdoutCapture out;
    // The session names carol but its authenticated flag is false. The portfolio list goes by the
    // name, while the login button and the Auth value go by the flag.
    auto r = get("/", sessionCookie(*server, "carol", false));
    expectPage(r, "Dashboard");
    EXPECT_NE(r->body.find("Carols Depot"), std::string::npos);
    EXPECT_NE(r->body.find(">Login</button>"), std::string::npos);
    EXPECT_EQ(out.text(), "Session values - Auth: false, Username: carol\n");
}

// A cookie holds only for the account it was issued to: one naming a user that does not exist
// (any more) is a guest's, and says why in the session line.
TEST_F(Pages, SessionNamingAMissingUserIsAGuest) {
    // No user of this name is ever added. The cookie is made before the capture starts, so the log
    // holds only what the request prints.
    const std::string ghost = sessionCookie(*server, "ghost");
    testsupport::StdoutCapture out;
    auto r = get("/", ghost);
    expectPage(r, "Dashboard");
    EXPECT_NE(r->body.find("Keine Portfolios vorhanden"), std::string::npos);
    EXPECT_NE(r->body.find(">Login</button>"), std::string::npos);
    // After the storage's own line for the missing row.
    std::string log = out.text();
    EXPECT_TRUE(
        log.ends_with("Session error: session: the account it was issued to no longer "
                      "exists\nSession values - Auth: false, Username: \n"))
        << log;
    // The missing account is to be reported as a session error, not by this other message as well.
    EXPECT_EQ(log.find("Error getting user"), std::string::npos) << log;
}

TEST_F(Pages, UnverifiableCookieIsLoggedAndServedAsGuest) {
    // Dave and his portfolio exist, so being served as a guest can only come from the damaged
    // cookie, not from a missing account.
    addPortfolio(server->db(), addUser(server->db(), "dave"), "Daves Depot");
    std::string forged = sessionCookie(*server, "dave");
    // Changes the last character whatever it was: an A becomes B, anything else becomes A. Writing
    // a fixed A would leave a cookie that already ended in A intact.
    forged.back() = forged.back() == 'A' ? 'B' : 'A';

    testsupport::StdoutCapture out;
    auto dash = get("/", forged);
    // Has to follow the dashboard request, because the log is expected to begin with the
    // dashboard's error.
    auto overview = get("/portfolio", forged);
    expectPage(dash, "Dashboard");
    expectPage(overview, "Portfolio");
    for (const auto* r : {&dash, &overview}) {
        EXPECT_EQ((*r)->body.find("Daves Depot"), std::string::npos);
        EXPECT_NE((*r)->body.find(">Login</button>"), std::string::npos);
    }
    std::string log = out.text();
    // rfind with position 0 matches only at the very start, so nothing may be printed before the
    // error.
    EXPECT_EQ(log.rfind("Session error: ", 0), 0u) << log;
    EXPECT_NE(log.find("\nSession values - Auth: false, Username: \n"), std::string::npos);
    // The overview reports the bad cookie under its own prefix. The leading newline ties the match
    // to the start of a line.
    EXPECT_NE(log.find("\nSession error in PortfolioHandler: "), std::string::npos);
}

TEST_F(Pages, OverviewAnswersEveryMethodAndPrintsNothing) {
    model::User erin = addUser(server->db(), "erin");
    addPortfolio(server->db(), erin, "Erins Depot");
    testsupport::StdoutCapture out;
    auto got = get("/portfolio");
    auto posted = client->Post("/portfolio", "", "application/x-www-form-urlencoded");
    expectPage(got, "Portfolio");
    expectPage(posted, "Portfolio");
    EXPECT_EQ(got->body, posted->body);
    EXPECT_NE(got->body.find("Verwalten Sie Ihre Investitionen"), std::string::npos);

    httplib::Headers signedIn{{"Cookie", sessionCookie(*server, "erin")}};
    auto mine = client->Get("/portfolio", signedIn);
    expectPage(mine, "Portfolio");
    EXPECT_NE(mine->body.find("Erins Depot"), std::string::npos);
    // Covers all three requests: unlike the dashboard, the overview prints no session line, for
    // guests or for a signed-in user.
    EXPECT_EQ(out.text(), "");

    // The guest's content is the fixed page; the signed-in user's lists their portfolios.
    EXPECT_NE(got->body.find("Keine Positionen vorhanden."), std::string::npos);
    EXPECT_EQ(got->body.find("portfolio_id"), std::string::npos);
    EXPECT_NE(mine->body.find(R"(<a class="fw-bold" href="/portfolio/1">Erins Depot</a>)"),
              std::string::npos);
}

// The text of an attribute of the first element that carries `marker`.
std::string attributeAfter(const std::string& html, const std::string& marker,
                           const std::string& name) {
    // The search runs forward from the marker and does not stop at the end of the tag, so the
    // attribute must stand after the marker in the same element. A missing marker or attribute
    // gives an empty string.
    auto at = html.find(marker);
    if (at == std::string::npos) return {};
    auto begin = html.find(name + "=\"", at);
    if (begin == std::string::npos) return {};
    // Skips the name, the equals sign and the opening quote: 9 + 2 = 11 characters for integrity.
    begin += name.size() + 2;
    return html.substr(begin, html.find('"', begin) - begin);
}

// Runs two servers in turn. The first page supplies the hashes, and the second page and the files
// it serves are checked against them.
TEST(PageAssets, ComeFromTheConfiguredBaseWithTheirHashesOrFromTheProgram) {
    const struct {
        std::string marker;  // how the tag begins, CDN and local
        std::string cdn;
        std::string local;
        std::string type;
    } assets[] = {
        {"<link rel=\"stylesheet\" href=",
         "http://127.0.0.1:1/cdn/npm/@tabler/core@1.3.2/dist/css/tabler.min.css",
         "/assets/tabler.min.css", "text/css; charset=utf-8"},
        {"<script src=\"http://127.0.0.1:1/cdn/npm/apexcharts",
         "http://127.0.0.1:1/cdn/npm/apexcharts@8.10.1/dist/apexcharts.min.js",
         "/assets/apexcharts.min.js", "text/javascript; charset=utf-8"},
        {"<script src=\"http://127.0.0.1:1/cdn/npm/@tabler/core",
         "http://127.0.0.1:1/cdn/npm/@tabler/core@1.3.2/dist/js/tabler.min.js",
         "/assets/tabler.min.js", "text/javascript; charset=utf-8"},
    };
    app::Settings cdn;
    // Only the tags are read, so nothing has to answer at this address.
    cdn.assetBaseUrl = "http://127.0.0.1:1/cdn/";
    // Filled in the order of assets and read by the same index in the second half.
    std::vector<std::string> hashes;
    {
        testsupport::TestServer server(cdn);
        auto r = server.client()->Get("/");
        ASSERT_TRUE(r);
        for (const auto& a : assets) {
            SCOPED_TRACE(a.cdn);
            const std::string tag = "=\"" + a.cdn + "\" integrity=\"sha384-";
            // Stops the test before an empty hash could be stored and compared later.
            ASSERT_NE(r->body.find(tag), std::string::npos) << r->body.substr(0, 600);
            hashes.push_back(attributeAfter(r->body, "=\"" + a.cdn + "\"", "integrity"));
            // Browsers can check the hash of a file from another origin only if it is fetched with
            // CORS, which this attribute requests.
            EXPECT_EQ(attributeAfter(r->body, "=\"" + a.cdn + "\"", "crossorigin"), "anonymous");
        }
    }
    app::Settings local;
    // This word in place of an address makes the pages link to the program's own files under
    // /assets/.
    local.assetBaseUrl = "local";
    {
        testsupport::TestServer server(local);
        auto client = server.client();
        auto r = client->Get("/");
        ASSERT_TRUE(r);
        for (const char* outside : {"src=\"http", "href=\"http"})
            EXPECT_EQ(r->body.find(outside), std::string::npos) << "nothing loaded from outside";
        for (std::size_t i = 0; i < std::size(assets); ++i) {
            const auto& a = assets[i];
            SCOPED_TRACE(a.local);
            EXPECT_EQ(attributeAfter(r->body, "=\"" + a.local + "\"", "integrity"), hashes[i]);
            // What the program serves is the file the hash describes.
            auto file = client->Get(a.local);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->status, 200);
            EXPECT_EQ(file->get_header_value("Content-Type"), a.type);
            EXPECT_GT(file->body.size(), 50'000u);
            // An integrity value is the algorithm's name, a dash and the Base64 of the digest.
            // Changing a library's version therefore means changing its CDN path, its hash and the
            // served file together.
            EXPECT_EQ("sha384-" + crypto::base64Encode(crypto::sha384(file->body)), hashes[i]);
        }
        // Paths under /assets/ are claimed, so an unknown name is a 404 and does not fall to the
        // dashboard.
        testsupport::expectError(client->Get("/assets/other.js"), 404, "Nicht gefunden");
        testsupport::expectError(client->Get("/assets/"), 404, "Nicht gefunden");
        testsupport::expectError(client->Post("/assets/tabler.min.css", "", "text/plain"), 405,
                                 "Nur GET erlaubt");
    }
}

}  // namespace

// The error answers of pages reached by a link, through the real server: a browser asking for
// HTML gets the message inside the page frame with the same status and a way back; any other
// client, and every form post, gets the plain text as before.
#include <gtest/gtest.h>

#include "portfolio_world.h"

namespace {

class ErrorPages : public testsupport::PortfolioWorld {};

TEST_F(ErrorPages, LinkReachedErrorsAreFramedForBrowsers) {
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    const std::uint64_t bertsDepot = createPortfolio(bert, "Bert", "USD");
    quotes.answer("/v8/finance/chart/NOPE", {404, R"({"chart":{"result":null}})"});

    const struct {
        std::string path;
        testsupport::BrowserSession* who;
        int status;
        std::string message;
        bool signedIn;
    } cases[] = {
        // After logout: the way back is the login.
        {"/portfolio/" + std::to_string(bertsDepot), guest.get(), 401, "Benutzer nicht gefunden",
         false},
        {"/portfolio/" + std::to_string(bertsDepot), anna.get(), 403,
         "Portfolio nicht gefunden oder keine Berechtigung", true},
        {"/portfolio/transactions?id=x", anna.get(), 400, "Ungültige Portfolio-ID", true},
        {"/details?stock=NOPE", anna.get(), 500, "Fehler: HTTP Status 404 Not Found", true},
        {"/portfolio/performance?id=" + std::to_string(bertsDepot), anna.get(), 403,
         "Portfolio nicht gefunden oder keine Berechtigung", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto page = c.who->visit(c.path);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, c.status);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
        const std::string& body = page->body;
        EXPECT_NE(body.find("<title>" + c.message + "</title>"), std::string::npos) << body;
        EXPECT_NE(body.find("data-error-message>" + c.message + "</p>"), std::string::npos);
        EXPECT_NE(body.find(R"(id="sidebar-menu")"), std::string::npos) << "inside the frame";
        EXPECT_NE(body.find(R"(href="/">Zur Startseite</a>)"), std::string::npos);
        EXPECT_EQ(
            body.find(R"(data-bs-target="#loginModal">Anmelden</button>)") != std::string::npos,
            !c.signedIn);
        // Anything that does not ask for HTML gets the plain answer unchanged.
        expectError(c.who->get(c.path), c.status, c.message);
    }
}

TEST_F(ErrorPages, FormPostsStayPlain) {
    // A form post answers in plain text whatever the browser accepts: the dialogs show it.
    httplib::Client client("127.0.0.1", server->port());
    auto posted = client.Post("/portfolio/transaction", {{"Accept", "text/html"}}, "a=1",
                              "application/x-www-form-urlencoded");
    expectError(posted, 401, "Nicht angemeldet");
}

}  // namespace

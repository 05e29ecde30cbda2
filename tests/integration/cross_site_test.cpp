// Posts that name another site in Origin or Referer are refused before any handler runs,
// whatever the cookie: the login as well as the forms of a signed-in user. Posts of the site
// itself, and of clients that name no origin, are served as before.
#include <gtest/gtest.h>

#include "test_server.h"
#include "visitor.h"

namespace {

TEST(CrossSite, PostsFromAnotherSiteAreRefused) {
    testsupport::TestServer server;
    testsupport::Visitor anna("127.0.0.1", server.port());
    ASSERT_TRUE(anna.signUpAndLogIn("anna"));
    const std::string self = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char* field;
        std::string value;
        int status;
    };
    const Case cases[] = {
        {"Origin", self, 303},
        {"Referer", self + "/portfolio/1?x=1", 303},
        {"", "", 303},  // neither: a program, or a browser that names no origin
        {"Origin", "https://evil.example", 403},
        {"Origin", "http://sub.127.0.0.1:" + std::to_string(server.port()), 403},
        {"Origin", "http://127.0.0.1:1", 403},
        {"Origin", "null", 403},
        {"Referer", "https://evil.example/page", 403},
        {"Referer", "nonsense", 403},
        {"Origin", "http://127.0.0.1:" + std::to_string(server.port()) + "@evil.example", 403},
    };
    auto client = server.client();
    int created = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + ": " + c.value);
        httplib::Headers headers{{"Cookie", anna.cookie()}};
        if (*c.field) headers.emplace(c.field, c.value);
        // A name of its own each time: an identical post would be answered as the first was.
        auto r = client->Post("/portfolio/create", headers,
                              "name=Depot" + std::to_string(&c - cases) + "&base_currency=EUR",
                              "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        if (c.status == 403) {
            EXPECT_EQ(r->body, "Diese Anfrage kam von einer anderen Website und wurde abgelehnt\n");
        }
        created += r->status == 303;
    }
    auto stored = server.db().query("SELECT COUNT(*) FROM portfolios");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[0][0].second.asInt(), created);

    // The login too; reading is never refused.
    auto login = client->Post("/user/login", {{"Origin", "https://evil.example"}},
                              "username=anna&password=geheim", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 403);
    auto page = client->Get("/", {{"Origin", "https://evil.example"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

}  // namespace

// Under load and with misbehaving clients: concurrent writes lose nothing, races on unique
// names have one winner, and idle or slow clients don't keep a new visitor out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "fake_service.h"
#include "import_load.h"
#include "process.h"
#include "raw_socket.h"
#include "test_server.h"
#include "visitor.h"

using namespace std::chrono_literals;
using testsupport::connectLoopback;
using testsupport::Visitor;

namespace {

// Reads the first column of the first row as an integer, so the SQL has to return at least one
// row. An aggregate such as count(*) does so even on an empty table, where it gives 0.
std::int64_t count(testsupport::TestServer& s, const std::string& sql) {
    return (*s.db().query(sql))[0][0].second.asInt();
}

}  // namespace

TEST(Load, RacingRegistrationsHaveOneWinnerPerName) {
    testsupport::TestServer server;
    constexpr int kClients = 8, kNames = 20;
    std::map<int, int> wins;
    // Guards wins, since operator[] on the map may insert while another client does the same. The
    // two counters beside it are atomic and need no lock.
    std::mutex m;
    std::atomic<int> refusedRight{0}, other{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            Visitor v("127.0.0.1", server.port());
            for (int n = 0; n < kNames; ++n) {
                std::string name = "racer" + std::to_string(n);
                // The address differs per client, such as racer3.0@x and racer3.5@x, so the
                // clients racing for a name collide on the name alone.
                auto r = v.post("/user/register", {{"username", name},
                                                   {"email", name + "." + std::to_string(c) + "@x"},
                                                   {"password", "passwort-1"}});
                if (r && r->status == 303) {
                    std::lock_guard lock(m);
                    ++wins[n];
                } else if (r && r->status == 409 && r->body == "Benutzername bereits vergeben\n") {
                    ++refusedRight;
                } else {
                    // Counts a request without an answer, any other status and a 409 with another
                    // text, so a loser has to be told exactly that the name is taken.
                    ++other;
                }
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(other.load(), 0);
    // 8 clients times 20 names are 160 requests; 20 of them win, which leaves 140 refusals.
    EXPECT_EQ(refusedRight.load(), kClients * kNames - kNames);
    // A name nobody won is inserted here with 0 and fails the check, just as one with two winners
    // does.
    for (int n = 0; n < kNames; ++n) EXPECT_EQ(wins[n], 1) << n;
    EXPECT_EQ(count(server, "SELECT count(*) FROM users"), kNames);
}

TEST(Load, ConcurrentTransactionPostsAreEachStoredOnce) {
    testsupport::FakeService quotes;
    quotes.answerUnscripted({200, R"({"chart":{"result":[{"meta":{"currency":"EUR"}}]}})"});
    app::Settings settings;
    settings.quoteBaseUrl = quotes.baseUrl();
    testsupport::TestServer server(settings);
    Visitor owner("127.0.0.1", server.port());
    ASSERT_TRUE(owner.signUpAndLogIn("writer"));
    auto created = owner.post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "EUR"}});
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 303);
    std::string location = created->get_header_value("Location");
    // The id is what follows the last slash: "/portfolio/7" gives "7".
    std::string id = location.substr(location.rfind('/') + 1);

    constexpr int kClients = 16, kPosts = 50;
    std::atomic<int> acknowledged{0}, serverErrors{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            Visitor v("127.0.0.1", server.port());
            // All 16 clients write in the owner's one session and into the same portfolio, so
            // their posts compete for the same data.
            v.setCookie(owner.cookie());
            for (int i = 0; i < kPosts; ++i) {
                auto r = v.post("/portfolio/transaction",
                                {{"portfolio_id", id},
                                 {"type", "BUY"},
                                 {"stock", "SAP.DE"},
                                 {"amount", "1"},
                                 {"price", "100"},
                                 {"date", "2025-07-01"},
                                 {"note", std::to_string(c) + "-" + std::to_string(i)}});
                if (r && r->status == 303) ++acknowledged;
                // A request that got no answer counts as a server error too.
                if (!r || r->status >= 500) ++serverErrors;
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(serverErrors.load(), 0);
    // The total shows that the stored rows match the acknowledged posts in number. The distinct
    // notes are needed as well: one post lost and another stored twice would leave the total
    // right, but give one note fewer.
    EXPECT_EQ(count(server, "SELECT count(*) FROM activities"), acknowledged.load());
    EXPECT_EQ(count(server, "SELECT count(DISTINCT note) FROM activities"), acknowledged.load());
}

// Eight users confirming files of 10,000 rows at once, five each (a day of rows): every other
// user's posts still go through, none with "database is locked", and every file is stored whole.
TEST(Load, BulkImportsLetEveryOtherWriteThrough) {
    testsupport::FakeService quotes;
    quotes.answerUnscripted({200, R"({"chart":{"result":[{"meta":{"currency":"EUR"}}]}})"});
    app::Settings settings;
    settings.quoteBaseUrl = quotes.baseUrl();
    testsupport::TestServer server(settings);
    auto result = testsupport::runImportLoad(server.port(), {.importers = 8,
                                                             .rowsPerFile = 10'000,
                                                             .confirmsEach = 5,
                                                             .duration = std::chrono::minutes(5),
                                                             .posters = 4});
    std::string failures;
    for (const auto& [what, n] : result.failures)
        failures += std::to_string(n) + "x " + what + "\n";
    EXPECT_EQ(result.postsFailed, 0) << failures;
    EXPECT_EQ(result.confirmsFailed, 0) << failures;
    // 8 importers with 5 confirms each make 40.
    EXPECT_EQ(result.confirms, 40);
    EXPECT_GT(result.posts, 0);
    // The sum is exact: 400,000 imported rows and one row per successful post. A file stored in
    // part or a post stored twice would change it.
    EXPECT_EQ(count(server, "SELECT count(*) FROM activities"), 40 * 10'000 + result.posts);
}

TEST(Load, IdleAndSlowClientsDoNotKeepANewVisitorOut) {
    testsupport::TestServer server;
    std::vector<int> idle;
    // These connections never send a byte and stay open until the end of the test.
    for (int i = 0; i < 200; ++i) idle.push_back(connectLoopback(server.port()));
    std::atomic<bool> stop{false};
    std::vector<std::thread> slow;
    for (int i = 0; i < 50; ++i)
        slow.emplace_back([&] {
            int fd = connectLoopback(server.port());
            // The blank line that ends a header is missing on purpose, so the server never has a
            // complete request from these clients.
            const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaaaaaaaaa";
            for (std::size_t k = 0; k < request.size() && !stop; ++k) {
                // With MSG_NOSIGNAL a connection closed by the server makes send fail and ends the
                // loop; without it, SIGPIPE could end the whole test process.
                if (::send(fd, &request[k], 1, MSG_NOSIGNAL) != 1) break;
                // About one byte per second. The pause is cut into ten parts so that a client
                // notices stop within roughly 100 ms.
                for (int w = 0; w < 10 && !stop; ++w) std::this_thread::sleep_for(100ms);
            }
            ::close(fd);
        });
    std::this_thread::sleep_for(1500ms);  // every slow client is mid-header by now

    for (int attempt = 0; attempt < 3; ++attempt) {
        auto start = std::chrono::steady_clock::now();
        auto r = server.client()->Get("/");
        auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_LT(elapsed, 1s);
    }
    // Has to come before the joins, which would otherwise wait until the slow clients had sent
    // their whole text.
    stop = true;
    for (auto& t : slow) t.join();
    for (int fd : idle) ::close(fd);
}

TEST(Load, ManyConcurrentVisitorsAreNotLimitedByTheUsualDescriptorLimit) {
    // app starts with the soft limit as a login shell sets it, made small; its entry point raises
    // it to what the system allows. This process keeps its own limit for its 400 client ends.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max < 1024) GTEST_SKIP() << "the hard limit is too low to show anything";
    rlimit small = files;
    // Only the soft limit is lowered. The hard limit stays, as a process may raise its soft limit
    // no further than that.
    small.rlim_cur = 128;
    // A child process inherits the limits in force when it is started, so the lowering comes
    // before the start and the restoring right after it.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    testsupport::Process app(testsupport::builtProgram("app"), testsupport::makeTempDir());
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_TRUE(app.waitForOutput("Server läuft auf", 10s));
    int probe = -1;
    // Stops at the first connection that succeeds and keeps its descriptor in probe; 200 tries 25
    // ms apart give the program about five seconds.
    for (int i = 0; i < 200 && (probe = connectLoopback(8080)) < 0; ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_GE(probe, 0) << "app does not listen";
    ::close(probe);

    std::vector<int> open;
    for (int i = 0; i < 400; ++i) {
        int fd = connectLoopback(8080);
        if (fd < 0) break;
        open.push_back(fd);
    }
    EXPECT_EQ(open.size(), 400u);
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    int answered = 0;
    // Requests go out only once all connections are open, so the program has to hold them at the
    // same time. Connecting alone proves little: the kernel completes a connection before the
    // program accepts it, so only an answer shows that a descriptor was left for it.
    for (int fd : open) {
        // "HTTP/1.1 200" has 12 characters, and the thirteenth stays zero to end the string.
        // MSG_WAITALL joins an answer that arrives in pieces; a connection closed early gives
        // fewer than 12 bytes and is not counted.
        char status[13] = {};
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0 &&
            ::recv(fd, status, 12, MSG_WAITALL) == 12 && std::string(status) == "HTTP/1.1 200")
            ++answered;
    }
    EXPECT_EQ(answered, static_cast<int>(open.size()));
    for (int fd : open) ::close(fd);
}

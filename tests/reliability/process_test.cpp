// The real program under process-level faults: killed with SIGKILL while clients post, and
// stopped with SIGTERM while a request is in flight.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <set>
#include <thread>

#include "fake_service.h"
#include "internal/db/database.h"
#include "process.h"
#include "test_server.h"
#include "visitor.h"

using namespace std::chrono_literals;
using testsupport::Process;
using testsupport::Visitor;

namespace {

// The main and the fallback rate address lead to the same fake, so a failing rate answer cannot
// send the program on to a real service. Both fakes must outlive the process started with these
// settings.
std::map<std::string, std::string> fakeSettings(const testsupport::FakeService& quotes,
                                                const testsupport::FakeService& rates) {
    return {{"QUILLMERE_QUOTE_BASE_URL", quotes.baseUrl()},
            {"QUILLMERE_RATE_BASE_URL", rates.baseUrl()},
            {"QUILLMERE_FALLBACK_RATE_BASE_URL", rates.baseUrl()}};
}

// Asks port 8080 with a fresh client each time until an answer of whatever status arrives. The
// pauses alone add up to 200 x 25 ms = 5 s before it gives up. The tests call it after seeing the
// startup line, so that their first real request meets a server that accepts connections.
bool waitForServer() {
    for (int i = 0; i < 200; ++i) {
        httplib::Client c("127.0.0.1", 8080);
        if (c.Get("/")) return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

}  // namespace

// Eight clients post until the process is killed and note each write answered with 303; a second
// process then starts on the same directory, and the database must hold every noted write. The
// check runs one way only: a write that was stored but whose answer got lost is allowed.
TEST(ProcessFaults, KilledWhileClientsPostKeepsEveryAcknowledgedWrite) {
    testsupport::FakeService quotes, rates;
    quotes.answerUnscripted({200, R"({"chart":{"result":[{"meta":{"currency":"EUR"}}]}})"});
    std::string dir = testsupport::makeTempDir();
    std::set<std::string> acknowledged;
    std::mutex m;
    {
        Process app(testsupport::builtProgram("app"), dir, fakeSettings(quotes, rates));
        ASSERT_TRUE(app.waitForOutput("Server läuft auf", 10s));
        ASSERT_TRUE(waitForServer());
        Visitor owner("127.0.0.1", 8080);
        ASSERT_TRUE(owner.signUpAndLogIn("crash"));
        auto created = owner.post("/portfolio/create", {{"name", "D"}, {"base_currency", "EUR"}});
        ASSERT_TRUE(created);
        std::string loc = created->get_header_value("Location");
        std::string id = loc.substr(loc.rfind('/') + 1);

        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c)
            clients.emplace_back([&, c] {
                Visitor v("127.0.0.1", 8080);
                v.setCookie(owner.cookie());
                for (int i = 0; !stop; ++i) {
                    // Client number and counter make the note unique, such as "3-17", so a stored
                    // row can be matched to one acknowledged post.
                    std::string note = std::to_string(c) + "-" + std::to_string(i);
                    auto r = v.post("/portfolio/transaction", {{"portfolio_id", id},
                                                               {"type", "BUY"},
                                                               {"stock", "X"},
                                                               {"amount", "1"},
                                                               {"price", "2"},
                                                               {"date", "2025-07-01"},
                                                               {"note", note}});
                    // No answer means the connection failed, as after the kill; that post may or
                    // may not be stored, so it is not noted.
                    if (!r) break;
                    if (r->status == 303) {
                        std::lock_guard lock(m);
                        acknowledged.insert(note);
                    }
                }
            });
        std::this_thread::sleep_for(1500ms);
        // SIGKILL cannot be caught, so the program gets no chance to finish or flush anything.
        app.signal(SIGKILL);
        ASSERT_TRUE(app.wait(10s));
        stop = true;
        for (auto& t : clients) t.join();
    }
    // With no acknowledged write the comparison below would pass without testing anything.
    ASSERT_FALSE(acknowledged.empty());

    Process again(testsupport::builtProgram("app"), dir, fakeSettings(quotes, rates));
    ASSERT_TRUE(again.waitForOutput("Server läuft auf", 10s)) << again.err();
    auto db =
        db::Database::open(dir + "/data/portfolio.db",
                           db::programSchema(db::ConversionColumns::With), platform::systemClock());
    ASSERT_TRUE(db);
    auto check = (*db)->query("PRAGMA integrity_check");
    EXPECT_EQ((*check)[0][0].second.asText(), "ok");
    auto notes = (*db)->query("SELECT note FROM activities");
    std::set<std::string> stored;
    for (const auto& row : *notes) stored.insert(row[0].second.asText());
    for (const auto& note : acknowledged) EXPECT_TRUE(stored.count(note)) << note;
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait(10s), 0);
}

// The signal comes at about 400 ms while the quote fake holds its answer back for 1500 ms, so
// roughly 1100 ms of the request remain after it. The client must still get the full body, and the
// process must exit with 0.
TEST(ProcessFaults, SigtermFinishesTheRequestInFlightAndExitsZero) {
    testsupport::FakeService quotes, rates;
    quotes.answerUnscripted(
        testsupport::FakeAnswer(200, R"({"chart":{"result":[]}})").withDelay(1500ms));
    Process app(testsupport::builtProgram("app"), testsupport::makeTempDir(),
                fakeSettings(quotes, rates));
    ASSERT_TRUE(app.waitForOutput("Server läuft auf", 10s));
    ASSERT_TRUE(waitForServer());
    std::thread killer([&] {
        std::this_thread::sleep_for(400ms);
        app.signal(SIGTERM);
    });
    httplib::Client c("127.0.0.1", 8080);
    c.set_read_timeout(30, 0);
    auto r = c.Get("/api/yahoo?stock=SLOW");
    killer.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"({"chart":{"result":[]}})");
    EXPECT_EQ(app.wait(10s), 0);
    // After the stop nothing answers any more.
    httplib::Client after("127.0.0.1", 8080);
    EXPECT_FALSE(after.Get("/"));
}

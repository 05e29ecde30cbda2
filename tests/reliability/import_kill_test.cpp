// The real program killed with SIGKILL while it stores a confirmed import of 10,000 rows: after
// the restart each portfolio holds every row of its file or none, never a part.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "browser_session.h"
#include "fake_service.h"
#include "import_form.h"
#include "internal/db/database.h"
#include "process.h"
#include "test_server.h"

using namespace std::chrono_literals;
using testsupport::BrowserSession;
using testsupport::Process;

namespace {

constexpr int kRows = 10000;

bool waitForServer() {
    for (int i = 0; i < 400; ++i) {
        httplib::Client c("127.0.0.1", 8080);
        if (c.Get("/")) return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

std::unique_ptr<Process> startApp(const std::string& dir, const testsupport::FakeService& fake) {
    auto app = std::make_unique<Process>(
        testsupport::builtProgram("app"), dir,
        std::map<std::string, std::string>{{"QUILLMERE_QUOTE_BASE_URL", fake.baseUrl()},
                                           {"QUILLMERE_RATE_BASE_URL", fake.baseUrl()},
                                           {"QUILLMERE_FALLBACK_RATE_BASE_URL", fake.baseUrl()}});
    EXPECT_TRUE(app->waitForOutput("Server läuft auf", 10s)) << app->err();
    EXPECT_TRUE(waitForServer());
    return app;
}

std::string bigFile() {
    std::string file = "date,type,stock,amount,price,currency,note\n";
    for (int i = 0; i < kRows; ++i)
        file += "2025-07-01,BUY,S" + std::to_string(i % 50) + "," + std::to_string(i + 1) +
                ",12.5,EUR,Zeile " + std::to_string(i) + "\n";
    return file;
}

std::uint64_t createPortfolio(BrowserSession& who, const std::string& name) {
    auto r = who.post("/portfolio/create", {{"name", name}, {"base_currency", "EUR"}});
    if (!r || r->status != 303) return 0;
    std::string loc = r->get_header_value("Location");
    return std::stoull(loc.substr(loc.rfind('/') + 1));
}

}  // namespace

TEST(ImportKill, KilledDuringTheConfirmLeavesEveryRowOrNone) {
    testsupport::FakeService fake;
    const std::string dir = testsupport::makeTempDir();
    const std::string file = bigFile();

    auto app = startApp(dir, fake);
    auto anna = std::make_unique<BrowserSession>("127.0.0.1", 8080);
    ASSERT_TRUE(anna->signIn("anna"));

    // One undisturbed confirm gives the time the whole request takes.
    std::uint64_t first = createPortfolio(*anna, "Messung");
    auto page = anna->postMultipart("/portfolio/import", testsupport::importUpload(first, file));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    auto parts = testsupport::confirmOf(page->body);
    ASSERT_TRUE(parts);
    auto started = std::chrono::steady_clock::now();
    auto whole = anna->postMultipart("/portfolio/import", *parts);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 303);

    // Kills spread over that time, from while the request is read to after the commit.
    constexpr int kRounds = 10;
    std::vector<std::uint64_t> portfolios;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // A user per round: one user's rows of a day are limited to five such files.
        anna = std::make_unique<BrowserSession>("127.0.0.1", 8080);
        ASSERT_TRUE(anna->signIn("runde" + std::to_string(round)));
        std::uint64_t id = createPortfolio(*anna, "Runde " + std::to_string(round));
        ASSERT_NE(id, 0u);
        portfolios.push_back(id);
        auto preview =
            anna->postMultipart("/portfolio/import", testsupport::importUpload(id, file));
        ASSERT_TRUE(preview);
        auto confirm = testsupport::confirmOf(preview->body);
        ASSERT_TRUE(confirm);

        std::thread client([&] { anna->postMultipart("/portfolio/import", *confirm); });
        std::this_thread::sleep_for(took * (round + 1) / kRounds);
        app->signal(SIGKILL);
        ASSERT_TRUE(app->wait(10s));
        client.join();
        // The write-ahead log holds what the killed process wrote; the restart's first
        // connection puts back the last committed state.

        app = startApp(dir, fake);
    }
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(10s), 0);

    auto db =
        db::Database::open(dir + "/data/portfolio.db",
                           db::programSchema(db::ConversionColumns::With), platform::systemClock());
    ASSERT_TRUE(db);
    auto check = (*db)->query("PRAGMA integrity_check");
    ASSERT_TRUE(check);
    EXPECT_EQ((*check)[0][0].second.asText(), "ok");
    int none = 0, all = 0;
    for (std::uint64_t id : portfolios) {
        auto rows = (*db)->query("SELECT COUNT(*) FROM activities WHERE portfolio_id = ?", {id});
        ASSERT_TRUE(rows);
        auto count = (*rows)[0][0].second.asInt();
        EXPECT_TRUE(count == 0 || count == kRows) << "portfolio " << id << ": " << count;
        (count == 0 ? none : all) += 1;
    }
    std::cout << "kills: " << kRounds << ", none stored: " << none << ", all stored: " << all
              << "\n";
}

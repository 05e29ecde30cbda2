// Both programs, one after the other, on one database file: each migrates it to its own
// description without dropping anything, and each reads what the other wrote.
#include <gtest/gtest.h>
#include <signal.h>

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

// The fake quote and rate services. A test creates them before its first ProgramRun, because env()
// hands their addresses to the program, and they outlive the runs.
struct Services {
    testsupport::FakeService quotes, rates;

    // The VOD.L closes are in pence, so the last one, 1300, stands for £13.00.
    Services() {
        // A London listing quoted in pence, and a US one.
        quotes.answer("/v8/finance/chart/VOD.L",
                      {200, R"({"chart":{"result":[{"meta":{"currency":"GBp"},)"
                            R"("indicators":{"quote":[{"close":[1200,1300]}]}}]}})"});
        quotes.answer("/v8/finance/chart/AAPL",
                      {200, R"({"chart":{"result":[{"meta":{"currency":"USD"},)"
                            R"("indicators":{"quote":[{"close":[200]}]}}]}})"});
        // One answer for whatever path is asked, so the tests need not know how the programs
        // phrase a rate request.
        rates.answerUnscripted({200, R"({"rates":{"GBP":0.5,"USD":2,"EUR":1}})"});
    }
    // The main and the fallback rate address lead to the same fake, so either route yields the
    // same rates.
    std::map<std::string, std::string> env() const {
        return {{"QUILLMERE_QUOTE_BASE_URL", quotes.baseUrl()},
                {"QUILLMERE_RATE_BASE_URL", rates.baseUrl()},
                {"QUILLMERE_FALLBACK_RATE_BASE_URL", rates.baseUrl()}};
    }
};

// One run of a program in `dir`, stopped with SIGTERM when the object goes.
class ProgramRun {
  public:
    // The start-up line alone doesn't prove that requests are answered, so the constructor also
    // asks for "/" until some answer comes, whatever its status. That takes up to 200 tries with
    // 25 ms between them, about five seconds of pauses.
    ProgramRun(const char* program, const std::string& dir, const Services& s)
        : p_(testsupport::builtProgram(program), dir, s.env()) {
        EXPECT_TRUE(p_.waitForOutput("Server läuft auf", 10s)) << p_.err();
        for (int i = 0; i < 200; ++i) {
            httplib::Client c("127.0.0.1", 8080);
            if (c.Get("/")) break;
            std::this_thread::sleep_for(25ms);
        }
    }
    // Waits for the exit, so that port 8080 and the database file are free for the next run. The
    // tests put runs in blocks of their own for this reason; two overlapping runs would compete
    // for the port.
    ~ProgramRun() {
        p_.signal(SIGTERM);
        EXPECT_EQ(p_.wait(10s), 0);
    }
    std::string out() const { return p_.out(); }

  private:
    Process p_;
};

// Opens the programs' database file from the test process itself, to look at or change rows
// without going through a page.
std::unique_ptr<db::Database> openFile(const std::string& dir) {
    auto d =
        db::Database::open(dir + "/data/portfolio.db",
                           db::programSchema(db::ConversionColumns::With), platform::systemClock());
    EXPECT_TRUE(d);
    return std::move(*d);
}

// Describes each column as "name type default", for example "fee real 0", in table order. The type
// is lowered, so the spelling in the schema doesn't matter.
std::vector<std::string> activityColumns(db::Database& d) {
    std::vector<std::string> out;
    auto rows =
        d.query("SELECT name, lower(type), dflt_value FROM pragma_table_info('activities')");
    for (const auto& row : *rows)
        out.push_back(row[0].second.asText() + " " + row[1].second.asText() + " " +
                      row[2].second.asText());
    return out;
}

// Takes the last segment of the redirect, "/portfolio/<id>". The request must have been answered,
// as the result is dereferenced unchecked. Without a slash, npos + 1 wraps to 0 and the whole
// header is returned.
std::string idOf(const httplib::Result& created) {
    std::string loc = created->get_header_value("Location");
    return loc.substr(loc.rfind('/') + 1);
}

}  // namespace

// The lean program writes a pence purchase, then the full program starts on the same file, has to
// add its columns and must value the old row correctly.
TEST(SharedFile, AppTakesOverAFileOfTheLeanProgram) {
    Services services;
    std::string dir = testsupport::makeTempDir();
    std::string id, cookie;
    {
        ProgramRun lean("app-lean", dir, services);
        Visitor v("127.0.0.1", 8080);
        ASSERT_TRUE(v.signUpAndLogIn("anna"));
        auto created = v.post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "GBP"}});
        ASSERT_TRUE(created);
        id = idOf(created);
        auto rec = v.post("/portfolio/transaction", {{"portfolio_id", id},
                                                     {"type", "BUY"},
                                                     {"stock", "VOD.L"},
                                                     {"amount", "10"},
                                                     {"price", "1250"},
                                                     {"date", "2025-07-01"}});
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->status, 303);
        // Kept for later, when the other program is asked to accept it.
        cookie = v.cookie();
    }
    {
        auto d = openFile(dir);
        auto cols = activityColumns(*d);
        // The blank after "fee" ends the name, so a longer name beginning with "fee" would not be
        // counted.
        EXPECT_EQ(std::count_if(cols.begin(), cols.end(),
                                [](const std::string& c) { return c.rfind("fee ", 0) == 0; }),
                  0);
        // The lean program keeps the pence as reported.
        auto row = d->query("SELECT currency, price FROM activities");
        EXPECT_EQ((*row)[0][0].second.asText(), "GBp");
        EXPECT_EQ((*row)[0][1].second.asDouble(), 1250);
    }
    // Started after the block above has closed its handle, and kept running to the end of the
    // test.
    ProgramRun full("app", dir, services);
    {
        auto d = openFile(dir);
        auto cols = activityColumns(*d);
        // Guards the step back of three from the end in the next check.
        ASSERT_GE(cols.size(), 3u);
        // The added columns must stand at the end, in this order and with default 0, while the
        // older ones keep their places.
        EXPECT_EQ(
            std::vector<std::string>(cols.end() - 3, cols.end()),
            (std::vector<std::string>{"converted_price real 0", "fee real 0", "taxes real 0"}));
        auto row = d->query("SELECT converted_price, fee, taxes FROM activities");
        // The row was written before these columns were added, so it must show their default.
        for (int i = 0; i < 3; ++i) EXPECT_EQ((*row)[0][i].second.asDouble(), 0);
    }
    // The session of the other program is a guest's here.
    Visitor stale("127.0.0.1", 8080);
    stale.setCookie(cookie);
    EXPECT_EQ(stale.get("/portfolio/" + id)->status, 401);

    // The pence row is valued in pounds: 10 shares at £12.50, now £13.00.
    Visitor v("127.0.0.1", 8080);
    // The account is already in the file from the lean run, so the name is taken and it is the
    // login that counts.
    ASSERT_TRUE(v.signUpAndLogIn("anna"));
    auto page = v.get("/portfolio/" + id);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("£12.50"), std::string::npos);
    // The last close is the one that counts: 10 × 1300 pence is £130.00, whereas the earlier 1200
    // would give £120.00.
    EXPECT_NE(page->body.find("£130.00"), std::string::npos);
    EXPECT_NE(page->body.find("£5.00"), std::string::npos);  // unrealised: 130 - 125
}

// The opposite direction: the lean program edits and adds rows in a file whose fee and taxes
// columns it doesn't use, and must leave the stored values alone.
TEST(SharedFile, TheLeanProgramKeepsTheColumnsOfApp) {
    Services services;
    std::string dir = testsupport::makeTempDir();
    std::string id, activity;
    {
        ProgramRun full("app", dir, services);
        Visitor v("127.0.0.1", 8080);
        ASSERT_TRUE(v.signUpAndLogIn("ben"));
        id = idOf(v.post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "EUR"}}));
        ASSERT_EQ(v.post("/portfolio/transaction", {{"portfolio_id", id},
                                                    {"type", "BUY"},
                                                    {"stock", "AAPL"},
                                                    {"amount", "1"},
                                                    {"price", "100"},
                                                    {"date", "2025-07-01"}})
                      ->status,
                  303);
    }
    {
        // The block closes this handle before the lean program starts.
        auto d = openFile(dir);
        // No form sets fee or taxes; a stored value must survive the other program's edits.
        ASSERT_TRUE(d->exec("UPDATE activities SET fee = 2.5, taxes = 1.25"));
        activity = (*d->query("SELECT id FROM activities"))[0][0].second.asText();
    }
    {
        ProgramRun lean("app-lean", dir, services);
        Visitor v("127.0.0.1", 8080);
        ASSERT_TRUE(v.signUpAndLogIn("ben"));
        // The edit changes amount, price and date and adds a note, but names neither fee nor
        // taxes. Rewriting the row without regard to them would lose the 2.5 and 1.25 set above.
        EXPECT_EQ(v.post("/portfolio/transaction/edit", {{"activity_id", activity},
                                                         {"portfolio_id", id},
                                                         {"type", "BUY"},
                                                         {"stock", "AAPL"},
                                                         {"amount", "3"},
                                                         {"price", "90"},
                                                         {"date", "2025-07-02"},
                                                         {"note", "lean"}})
                      ->status,
                  303);
        // Selling one share fits the three held since the edit. This is also the row that the lean
        // program inserts itself, checked at the end.
        EXPECT_EQ(v.post("/portfolio/transaction", {{"portfolio_id", id},
                                                    {"type", "SELL"},
                                                    {"stock", "AAPL"},
                                                    {"amount", "1"},
                                                    {"price", "120"},
                                                    {"date", "2025-07-03"}})
                      ->status,
                  303);
        auto page = v.get("/portfolio/" + id);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find("Positionsberechnung wird hier implementiert"),
                  std::string::npos);
    }
    // The lean program has exited with its block, so this reads what it left behind.
    auto d = openFile(dir);
    auto rows = d->query(
        "SELECT amount, note, fee, taxes, converted_price FROM activities ORDER "
        "BY id");
    // Ordered by id, row 0 is the edited purchase and row 1 the lean program's sale.
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0][0].second.asDouble(), 3);
    EXPECT_EQ((*rows)[0][1].second.asText(), "lean");
    EXPECT_EQ((*rows)[0][2].second.asDouble(), 2.5);
    EXPECT_EQ((*rows)[0][3].second.asDouble(), 1.25);
    // Indices 2 to 4 are fee, taxes and converted_price, which must be 0 in a row inserted by the
    // lean program.
    for (int i = 2; i < 5; ++i) EXPECT_EQ((*rows)[1][i].second.asDouble(), 0);
}

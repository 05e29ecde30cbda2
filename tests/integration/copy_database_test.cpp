// The copy command from a household's SQLite file into an empty PostgreSQL database: every row
// with its id, the sequences moved on, orphan rows reported, all or nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "internal/app/copy_command.h"
#include "internal/db/database.h"
#include "postgres_database.h"
#include "stored_records.h"
#include "test_server.h"

namespace {

// Builds a small SQLite file through the database layer, runs the copy command on it in-process
// and reads the PostgreSQL side back through a separate connection. The source stays open, so a
// test can spoil a row just before copying. The vector of activities mirrors by hand what the
// source should still hold, and the copied row is compared with it. A test may run the command
// more than once on the same target, and the later run then depends on what the earlier one left
// there.
class CopyDatabase : public testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::onPostgres()) GTEST_SKIP() << "the copy's target is PostgreSQL";
        file = testsupport::makeTempDir() + "/portfolio.db";
        auto opened = db::Database::open(file, db::programSchema(db::ConversionColumns::With),
                                         platform::systemClock());
        ASSERT_TRUE(opened);
        source = std::move(*opened);
        ASSERT_TRUE(source->migrate());
        anna = testsupport::addUser(*source, "anna");
        auto bert = testsupport::addUser(*source, "bert");
        depot = testsupport::addPortfolio(*source, anna, "Depot", "USD");
        testsupport::addPortfolio(*source, bert, "Bert");
        for (int i = 0; i < 3; ++i) {
            model::Activity a;
            a.PortfolioID = depot.ID;
            a.Stock = "AAPL";
            a.Type = "BUY";
            a.Amount = 1.5 + i;
            a.Price = 150.37;
            a.Fee = 0.99;
            a.Currency = "USD";
            a.Note = "Kauf";
            a.Date = platform::Time{1751328000000000000 + i * 86400000000000LL, 0};
            // The insert writes the new id back into the record, so the record is kept only
            // afterwards.
            ASSERT_TRUE(source->insert(a));
            activities.push_back(a);
        }
        // A gap in the ids, a soft-deleted row, and the largest id beyond the sequence's.
        ASSERT_TRUE(source->exec("DELETE FROM activities WHERE id = 2"));
        // Index 1 held id 2. From here index 0 is id 1 and index 1 is id 3.
        activities.erase(activities.begin() + 1);
        ASSERT_TRUE(source->remove(activities[0]));
        ASSERT_TRUE(source->exec("UPDATE activities SET id = 40 WHERE id = 3"));
        // The raw UPDATE does not touch the record in memory, so its id is set by hand.
        activities[1].ID = 40;
        target = testsupport::freshPostgresDatabase();
    }

    // Runs the command; its exit status, with what it printed on both outputs.
    int copy(std::vector<std::string> args, std::string* printed = nullptr) {
        testing::internal::CaptureStderr();
        testsupport::StdoutCapture out;
        int status = app::runCopyDatabase(args);
        // Standard output comes first, whatever the real interleaving was. The stderr capture has
        // to be fetched on each run, because GoogleTest allows only one at a time and some tests
        // call this twice.
        std::string text = out.text() + testing::internal::GetCapturedStderr();
        if (printed) *printed = text;
        return status;
    }

    // Does not call migrate(), so the counts after a refused copy rely on tables that are already
    // there.
    std::unique_ptr<db::Database> openTarget() {
        auto d = db::Database::openPostgres(
            target, 2, db::programSchema(db::ConversionColumns::With), platform::systemClock());
        EXPECT_TRUE(d);
        return std::move(*d);
    }

    // Plain SQL sees soft-deleted rows too, unlike allActivities: after a copy this gives 2
    // activities where the other gives 1.
    std::int64_t count(db::Database& d, const std::string& table) {
        return (*d.query("SELECT count(*) FROM " + table))[0][0].second.asInt();
    }

    std::string file, target;
    std::unique_ptr<db::Database> source;
    model::User anna;
    model::Portfolio depot;
    std::vector<model::Activity> activities;
};

TEST_F(CopyDatabase, CopiesEveryRowWithItsIdAndMovesTheSequencesOn) {
    std::string printed;
    ASSERT_EQ(copy({"--to", target, "--from", file}, &printed), 0) << printed;
    // One search string for three lines also fixes their order, parents before children.
    // Activities are 2: three inserted, one deleted outright, the soft-deleted one still counted.
    EXPECT_NE(printed.find("users: 2 rows copied\nportfolios: 2 rows copied\nactivities: 2 rows "
                           "copied\n"),
              std::string::npos)
        << printed;
    auto d = openTarget();
    // Matching on the owner's name shows that the link from portfolio to user survived, not just
    // the portfolio row.
    auto owned = d->firstPortfolioWithOwner(
        {"portfolios.id = ? AND User.username = ?", {depot.ID, std::string("anna")}});
    ASSERT_TRUE(owned) << owned.error().message;
    EXPECT_EQ(owned->BaseCurrency, "USD");
    // The soft-deleted row came along and stays deleted.
    EXPECT_EQ(count(*d, "activities"), 2);
    auto live = d->allActivities({"portfolio_id = ?", {depot.ID}});
    ASSERT_EQ(live->size(), 1u);
    const auto& a = live->front();
    EXPECT_EQ(a.ID, 40u);
    EXPECT_EQ(a.Price, 150.37);
    EXPECT_EQ(a.Fee, 0.99);
    EXPECT_EQ(a.Note, "Kauf");
    EXPECT_EQ(a.Date, activities[1].Date);

    // New rows take ids beyond the copied ones.
    model::Activity next = activities[1];
    // Zero asks for a new id; the copied record would otherwise bring its 40 along. The 41 below
    // shows that the sequence follows the largest id, not the number of rows, which would give 3.
    next.ID = 0;
    ASSERT_TRUE(d->insert(next));
    EXPECT_EQ(next.ID, 41u);
    auto carl = testsupport::addUser(*d, "carl");
    EXPECT_EQ(carl.ID, 3u);

    // A second copy finds the target in use and writes nothing.
    ASSERT_EQ(copy({"--to", target, "--from", file}, &printed), 1);
    EXPECT_NE(printed.find("the target already holds rows in users; copy only into an empty "
                           "database"),
              std::string::npos)
        << printed;
    // Two copied rows and the one inserted above.
    EXPECT_EQ(count(*d, "activities"), 3);
}

TEST_F(CopyDatabase, OrphanRowsAreReportedAndCopiedNeverOrOnlyWhenLeftOut) {
    // Only portfolios 1 and 2 exist. The source accepts the row all the same, so the command has
    // to find the missing parent itself.
    ASSERT_TRUE(source->exec(
        "INSERT INTO activities (id, portfolio_id, stock, type, amount, date) VALUES (7, 99, "
        "'MSFT', 'BUY', 1, '2025-07-01 00:00:00+00:00')"));
    std::string printed;
    ASSERT_EQ(copy({"--to", target, "--from", file}, &printed), 1);
    EXPECT_NE(printed.find("1 rows have no parent row, nothing was copied:\n  activities 7: "
                           "portfolio_id 99 has no row in portfolios\n"),
              std::string::npos)
        << printed;
    auto d = openTarget();
    // The users have no orphans, yet they were not written either: one bad activity holds back all
    // tables.
    EXPECT_EQ(count(*d, "users"), 0);

    // The same target can be used again only because the refused run left it empty.
    ASSERT_EQ(copy({"--to", target, "--from", file, "--skip-orphans"}, &printed), 0) << printed;
    EXPECT_NE(printed.find("activities: 2 rows copied\n  left out, no parent row: activities 7"),
              std::string::npos)
        << printed;
    EXPECT_EQ(count(*d, "activities"), 2);
}

TEST_F(CopyDatabase, RefusesWhatItCannotCopy) {
    // Each case fails on its arguments or its source file, so the made-up target address is never
    // what gets reported.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--from", "x.db"}, "usage: app copy-database --to"},
        {{"--to", "postgresql://x", "--verbose"}, "unknown argument \"--verbose\""},
        {{"--to", "postgresql://x", "--from", "/nonexistent/portfolio.db"},
         "/nonexistent/portfolio.db is not a file"},
    };
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_EQ(copy(c.args, &printed), 1) << c.error;
        EXPECT_NE(printed.find(c.error), std::string::npos) << printed;
    }
    // A time that cannot be read stops the copy before anything is written.
    ASSERT_TRUE(source->exec("UPDATE activities SET date = 'gestern' WHERE id = 40"));
    std::string printed;
    ASSERT_EQ(copy({"--to", target, "--from", file}, &printed), 1);
    EXPECT_NE(printed.find("activities 40: column date: unsupported time text \"gestern\""),
              std::string::npos)
        << printed;
    // The bad date sits in activities, the last table reported, and still no user remains.
    EXPECT_EQ(count(*openTarget(), "users"), 0);
}

}  // namespace

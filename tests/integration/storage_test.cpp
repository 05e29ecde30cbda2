// The storage layer against real SQLite files and, on the PostgreSQL run, real PostgreSQL
// databases: schema, migration of older and altered files, soft deletion, defaults, ids and the
// engine's error text. What only SQLite has (its schema text, rebuilding a table) is checked on
// SQLite alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "internal/db/database.h"
#include "internal/db/history_page.h"
#include "internal/db/pool.h"
#include "internal/db/postgres.h"
#include "internal/db/sqlite.h"
#include "manual_clock.h"
#include "postgres_database.h"
#include "stored_records.h"
#include "test_server.h"

namespace {

using db::Database;
using db::Value;

using testsupport::onPostgres;

// Where a storage lives: a file path, or a database's URI on the PostgreSQL run.
std::string freshPath() {
    // On SQLite this hands out a name alone: the file comes into being when a database is first
    // opened there. Tests that play a restart keep the returned string and open the same place
    // again.
    return onPostgres() ? testsupport::freshPostgresDatabase()
                        : testsupport::makeTempDir() + "/portfolio.db";
}

// Opens without migrating, so a test can look at a storage exactly as it stands, write tables of
// its own into it, or start the migration itself. Callers that want a usable schema go through
// openMigrated.
std::unique_ptr<Database> openAt(
    const std::string& place, db::Schema schema = db::programSchema(db::ConversionColumns::With)) {
    auto d = onPostgres()
                 ? Database::openPostgres(place, 4, std::move(schema), platform::systemClock())
                 : Database::open(place, std::move(schema), platform::systemClock());
    EXPECT_TRUE(d) << (d ? "" : d.error().message);
    return std::move(*d);
}

// The schema passed in decides which program the test plays: the full one by default, the lean one
// or an earlier one when a reduced schema is given. Opening the same place again with another
// schema is how the migration tests switch programs.
std::unique_ptr<Database> openMigrated(
    const std::string& place, db::Schema schema = db::programSchema(db::ConversionColumns::With)) {
    auto d = openAt(place, std::move(schema));
    auto migrated = d->migrate();
    // The message is asked for only on failure, since a successful result holds no error to read.
    EXPECT_TRUE(migrated) << (migrated ? "" : migrated.error().message);
    return d;
}

// A time as the engine gives it back: PostgreSQL keeps the instant to the microsecond.
platform::Time asStored(const platform::Time& t) {
    // Cuts the nanoseconds below a microsecond and drops the zone offset, so 1751337296123456789
    // at +7200 becomes 1751337296123456000 at 0. On SQLite the time is expected back unchanged.
    if (!onPostgres()) return t;
    return {t.unixNanos - t.unixNanos % 1000, 0};
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave the helper and the test body would run on.
#define SQLITE_ONLY() \
    if (onPostgres()) GTEST_SKIP() << "what this checks exists only in SQLite"

// Every schema object as (type, name, sql), in a fixed order; on PostgreSQL every column with
// its type, nullability and default, every index and every constraint.
std::vector<std::string> masterDump(Database& d) {
    // Both statements yield three columns in a fixed order, so one loop serves both engines and
    // two dumps can be compared as plain vectors. On PostgreSQL the third column of a table column
    // joins data type, nullability, identity and default with blanks; a missing default leaves the
    // text ending in a blank.
    auto rows =
        onPostgres()
            ? d.query(
                  "SELECT 'column', table_name || '.' || column_name, data_type || ' ' || "
                  "is_nullable || ' ' || is_identity || ' ' || COALESCE(column_default, '') FROM "
                  "information_schema.columns WHERE table_schema = current_schema() UNION ALL "
                  "SELECT 'index', indexname, indexdef FROM pg_indexes WHERE schemaname = "
                  "current_schema() UNION ALL SELECT 'constraint', conname, "
                  "pg_get_constraintdef(oid) FROM pg_constraint WHERE connamespace = "
                  "current_schema()::regnamespace ORDER BY 1, 2")
            : d.query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    std::vector<std::string> out;
    // A row is a list of pairs of column name and value, so second is the value and the index
    // follows the SELECT list.
    for (const auto& r : *rows)
        out.push_back(r[0].second.asText() + "|" + r[1].second.asText() + "|" +
                      r[2].second.asText());
    return out;
}

// The table's column names in their order.
std::vector<std::string> columnNames(Database& d, const std::string& table) {
    auto rows = onPostgres() ? d.query(
                                   "SELECT column_name FROM information_schema.columns WHERE "
                                   "table_schema = current_schema() AND table_name = ? ORDER BY "
                                   "ordinal_position",
                                   {table})
                             : d.query("SELECT name FROM pragma_table_info(?)", {table});
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(r[0].second.asText());
    return out;
}

// A user with one portfolio, which the activities of a test belong to (PostgreSQL enforces the
// foreign keys).
std::uint64_t somePortfolio(Database& d) {
    // Call this once per database: the user name is fixed and user names are unique, so a second
    // owner would be refused.
    auto owner = testsupport::addUser(d, "owner");
    return testsupport::addPortfolio(d, owner, "Depot").ID;
}

// Leaves the currency and the id unset on purpose: insert fills both in, which several tests
// check. The record is built but not stored, so a test can change fields first.
model::Activity sampleActivity(std::uint64_t portfolio) {
    model::Activity a;
    a.PortfolioID = portfolio;
    a.Stock = "AAPL";
    a.Type = "BUY";
    a.Amount = 10;
    a.Price = 150.5;
    a.Date = *platform::midnightUTC({2025, 7, 1});
    return a;
}

// Builds the record without storing it, for tests that check the insert itself.
// testsupport::addUser is used where the user is mere background.
model::User user(const char* name, const char* email) {
    model::User u;
    u.Username = name;
    u.Email = email;
    u.Password = std::string("x");
    return u;
}

}  // namespace

TEST(Schema, FreshFileHoldsExactlyTheTablesAndIndexes) {
    SQLITE_ONLY();
    auto d = openMigrated(freshPath());
    // The order is that of masterDump: indexes before tables, each group by name. The comparison
    // is for the whole list, so an added index, a renamed constraint or a changed default must be
    // entered here too. SQLite creates sqlite_sequence itself for the AUTOINCREMENT ids.
    std::vector<std::string> expected = {
        "index|idx_activities_deleted_at|CREATE INDEX `idx_activities_deleted_at` ON "
        "`activities`(`deleted_at`)",
        "index|idx_activities_portfolio_id|CREATE INDEX `idx_activities_portfolio_id` ON "
        "`activities`(`portfolio_id`)",
        "index|idx_activities_portfolio_live_moment|CREATE INDEX "
        "`idx_activities_portfolio_live_moment` ON "
        "`activities`(`portfolio_id`,`deleted_at`,julianday(`date`),`stock`,`type`,`date`)",
        "index|idx_activities_portfolio_live_stock|CREATE INDEX "
        "`idx_activities_portfolio_live_stock` ON "
        "`activities`(`portfolio_id`,`deleted_at`,`stock`,`type`,`date`)",
        "index|idx_import_mappings_user_id|CREATE INDEX `idx_import_mappings_user_id` ON "
        "`import_mappings`(`user_id`)",
        "index|idx_portfolio_benchmarks_portfolio_id|CREATE INDEX "
        "`idx_portfolio_benchmarks_portfolio_id` ON `portfolio_benchmarks`(`portfolio_id`)",
        "index|idx_portfolios_deleted_at|CREATE INDEX `idx_portfolios_deleted_at` ON "
        "`portfolios`(`deleted_at`)",
        "index|idx_portfolios_user_id|CREATE INDEX `idx_portfolios_user_id` ON "
        "`portfolios`(`user_id`)",
        "index|idx_users_deleted_at|CREATE INDEX `idx_users_deleted_at` ON `users`(`deleted_at`)",
        "index|idx_users_email|CREATE UNIQUE INDEX `idx_users_email` ON `users`(`email`)",
        "index|idx_users_username|CREATE UNIQUE INDEX `idx_users_username` ON `users`(`username`)",
        "table|activities|CREATE TABLE `activities` (`id` integer PRIMARY KEY "
        "AUTOINCREMENT,`portfolio_id` integer NOT NULL,`stock` text NOT NULL,`type` text NOT "
        "NULL,`amount` real NOT NULL,`price` real DEFAULT 0,`converted_price` real DEFAULT "
        "0,`fee` real DEFAULT 0,`taxes` real DEFAULT 0,`currency` text NOT NULL DEFAULT "
        "\"EUR\",`date` datetime NOT NULL,`note` text,`created_at` datetime,`updated_at` "
        "datetime,`deleted_at` datetime,`currency_estimated` integer NOT NULL DEFAULT "
        "0,CONSTRAINT `fk_portfolios_activities` FOREIGN KEY (`portfolio_id`) REFERENCES "
        "`portfolios`(`id`))",
        "table|import_mappings|CREATE TABLE `import_mappings` (`id` integer PRIMARY KEY "
        "AUTOINCREMENT,`user_id` integer NOT NULL,`header_line` text NOT NULL,`mapping` text NOT "
        "NULL,`created_at` datetime,`updated_at` datetime,CONSTRAINT `fk_users_import_mappings` "
        "FOREIGN KEY (`user_id`) REFERENCES `users`(`id`))",
        "table|portfolio_benchmarks|CREATE TABLE `portfolio_benchmarks` (`id` integer PRIMARY "
        "KEY AUTOINCREMENT,`portfolio_id` integer NOT NULL,`symbol` text NOT NULL,`created_at` "
        "datetime,`updated_at` datetime,CONSTRAINT `fk_portfolios_portfolio_benchmarks` FOREIGN "
        "KEY (`portfolio_id`) REFERENCES `portfolios`(`id`))",
        "table|portfolios|CREATE TABLE `portfolios` (`id` integer PRIMARY KEY "
        "AUTOINCREMENT,`user_id` integer NOT NULL,`name` text NOT NULL,`base_currency` text NOT "
        "NULL,`description` text,`created_at` datetime,`updated_at` datetime,`deleted_at` "
        "datetime,CONSTRAINT `fk_users_portfolios` FOREIGN KEY (`user_id`) REFERENCES "
        "`users`(`id`))",
        "table|sqlite_sequence|CREATE TABLE sqlite_sequence(name,seq)",
        "table|users|CREATE TABLE `users` (`id` integer PRIMARY KEY AUTOINCREMENT,`username` "
        "text NOT NULL,`email` text NOT NULL,`password` text NOT NULL,`created_at` "
        "datetime,`updated_at` datetime,`deleted_at` datetime)",
    };
    EXPECT_EQ(masterDump(*d), expected);
}

TEST(Schema, FreshPostgresDatabaseHoldsTheTablesInItsOwnTypes) {
    if (!onPostgres()) GTEST_SKIP() << "a PostgreSQL run checks this";
    auto d = openMigrated(freshPath());
    // Single entries are looked up instead of comparing the whole dump, which also holds what
    // PostgreSQL adds itself, such as the indexes behind the primary keys. In a column line the
    // words after the type are nullability, identity and default: "bigint NO YES " is a not-null
    // identity column without a default.
    auto dump = masterDump(*d);
    // Identity ids, eight-byte reals, time stamps with zone, enforced foreign keys.
    for (const char* expected : {
             "column|activities.id|bigint NO YES ",
             "column|activities.portfolio_id|bigint NO NO ",
             "column|activities.price|double precision YES NO 0",
             "column|activities.amount|double precision NO NO ",
             "column|activities.currency|text NO NO 'EUR'::text",
             "column|activities.date|timestamp with time zone NO NO ",
             "column|activities.currency_estimated|bigint NO NO 0",
             "column|users.deleted_at|timestamp with time zone YES NO ",
             "constraint|fk_portfolios_activities|FOREIGN KEY (portfolio_id) REFERENCES "
             "portfolios(id)",
             "constraint|fk_users_portfolios|FOREIGN KEY (user_id) REFERENCES users(id)",
             "index|idx_users_username|CREATE UNIQUE INDEX idx_users_username ON public.users "
             "USING btree (username)",
             "index|idx_activities_deleted_at|CREATE INDEX idx_activities_deleted_at ON "
             "public.activities USING btree (deleted_at)",
             "index|idx_activities_portfolio_live_moment|CREATE INDEX "
             "idx_activities_portfolio_live_moment ON public.activities USING btree "
             "(portfolio_id, deleted_at, date, stock, type)",
             "index|idx_activities_portfolio_live_stock|CREATE INDEX "
             "idx_activities_portfolio_live_stock ON public.activities USING btree "
             "(portfolio_id, deleted_at, stock, type, date)",
         })
        EXPECT_NE(std::find(dump.begin(), dump.end(), expected), dump.end()) << expected;
    // The prefix leaves out the indexes PostgreSQL names itself for primary keys. The eleven are
    // four on activities, two on portfolios, three on users and one each on the import mappings
    // and the benchmarks.
    EXPECT_EQ(std::count_if(dump.begin(), dump.end(),
                            [](const std::string& s) { return s.starts_with("index|idx_"); }),
              11);  // the import mappings and the portfolios' benchmarks have one each
}

TEST(Migration, InstancesStartingTogetherMigrateOnce) {
    if (!onPostgres()) GTEST_SKIP() << "one SQLite file belongs to one process at a time";
    std::string place = freshPath();
    std::vector<std::unique_ptr<Database>> instances;
    // All four are opened before any of them migrates, so each finds the empty database and has
    // the whole schema still to create.
    for (int i = 0; i < 4; ++i) instances.push_back(openAt(place));
    // Sized before the threads start, so each thread writes to a slot of its own and the vector is
    // not reallocated meanwhile. That is why no lock is needed.
    std::vector<platform::Result<void>> results(instances.size());
    std::vector<std::thread> starts;
    for (std::size_t i = 0; i < instances.size(); ++i)
        starts.emplace_back([&, i] { results[i] = instances[i]->migrate(); });
    // The results may be read only after the joins; before them a thread could still be writing
    // its slot.
    for (auto& t : starts) t.join();
    for (const auto& r : results) EXPECT_TRUE(r) << (r ? "" : r.error().message);
    // Sixteen is the column count of the full activities table, so the competing starts neither
    // left a column out nor added one twice.
    EXPECT_EQ(columnNames(*instances[0], "activities").size(), 16u);
}

TEST(Migration, SecondStartChangesNothing) {
    std::string path = freshPath();
    std::vector<std::string> before;
    {
        // The block closes the first database before the place is opened again, so the second
        // opening is a true restart. The dump is kept as text and outlives the connection.
        auto d = openMigrated(path);
        before = masterDump(*d);
    }
    auto d = openMigrated(path);
    EXPECT_EQ(masterDump(*d), before);
}

TEST(Migration, ReducedActivitiesTableGainsTheMoneyColumns) {
    std::string path = freshPath();
    std::uint64_t id = 0;
    {
        // The lean table is described without converted_price, fee and taxes, which leaves 13 of
        // the 16 columns. The row is stored by that program, so it exists before the three columns
        // do.
        auto lean = openMigrated(path, {db::usersTable(), db::portfoliosTable(),
                                        db::activitiesTable(db::ConversionColumns::Without)});
        auto a = sampleActivity(somePortfolio(*lean));
        a.Stock = "VOD.L";
        a.Amount = 100;
        a.Price = 1250;
        a.Currency = "GBp";
        ASSERT_TRUE(lean->insert(a));
        id = a.ID;
        EXPECT_EQ(columnNames(*lean, "activities").size(), 13u);
    }
    auto d = openMigrated(path);
    auto cols = columnNames(*d, "activities");
    ASSERT_EQ(cols.size(), 16u);
    // Columns added to an existing table land at its end, whereas a fresh file has these three
    // between price and currency. Code that reads by position would therefore differ between old
    // and new files.
    EXPECT_EQ(std::vector<std::string>(cols.end() - 3, cols.end()),
              (std::vector<std::string>{"converted_price", "fee", "taxes"}));
    if (!onPostgres()) {
        auto declared = d->query(
            "SELECT lower(type), dflt_value FROM pragma_table_info('activities') WHERE name = "
            "'fee'");
        EXPECT_EQ((*declared)[0][0].second.asText() + " " + (*declared)[0][1].second.asText(),
                  "real 0");
    }
    auto a = d->firstActivity({"id = ?", {id}});
    ASSERT_TRUE(a);
    // The row was stored before these columns existed, so the zeros come from the column defaults.
    // Its price of 1250 in GBp must stay as it was: migrating adds columns and converts no money.
    EXPECT_EQ(a->Fee, 0);
    EXPECT_EQ(a->Taxes, 0);
    EXPECT_EQ(a->Currency, "GBp");
    EXPECT_EQ(a->Price, 1250);
}

// The activities table as every version before the mark of a guessed currency described it.
db::Schema schemaWithoutEstimateMark(db::ConversionColumns conversion) {
    // The full schema is copied and one column taken out, so every other table, index and column
    // stays in step with the current program. A database opened with this copy neither creates nor
    // names the column.
    db::Schema schema = db::programSchema(conversion);
    auto& columns = schema.activities.columns;
    std::erase_if(columns, [](const db::Column& c) { return c.name == "currency_estimated"; });
    return schema;
}

TEST(Migration, EarlierFilesGainTheEstimateMarkAndEarlierProgramsStillUseThem) {
    std::string path = freshPath();
    std::uint64_t portfolio = 0, old = 0;
    {
        auto earlier = openMigrated(path, schemaWithoutEstimateMark(db::ConversionColumns::With));
        portfolio = somePortfolio(*earlier);
        auto a = sampleActivity(portfolio);
        ASSERT_TRUE(earlier->insert(a));
        old = a.ID;
    }
    // The first round finds a file without the mark and must add it; the second finds it already
    // there. The lean program comes second, so it also meets money columns it does not describe,
    // and the mark must still be the last column.
    for (auto conversion : {db::ConversionColumns::With, db::ConversionColumns::Without}) {
        SCOPED_TRACE(conversion == db::ConversionColumns::With ? "app" : "app-lean");
        auto d = openMigrated(path, db::programSchema(conversion));
        EXPECT_EQ(columnNames(*d, "activities").back(), "currency_estimated");
        auto stored = d->firstActivity({"id = ?", {old}});
        ASSERT_TRUE(stored);
        EXPECT_FALSE(stored->CurrencyEstimated) << "rows written before read as no guess";
        // A true mark is written by insert, read back, cleared by save and read again, so both
        // ways of writing are shown to carry the column.
        auto guessed = sampleActivity(portfolio);
        guessed.CurrencyEstimated = true;
        ASSERT_TRUE(d->insert(guessed));
        auto back = d->firstActivity({"id = ?", {guessed.ID}});
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->CurrencyEstimated);
        back->CurrencyEstimated = false;
        ASSERT_TRUE(d->save(*back));
        EXPECT_FALSE(d->firstActivity({"id = ?", {guessed.ID}})->CurrencyEstimated);
    }
    if (!onPostgres()) {
        // Opened without migrating, so what is read is the declaration the rounds above left
        // behind, not one this opening put right.
        auto d = openAt(path);
        // The column name notnull is quoted because NOTNULL is a keyword in SQLite. The expected
        // text "integer 1 0" reads as type, not-null flag and default.
        auto declared = d->query(
            "SELECT lower(type), \"notnull\", dflt_value FROM pragma_table_info('activities') "
            "WHERE name = 'currency_estimated'");
        ASSERT_EQ(declared->size(), 1u);
        EXPECT_EQ((*declared)[0][0].second.asText() + " " + (*declared)[0][1].second.asText() +
                      " " + (*declared)[0][2].second.asText(),
                  "integer 1 0");
    }
    // A program of before keeps the column it does not know, and its rows read as no guess.
    auto earlier = openMigrated(path, schemaWithoutEstimateMark(db::ConversionColumns::With));
    auto a = sampleActivity(portfolio);
    // The earlier program's INSERT does not name the column. It succeeds because the column was
    // added with a default: not null without one, it would make every insert of an earlier program
    // fail.
    ASSERT_TRUE(earlier->insert(a));
    EXPECT_EQ(columnNames(*earlier, "activities").back(), "currency_estimated");
    // The row is read through the current schema, since the earlier one does not describe the mark
    // and could not show what was stored.
    auto d = openMigrated(path);
    EXPECT_FALSE(d->firstActivity({"id = ?", {a.ID}})->CurrencyEstimated);
}

TEST(Migration, ChangedDeclarationIsRebuiltKeepingRowsAndExtras) {
    SQLITE_ONLY();
    std::string path = freshPath();
    {
        // Opened but not migrated, so the old tables can be written with plain SQL before the
        // program sees the file.
        auto raw = Database::open(path, db::programSchema(db::ConversionColumns::With),
                                  platform::systemClock());
        ASSERT_TRUE(raw);
        // An older file: price without its default, no foreign key, an extra column.
        ASSERT_TRUE((*raw)->exec(
            "CREATE TABLE `portfolios` (`id` integer PRIMARY KEY AUTOINCREMENT,`user_id` integer "
            "NOT NULL,`name` text NOT NULL,`base_currency` text NOT NULL,`description` "
            "text,`created_at` datetime,`updated_at` datetime,`deleted_at` datetime,`legacy` "
            "text)"));
        // The two rows take the ids 1 and 2, which the last check of this test builds on. They
        // name a user 1 that was not stored; SQLite does not enforce the reference here, so
        // neither these rows nor the rebuilt table with its foreign key refuses them.
        ASSERT_TRUE((*raw)->exec(
            "INSERT INTO portfolios (user_id, name, base_currency, legacy) VALUES (1, 'Depot', "
            "'EUR', 'kept'), (1, 'Zweites', 'USD', 'also')"));
        // This table has its foreign key already. It differs in the price column, which lacks its
        // default, and in the missing mark of a guessed currency.
        ASSERT_TRUE((*raw)->exec(
            "CREATE TABLE `activities` (`id` integer PRIMARY KEY AUTOINCREMENT,`portfolio_id` "
            "integer NOT NULL,`stock` text NOT NULL,`type` text NOT NULL,`amount` real NOT "
            "NULL,`price` real,`converted_price` real DEFAULT 0,`fee` real DEFAULT 0,`taxes` "
            "real DEFAULT 0,`currency` text NOT NULL DEFAULT \"EUR\",`date` datetime NOT "
            "NULL,`note` text,`created_at` datetime,`updated_at` datetime,`deleted_at` "
            "datetime,CONSTRAINT `fk_portfolios_activities` FOREIGN KEY (`portfolio_id`) "
            "REFERENCES `portfolios`(`id`))"));
        ASSERT_TRUE((*raw)->exec(
            "INSERT INTO activities (portfolio_id, stock, type, amount, price, date) VALUES (1, "
            "'AAPL', 'BUY', 3, 99.5, '2025-07-01 00:00:00+00:00')"));
    }
    auto d = openMigrated(path);
    // SQLite cannot add a constraint to an existing table with ALTER TABLE, so finding it in the
    // table's text shows that the table was built anew and its rows copied over.
    auto sql = d->query("SELECT sql FROM sqlite_master WHERE name = 'portfolios'");
    EXPECT_NE((*sql)[0][0].second.asText().find("CONSTRAINT `fk_users_portfolios`"),
              std::string::npos);
    // The extra column is absent from the program's schema, so a copy made from the schema alone
    // would lose it. Both the column and its values have to survive.
    auto legacy = d->query("SELECT legacy FROM portfolios ORDER BY id");
    ASSERT_EQ(legacy->size(), 2u);
    EXPECT_EQ((*legacy)[1][0].second.asText(), "also");
    auto price = d->query(
        "SELECT dflt_value FROM pragma_table_info('activities') WHERE name = "
        "'price'");
    EXPECT_EQ((*price)[0][0].second.asText(), "0");
    auto a = d->firstActivity({"stock = ?", {"AAPL"}});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Price, 99.5);
    // The rebuilt tables got their indexes back, and ids keep increasing.
    auto idx = d->query(
        "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE "
        "'idx_%'");
    // The same eleven as in a fresh file. Dropping a table in SQLite drops its indexes too, so a
    // rebuild has to create them again.
    EXPECT_EQ((*idx)[0][0].second.asInt(), 11);
    model::Portfolio p;
    p.UserID = 1;
    p.Name = "Drittes";
    p.BaseCurrency = "CHF";
    ASSERT_TRUE(d->insert(p));
    // The copied rows hold 1 and 2. An id of 3 shows that the numbering went on from them instead
    // of starting over.
    EXPECT_EQ(p.ID, 3u);
}

TEST(Records, InsertDefaultsAndSoftDeletion) {
    auto d = openMigrated(freshPath());
    std::uint64_t portfolio = somePortfolio(*d);
    model::Activity a = sampleActivity(portfolio);
    // An explicit price of zero must be stored as zero and not be taken for a missing value.
    a.Price = 0;
    ASSERT_TRUE(d->insert(a));
    EXPECT_EQ(a.ID, 1u);
    EXPECT_EQ(a.Currency, "EUR");
    EXPECT_FALSE(a.CreatedAt.isZero());
    // Reads the columns directly, so the checks below see what was stored and not what insert
    // wrote back into the record.
    auto stored = d->query(
        "SELECT currency, price, fee, deleted_at, date, created_at FROM "
        "activities");
    const auto& row = (*stored)[0];
    EXPECT_EQ(row[0].second.asText(), "EUR");
    EXPECT_EQ(row[1].second.asDouble(), 0);
    EXPECT_EQ(row[2].second.asDouble(), 0);
    EXPECT_TRUE(row[3].second.isNull());
    EXPECT_EQ(row[4].second.asText(), "2025-07-01 00:00:00+00:00");
    // In a file, time stamps carry the server's local offset; PostgreSQL keeps the instant.
    std::string created = row[5].second.asText();
    if (!onPostgres()) {
        // The last six characters of a stored time are its zone offset, as in +00:00. Comparing
        // just these avoids depending on the fraction of the moment at which the row was written.
        EXPECT_EQ(created.substr(created.size() - 6),
                  platform::formatStorage(a.CreatedAt)
                      .substr(platform::formatStorage(a.CreatedAt).size() - 6));
    }

    model::Activity b = sampleActivity(portfolio);
    ASSERT_TRUE(d->insert(b));
    ASSERT_TRUE(d->remove(b));
    // Invisible to every read, but still in the file.
    EXPECT_EQ(d->firstActivity({"id = ?", {b.ID}}).error().message, "record not found");
    // Two activities were stored and one removed, so one is left to a list read; the plain query
    // after it still finds the other row with its deletion time.
    EXPECT_EQ(d->allActivities({"portfolio_id = ?", {portfolio}})->size(), 1u);
    auto raw = d->query("SELECT deleted_at FROM activities WHERE id = ?", {b.ID});
    EXPECT_FALSE((*raw)[0][0].second.isNull());

    // Saving the soft-deleted record changes nothing: not the row, not a new row.
    b.Amount = 999;
    // The save reports success although it does nothing, so a caller cannot tell from the result
    // that the record was gone.
    ASSERT_TRUE(d->save(b));
    // A count of 2 rules out a new row, and a highest amount of 10 rules out an update, since 999
    // would show up here either way.
    auto after = d->query("SELECT count(*), max(amount) FROM activities");
    EXPECT_EQ((*after)[0][0].second.asInt(), 2);
    EXPECT_EQ((*after)[0][1].second.asDouble(), 10);
    // Deleting twice is harmless.
    EXPECT_TRUE(d->remove(b));

    // A live record is updated in place.
    a.Note = "geändert";
    ASSERT_TRUE(d->save(a));
    EXPECT_EQ(d->firstActivity({"id = ?", {a.ID}})->Note, "geändert");
}

TEST(Records, MoneyAndTimesReadBackAsWritten) {
    auto d = openMigrated(freshPath());
    auto a = sampleActivity(somePortfolio(*d));
    a.Price = 150.37;
    // The sum is 0.30000000000000004 in binary floating point, not 0.3. It reads back equal only
    // if the engine keeps all the digits of a double, so a value rounded on its way through text
    // would fail.
    a.Amount = 0.1 + 0.2;
    // Written with a zone offset and a fraction finer than the engines keep.
    a.Date = platform::Time{1751337296123456789, 7200};
    ASSERT_TRUE(d->insert(a));
    auto read = d->firstActivity({"id = ?", {a.ID}});
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->Price, 150.37);
    EXPECT_EQ(read->Amount, 0.1 + 0.2);
    EXPECT_EQ(read->Date, asStored(a.Date));
    if (onPostgres()) {
        // Written out as a literal beside the comparison through asStored, so a mistake in that
        // helper could not hide one in the storage: the last 789 nanoseconds and the two-hour
        // offset are gone.
        EXPECT_EQ(read->Date, (platform::Time{1751337296123456000, 0}));
    }
}

TEST(Records, InsertAfterARowWithAnIdOfItsOwnTakesTheNextFreeId) {
    auto d = openMigrated(freshPath());
    std::uint64_t portfolio = somePortfolio(*d);
    auto first = sampleActivity(portfolio);
    ASSERT_TRUE(d->insert(first));
    // Saving a record whose row is missing stores it under its own id.
    auto own = sampleActivity(portfolio);
    own.ID = 50;
    // Unlike a save of a soft-deleted record, which changes nothing, a save of a record without
    // any row inserts it, and under the id it brings.
    ASSERT_TRUE(d->save(own));
    ASSERT_TRUE(d->firstActivity({"id = ?", {50}}));
    // An id given explicitly does not move PostgreSQL's identity sequence, which would go on with
    // 2 and in time run into 50. Both engines must continue after the highest id, and the second
    // insert shows that the numbering stays there.
    for (std::uint64_t expected : {51u, 52u}) {
        auto next = sampleActivity(portfolio);
        auto inserted = d->insert(next);
        ASSERT_TRUE(inserted) << inserted.error().message;
        EXPECT_EQ(next.ID, expected);
    }
}

TEST(Records, PostgresEnforcesForeignKeysAndReconnects) {
    if (!onPostgres()) GTEST_SKIP() << "SQLite leaves foreign keys unchecked, files stay open";
    std::string place = freshPath();
    auto d = openMigrated(place);
    // Failed statements are logged to standard output. The capture keeps the lines this test
    // provokes out of the run's own output.
    testsupport::StdoutCapture out;
    auto orphan = sampleActivity(999);
    auto refused = d->insert(orphan);
    ASSERT_FALSE(refused);
    // 23503 is PostgreSQL's state for a violated foreign key: no portfolio 999 exists.
    EXPECT_NE(refused.error().message.find("(SQLSTATE 23503)"), std::string::npos);

    // The server ends every session of the pool; the next lookup opens a new one.
    ASSERT_TRUE(d->firstUser({"username = ?", {"nobody"}}).error().message == "record not found");
    // A second database object on the same place serves as the one that cuts the others off. Its
    // statement spares its own session through pg_backend_pid, otherwise it would end itself
    // before answering.
    auto admin = openAt(place);
    ASSERT_TRUE(
        admin->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                    "current_database() AND pid <> pg_backend_pid()"));
    // This insert is the first statement the database sends after its sessions were ended, so it
    // has to get past a connection that is already dead.
    auto owner = testsupport::addUser(*d, "anna");
    EXPECT_TRUE(d->firstUser({"username = ?", {"anna"}}));
}

TEST(Records, PortfolioLookupsWithActivitiesAndOwner) {
    auto d = openMigrated(freshPath());
    model::User u = user("anna", "a@example.org");
    ASSERT_TRUE(d->insert(u));
    model::Portfolio p;
    p.UserID = u.ID;
    p.Name = "Depot";
    p.BaseCurrency = "EUR";
    ASSERT_TRUE(d->insert(p));
    for (int i = 0; i < 3; ++i) {
        auto a = sampleActivity(p.ID);
        ASSERT_TRUE(d->insert(a));
        // The middle one of three is removed, so the two left have a gap between their ids. The
        // list must skip the deleted row and still come in ascending order of id.
        if (i == 1) {
            ASSERT_TRUE(d->remove(a));
        }
    }
    auto with = d->firstPortfolioWithActivities({"id = ? AND user_id = ?", {p.ID, u.ID}});
    ASSERT_TRUE(with);
    ASSERT_EQ(with->Activities.size(), 2u);
    EXPECT_LT(with->Activities[0].ID, with->Activities[1].ID);

    // The condition runs over two joined tables that both have an id, so its columns carry the
    // table's name, and the owner's the alias User. An unqualified id would be ambiguous.
    auto owned = d->firstPortfolioWithOwner(
        {"portfolios.id = ? AND User.username = ?", {p.ID, std::string("anna")}});
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->User.Username, "anna");
    EXPECT_EQ(owned->Name, "Depot");
    // The portfolio exists, but under another owner. The lookup fails just as it would for an
    // unknown id, so callers need no separate check of who owns it.
    EXPECT_FALSE(d->firstPortfolioWithOwner(
        {"portfolios.id = ? AND User.username = ?", {p.ID, std::string("bob")}}));
}

TEST(Records, UniqueNamesAndEngineErrorText) {
    auto d = openMigrated(freshPath());
    model::User a = user("anna", "a@example.org");
    ASSERT_TRUE(d->insert(a));
    model::User caseDiffers = user("Anna", "b@example.org");
    // Names are compared with their case, so Anna may register beside anna.
    EXPECT_TRUE(d->insert(caseDiffers));
    model::User dup = user("anna", "c@example.org");
    testsupport::StdoutCapture out;
    auto r = d->insert(dup);
    ASSERT_FALSE(r);
    // The kind is the same on both engines, so callers can react to a taken name by the kind
    // without looking at the message, which differs.
    EXPECT_EQ(r.error().kind, platform::ErrorKind::Conflict);
    model::User dupMail = user("carl", "a@example.org");
    auto mail = d->insert(dupMail);
    EXPECT_EQ(mail.error().kind, platform::ErrorKind::Conflict);
    // The engine's own text.
    if (onPostgres()) {
        EXPECT_EQ(r.error().message,
                  "duplicate key value violates unique constraint \"idx_users_username\" "
                  "(SQLSTATE 23505)");
        EXPECT_EQ(mail.error().message,
                  "duplicate key value violates unique constraint \"idx_users_email\" "
                  "(SQLSTATE 23505)");
    } else {
        // 2067 is SQLite's extended result code for a violated unique constraint, the counterpart
        // of PostgreSQL's state 23505.
        EXPECT_EQ(r.error().message,
                  "constraint failed: UNIQUE constraint failed: users.username (2067)");
        EXPECT_EQ(mail.error().message,
                  "constraint failed: UNIQUE constraint failed: users.email (2067)");
    }
    std::string log = out.text();
    // The failed statement's line names this file, the elapsed time and the SQL with its values.
    EXPECT_NE(log.find("\r\n"), std::string::npos);
    // The file named is the one that called the storage, not one of the storage layer, so a log
    // line leads to the code that issued the statement.
    EXPECT_NE(log.find("storage_test.cpp:"), std::string::npos);
    EXPECT_NE(log.find("\x1b[35;1m" + r.error().message), std::string::npos);
    // A refused statement has no row count and shows a dash, where a lookup that ran and found
    // nothing shows 0. The values are written into the SQL in place of their placeholders.
    EXPECT_NE(log.find("ms] \x1b[34;1m[rows:-]\x1b[0m INSERT INTO `users`"), std::string::npos);
    EXPECT_NE(log.find("VALUES (\"anna\",\"c@example.org\",\"x\""), std::string::npos);
}

TEST(Records, FailedStatementLineShowsControlCharactersOfValuesEscaped) {
    auto d = openMigrated(freshPath());
    model::User a = user("anna", "a@example.org");
    ASSERT_TRUE(d->insert(a));
    // The address holds a real line break followed by what looks like the start of a log entry,
    // and a terminal escape. Printed raw, it would put a made-up line into the log.
    model::User dup = user("anna", "x\n2025/01/01 00:00:00 forged\x1b[0m");
    testsupport::StdoutCapture out;
    ASSERT_FALSE(d->insert(dup));
    std::string log = out.text();
    // The doubled backslashes stand for a literal backslash in the log: the break has to appear as
    // the two characters \n and the escape byte as \x1b.
    EXPECT_NE(log.find("\"x\\n2025/01/01 00:00:00 forged\\x1b[0m\""), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2025/01/01"), std::string::npos) << log;
}

TEST(Records, NotFoundIsLoggedAsFailedStatement) {
    auto d = openMigrated(freshPath());
    testsupport::StdoutCapture out;
    auto u = d->firstUser({"username = ?", {"nobody"}});
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().message, "record not found");
    std::string log = out.text();
    EXPECT_NE(log.find("record not found\n"), std::string::npos);
    // SQLite's condition carries the plus that keeps it off the `deleted_at` index.
    const std::string live = std::string(onPostgres() ? "" : "+") + "`users`.`deleted_at` IS NULL";
    // The caller's condition stands in parentheses before the deletion check is added, so an OR
    // inside it cannot reach past that check. The lookup asks for the lowest id and stops after
    // one row.
    EXPECT_NE(log.find("[rows:0]\x1b[0m SELECT * FROM `users` WHERE (username = \"nobody\") AND " +
                       live + " ORDER BY `users`.`id` LIMIT 1"),
              std::string::npos)
        << log;
}

// The milliseconds of the one failed-statement line in a log, or -1.
double loggedMs(const std::string& log) {
    // The time stands right after a yellow colour code and a bracket, six characters in all, and
    // stod stops at the letters ms: a line with [4.2ms] gives 4.2. A log without such a line, or
    // with several, gives -1, which fails a check for a lower bound.
    auto at = log.find("\x1b[33m[");
    if (at == std::string::npos || log.find("\x1b[33m[", at + 1) != std::string::npos) return -1;
    return std::stod(log.substr(at + 6));
}

TEST(Records, FailedLookupLinesCarryTheTimeTheirStatementTook) {
    auto d = openMigrated(freshPath());
    model::User u = testsupport::addUser(*d, "anna");
    model::Portfolio p = testsupport::addPortfolio(*d, u, "Depot");
    auto a = sampleActivity(p.ID);
    ASSERT_TRUE(d->insert(a));
    // A time stamp column of PostgreSQL holds nothing else.
    if (!onPostgres()) {
        // SQLite stores any text in a datetime column, so the row is still found by its id and
        // fails only when its date is parsed.
        ASSERT_TRUE(d->exec("UPDATE activities SET date = 'gestern'"));
    }
    // A condition that keeps the engine busy for a few milliseconds before it decides.
    const std::string slow =
        " AND (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
        "SELECT count(*) FROM n) > 0";
    struct Case {
        const char* what;
        // A function and not a result, so the lookup runs inside the loop, after the capture of
        // its round has begun.
        std::function<platform::Error()> lookup;
        std::string error;
    };
    // The slow condition counts 300000 generated rows and is true in the end, so it costs time
    // without changing which rows match. The first case fails by finding nothing, the other two
    // fail after the statement itself succeeded, while reading a row.
    std::vector<Case> cases = {
        {"portfolio with another owner",
         [&] {
             return d
                 ->firstPortfolioWithOwner(
                     {"portfolios.id = ? AND User.username = ?" + slow, {p.ID, "bob"}})
                 .error();
         },
         "record not found"},
        {"row that cannot be read",
         [&] {
             return d->firstActivity({"id = ?" + slow, {a.ID}}).error();
         },
         "reading column date: unsupported time text \"gestern\""},
        {"all rows, one cannot be read",
         [&] {
             return d->allActivities({"portfolio_id = ?" + slow, {p.ID}}).error();
         },
         "reading column date: unsupported time text \"gestern\""},
    };
    // On PostgreSQL the unreadable date cannot be stored, so the two cases built on it are dropped
    // and the wrong owner remains.
    if (onPostgres()) cases.resize(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::StdoutCapture out;
        EXPECT_EQ(c.lookup().message, c.error);
        std::string log = out.text();
        EXPECT_NE(log.find(c.error + "\n"), std::string::npos) << log;
        // A time taken only around the handling of the error would be close to zero. More than a
        // millisecond shows that the statement's own run was measured, and a result of -1 fails
        // here too.
        EXPECT_GT(loggedMs(log), 1.0) << log;
    }
}

TEST(Records, ConditionWithOrStaysInsideTheSoftDeletion) {
    auto d = openMigrated(freshPath());
    model::User u = testsupport::addUser(*d, "anna");
    model::Portfolio p = testsupport::addPortfolio(*d, u, "Depot");
    auto live = sampleActivity(p.ID);
    auto gone = sampleActivity(p.ID);
    ASSERT_TRUE(d->insert(live));
    ASSERT_TRUE(d->insert(gone));
    ASSERT_TRUE(d->remove(gone));
    // An OR that is not written " OR " between blanks.
    const std::string either = "id = ?\nOR id = ?";
    auto all = d->allActivities({either, {live.ID, gone.ID}});
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->front().ID, live.ID);
    // The deleted id stands on both sides because AND binds tighter than OR. Without parentheses,
    // id = 2 OR id = 2 AND deleted_at IS NULL would match row 2 through its left side, and with
    // the check in front through its right side.
    auto first = d->firstActivity({"id = ?\tOR id = ?", {gone.ID, gone.ID}});
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message, "record not found");
    // The lookup that joins the owner builds its own statement, so it is tried separately, with a
    // deleted portfolio and the same kind of condition.
    ASSERT_TRUE(d->exec("UPDATE portfolios SET deleted_at = ?", {platform::systemClock().now()}));
    EXPECT_FALSE(
        d->firstPortfolioWithOwner({"portfolios.id = ?\nOR portfolios.id = ?", {p.ID, p.ID}}));
}

TEST(Records, CountedPortfoliosAreTheLiveUsersLivePortfoliosWithTheirLiveActivities) {
    auto d = openMigrated(freshPath());
    model::User anna = testsupport::addUser(*d, "anna");
    model::User bert = testsupport::addUser(*d, "bert");
    testsupport::addUser(*d, "carl");
    model::Portfolio depot = testsupport::addPortfolio(*d, anna, "Depot");
    model::Portfolio empty = testsupport::addPortfolio(*d, anna, "Leer");
    model::Portfolio closed = testsupport::addPortfolio(*d, anna, "Alt");
    model::Portfolio berts = testsupport::addPortfolio(*d, bert, "Bert");
    std::vector<model::Activity> stored;
    // Three activities go to the first portfolio and one each to the closed one and to bert's; the
    // empty one gets none. One of the three is removed next, which leaves a count of 2.
    for (std::uint64_t p : {depot.ID, depot.ID, depot.ID, closed.ID, berts.ID}) {
        stored.push_back(sampleActivity(p));
        ASSERT_TRUE(d->insert(stored.back()));
    }
    ASSERT_TRUE(d->remove(stored[0]));
    // The closed portfolio still has a live activity. It must vanish from the list with its
    // activity, not appear with a count.
    ASSERT_TRUE(d->exec("UPDATE portfolios SET deleted_at = ? WHERE id = ?",
                        {platform::systemClock().now(), closed.ID}));

    // The expected pairs are portfolio id and number of live activities. The empty portfolio must
    // appear with 0, which a plain inner join with the activities would lose, and carl gets an
    // empty list because he exists but owns nothing.
    const struct {
        const char* user;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> counted;
    } cases[] = {
        {"anna", {{depot.ID, 2}, {empty.ID, 0}}},
        {"bert", {{berts.ID, 1}}},
        {"carl", {}},
    };
    for (const auto& c : cases) {
        auto got = d->userPortfoliosCounted(c.user);
        ASSERT_TRUE(got) << c.user;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
        for (const auto& [p, activities] : *got) pairs.emplace_back(p.ID, activities);
        EXPECT_EQ(pairs, c.counted) << c.user;
    }
    EXPECT_EQ((*d->userPortfoliosCounted("anna"))[1].portfolio.Name, "Leer");

    testsupport::StdoutCapture out;
    ASSERT_TRUE(d->exec("UPDATE users SET deleted_at = ? WHERE username = 'bert'",
                        {platform::systemClock().now()}));
    // A deleted user and an unknown one give the same error, in contrast to carl above, whose
    // empty list is a success. Callers can thus tell no portfolios from no user.
    for (const char* gone : {"bert", "nobody"}) {
        auto got = d->userPortfoliosCounted(gone);
        ASSERT_FALSE(got) << gone;
        EXPECT_EQ(got.error().message, "record not found");
    }
}

TEST(Records, InsertAllStoresEveryActivityOrNone) {
    auto d = openMigrated(freshPath());
    std::uint64_t portfolio = somePortfolio(*d);
    // Makes the engine refuse one particular stock, by a check on PostgreSQL and by a trigger on
    // SQLite. The constraint's name and the trigger's message both contain the word looked for in
    // the error below.
    ASSERT_TRUE(d->exec(onPostgres() ? "ALTER TABLE activities ADD CONSTRAINT refused CHECK "
                                       "(stock <> 'FAIL')"
                                     : "CREATE TRIGGER refuse BEFORE INSERT ON activities WHEN "
                                       "NEW.stock = 'FAIL' BEGIN SELECT RAISE(ABORT, 'refused'); "
                                       "END"));
    std::vector<model::Activity> batch = {sampleActivity(portfolio), sampleActivity(portfolio),
                                          sampleActivity(portfolio)};
    // The refused row is the last, so the two before it have already been inserted when the batch
    // fails and have to be rolled back.
    batch[2].Stock = "FAIL";
    {
        testsupport::StdoutCapture out;
        auto r = d->insertAll(batch);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find("refused"), std::string::npos);
    }
    EXPECT_EQ((*d->query("SELECT count(*) FROM activities"))[0][0].second.asInt(), 0);
    // The records in memory must be as untouched as the table: no ids, currencies or creation
    // times from rows that no longer exist. This is what lets the same batch be handed in again
    // below.
    for (const auto& a : batch) {
        EXPECT_EQ(a.ID, 0u);
        EXPECT_EQ(a.Currency, "");
        EXPECT_TRUE(a.CreatedAt.isZero());
    }

    batch[2].Stock = "MSFT";
    ASSERT_TRUE(d->insertAll(batch));
    // The ids the failed batch took are not given again (PostgreSQL's sequence moves on outside
    // the transaction; SQLite's rolls back with it).
    std::uint64_t base = onPostgres() ? 3 : 0;
    EXPECT_EQ(batch[0].ID, base + 1);
    EXPECT_EQ(batch[1].ID, base + 2);
    EXPECT_EQ(batch[2].ID, base + 3);
    EXPECT_EQ(batch[2].Currency, "EUR");
    auto stored = d->allActivities({"portfolio_id = ?", {portfolio}});
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3u);
    EXPECT_EQ((*stored)[2].Stock, "MSFT");
    EXPECT_EQ((*stored)[2].Currency, "EUR");
    EXPECT_EQ((*stored)[2].CreatedAt, asStored(batch[2].CreatedAt));
}

TEST(Records, ProgramReadsAndWritesOnlyTheColumnsItDescribes) {
    std::string path = freshPath();
    std::uint64_t portfolio = 0;
    {
        auto full = openMigrated(path);
        portfolio = somePortfolio(*full);
        auto a = sampleActivity(portfolio);
        a.Fee = 2.5;
        a.Taxes = 1.25;
        ASSERT_TRUE(full->insert(a));
    }
    // The file keeps its money columns although this program's schema lacks them, so migrating
    // with a smaller schema does not drop anything.
    auto lean = openMigrated(path, {db::usersTable(), db::portfoliosTable(),
                                    db::activitiesTable(db::ConversionColumns::Without)});
    auto read = lean->firstActivity({"id = ?", {1}});
    ASSERT_TRUE(read);
    // The stored fee is 2.5, but a column the program does not describe is not read, so the field
    // keeps its starting value of 0.
    EXPECT_EQ(read->Fee, 0);
    EXPECT_EQ(read->Taxes, 0);
    EXPECT_EQ(read->Price, 150.5);
    auto b = sampleActivity(portfolio);
    // The 9 is set in the record but has no column in the lean schema, so the INSERT leaves it out
    // and the table's default of 0 is stored. The first row's 2.5 must not be disturbed either.
    b.Fee = 9;
    ASSERT_TRUE(lean->insert(b));
    auto raw = lean->query("SELECT fee, taxes FROM activities ORDER BY id");
    EXPECT_EQ((*raw)[0][0].second.asDouble(), 2.5);
    EXPECT_EQ((*raw)[1][0].second.asDouble(), 0);
    EXPECT_EQ((*raw)[1][1].second.asDouble(), 0);
}

namespace {

// A real connection of the run's engine, counted while it is open.
class Counted final : public db::Connection {
  public:
    // Passes every call on to the wrapped connection, so the pool works with a real engine while
    // the test counts. The counter belongs to the test and is held by reference, so it must
    // outlive the pool and its leases.
    Counted(std::unique_ptr<db::Connection> inner, int& live)
        : inner_(std::move(inner)), live_(live) {
        ++live_;
    }
    ~Counted() override { --live_; }
    db::Result<std::unique_ptr<db::Statement>> prepare(const std::string& sql) override {
        return inner_->prepare(sql);
    }
    db::Result<int> run(const std::string& sql, const std::vector<Value>& args) override {
        return inner_->run(sql, args);
    }
    bool broken() const override { return inner_->broken(); }

  private:
    std::unique_ptr<db::Connection> inner_;
    int& live_;
};

TEST(StoragePool, IdleConnectionsBeyondAFewCloseOnceUnused) {
    const std::string path = freshPath();
    (void)openMigrated(path);
    // Time moves only when the test advances this clock, so a connection can grow older than its
    // idle life without any waiting.
    testsupport::ManualClock clock(testsupport::civilTime(2026, 3, 2, 10, 0, 0, 0));
    int live = 0;
    // The pool calls this whenever it needs a new connection, so the counter sees each one it
    // opens. An error is passed on as it is and nothing is counted for it.
    const db::Pool::Open open = [&]() -> db::Result<std::unique_ptr<db::Connection>> {
        auto conn =
            onPostgres() ? db::PostgresConnection::open(path) : db::SqliteConnection::open(path);
        if (!conn) return std::unexpected(conn.error());
        return std::make_unique<Counted>(std::move(*conn), live);
    };
    struct Case {
        const char* what;
        std::chrono::seconds unused;  // before the next release
        bool quiet;                   // the server's quiet hook instead of a release
        int left;
    };
    const Case cases[] = {
        {"released again soon: all kept", std::chrono::seconds(1), false, 10},
        {"a release after the idle life: a few kept", db::Pool::kIdleLife, false,
         int(db::Pool::kKeepWarm)},
        {"a quiet server: a few kept at once", std::chrono::seconds(0), true,
         int(db::Pool::kKeepWarm)},
    };
    // Unbounded, as for a file, and bounded, as for a database server: there the connections
    // closed must free their places, or a burst after the quiet would wait for them in vain.
    for (std::optional<std::size_t> limit :
         {std::optional<std::size_t>(), std::optional<std::size_t>(10)}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (limit ? ", bounded" : "");
            db::Pool pool(open, clock, 128, limit, std::chrono::milliseconds(200));
            {
                std::vector<db::Pool::Lease> burst;
                // The ten leases are held together, so none of them can be served by a connection
                // another gave back, and ten must be opened. The block then ends and returns them
                // all at once.
                for (int i = 0; i < 10; ++i) burst.push_back(std::move(*pool.acquire()));
            }
            ASSERT_EQ(live, 10) << what;
            // The idle time starts with the return of the burst. One second keeps all ten, the
            // full idle life lets the next release close the surplus, and the quiet hook closes it
            // with no time passed at all.
            clock.advance(c.unused);
            if (c.quiet)
                pool.closeUnusedSince(clock.now());
            else
                (void)*pool.acquire();  // taken and given back at once
            EXPECT_EQ(live, c.left) << what;
            // The connections kept still serve, and a new burst gets its full share.
            std::vector<db::Pool::Lease> again;
            // The leases are collected so that ten are out at the same time. With a bound of ten
            // this succeeds only if each connection closed before has given its place back.
            for (int i = 0; i < 10; ++i) {
                auto lease = pool.acquire();
                ASSERT_TRUE(lease) << what << ": " << lease.error().message;
                ASSERT_TRUE((*lease)->run("SELECT 1", {})) << what;
                again.push_back(std::move(*lease));
            }
        }
        // Pool and leases belong to one round of the inner loop, and the leases, declared later,
        // are returned before the pool goes. No connection may remain after that.
        ASSERT_EQ(live, 0);
    }
}

}  // namespace

namespace {

TEST(StorageHistory, APageIsReadInTimeOrderWithItsFilterCountsAndChoices) {
    auto d = openMigrated(freshPath());
    const model::User owner = testsupport::addUser(*d, "anna");
    const std::uint64_t portfolio = testsupport::addPortfolio(*d, owner, "Depot").ID;
    const std::uint64_t another = testsupport::addPortfolio(*d, owner, "Anderes").ID;
    // Stored with the offsets they carry: by their text the +02:00 one would come first, by the
    // instant (22:30 UTC against 23:00 UTC) it is older.
    struct Stored {
        const char* stock;
        const char* type;
        platform::Time date;
    };
    const Stored stored[] = {
        {"AAA", "BUY", testsupport::civilTime(2025, 3, 1, 0, 30, 0, 7200)},
        {"AAA", "BUY", testsupport::civilTime(2025, 2, 28, 23, 0, 0, 0)},
        {"BBB", "SELL", testsupport::civilTime(2025, 1, 5, 0, 0, 0, 0)},
        {"AAA", "DIVIDEND", testsupport::civilTime(2025, 1, 5, 0, 0, 0, 0)},
        {"AAA", "BUY", testsupport::civilTime(2024, 12, 1, 0, 0, 0, 0)},  // deleted below
    };
    // Ids in the order of the table above. The first date is 22:30 UTC and the second 23:00 UTC,
    // so newest first means ids[1], ids[0], then the two of 5 January with the higher id leading.
    std::vector<std::uint64_t> ids;
    for (const auto& s : stored) {
        model::Activity a = sampleActivity(portfolio);
        a.Stock = s.stock;
        a.Type = s.type;
        a.Date = s.date;
        ASSERT_TRUE(d->insert(a));
        ids.push_back(a.ID);
    }
    // Lies in the other portfolio under the stock AAPL, so it would betray itself both in the rows
    // and among the stocks offered as choices.
    model::Activity other = sampleActivity(another);
    ASSERT_TRUE(d->insert(other));
    ASSERT_TRUE(d->remove(*d->firstActivity({"id = ?", {ids[4]}})));

    struct Case {
        const char* stock;
        const char* type;
        std::uint64_t page, pageSize;
        std::vector<std::uint64_t> want;  // ids, newest first
        std::uint64_t matching, shownPage, pages;
    };
    // Pages count from 1. With four rows at three a page there are two pages, so asking for page 9
    // shows page 2 with its single row. A filter without matches still has one page, an empty one,
    // whichever page was asked for.
    const Case cases[] = {
        {"", "", 1, 10, {ids[1], ids[0], ids[3], ids[2]}, 4, 1, 1},
        // Same instant: the higher id first.
        {"", "", 2, 2, {ids[3], ids[2]}, 4, 2, 2},
        {"", "", 9, 3, {ids[2]}, 4, 2, 2},  // beyond the last: the last
        {"AAA", "", 1, 10, {ids[1], ids[0], ids[3]}, 3, 1, 1},
        {"AAA", "BUY", 1, 10, {ids[1], ids[0]}, 2, 1, 1},
        {"CCC", "", 3, 10, {}, 0, 1, 1},
    };
    for (const auto& c : cases) {
        auto page = d->activityPage(portfolio, c.stock, c.type, c.page, c.pageSize);
        ASSERT_TRUE(page) << page.error().message;
        std::vector<std::uint64_t> got;
        for (const auto& a : page->rows) got.push_back(a.ID);
        const std::string what =
            std::string(c.stock) + "/" + c.type + " page " + std::to_string(c.page);
        EXPECT_EQ(got, c.want) << what;
        EXPECT_EQ(page->matching, c.matching) << what;
        EXPECT_EQ(page->page, c.shownPage) << what;
        EXPECT_EQ(page->pages, c.pages) << what;
        // The choices come from the whole portfolio and ignore the filter, so they are the same in
        // all cases, even for a stock that matches nothing. A choice therefore does not disappear
        // once another is picked.
        EXPECT_EQ(page->stocks, (std::vector<std::string>{"AAA", "BBB"})) << what;
        EXPECT_EQ(page->types, (std::vector<std::string>{"BUY", "DIVIDEND", "SELL"})) << what;
    }
    auto first = d->activityPage(portfolio, "", "", 1, 10);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rows.front().Date, stored[1].date) << "rows are whole records";
}

// The plan of a statement as one text.
std::string planOf(Database& d, const std::string& sql, const std::vector<Value>& args) {
    // The statement is planned, not run for its rows. All columns of all plan lines are joined
    // into one text, because the two engines lay their plans out differently and the caller merely
    // searches for words.
    auto plan = d.query((onPostgres() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql, args);
    EXPECT_TRUE(plan) << plan.error().message;
    std::string text;
    if (plan)
        for (const auto& row : *plan)
            for (const auto& [column, value] : row) text += value.asText() + " ";
    return text;
}

// A page of a long history finds its filter's choices by seeks and reads the rows up to its end
// in the order of the instants' index, filtered or not, on both engines: a sort, or a minimum
// taken over the portfolio's rows, would read every row of the portfolio for page 1.
TEST(StorageHistory, ItsStatementsFollowTheHistoryIndexesInsteadOfReadingEveryRow) {
    auto d = openMigrated(freshPath());
    const model::User owner = testsupport::addUser(*d, "anna");
    const std::uint64_t portfolio = testsupport::addPortfolio(*d, owner, "Depot").ID;
    const std::uint64_t others = testsupport::addPortfolio(*d, owner, "Anderes").ID;
    std::vector<model::Activity> rows;
    // Every tenth row goes to the portfolio asked about, which makes 1000 of 10000, split evenly
    // between the two stocks. On a handful of rows PostgreSQL would read the whole table whatever
    // indexes there are, and its plan would say nothing.
    for (int i = 0; i < 10000; ++i) {
        model::Activity a = sampleActivity(i % 10 == 0 ? portfolio : others);
        a.Stock = i % 20 < 10 ? "AAA" : "BBB";
        a.Type = i % 3 == 0 ? "SELL" : "BUY";
        a.Date = *platform::midnightUTC({2025, 1 + i % 12, 1 + i % 28});
        rows.push_back(a);
    }
    ASSERT_TRUE(d->insertAll(rows));
    if (onPostgres()) {
        ASSERT_TRUE(d->exec("ANALYZE"));  // as its autovacuum would
    }
    // Reading every row of the portfolio: a sort, a scan, or the portfolio's own index, which
    // leads to the rows themselves.
    const char* readsAll[] = {"Sort", "TEMP B-TREE", "Seq Scan", "SCAN activities",
                              "idx_activities_portfolio_id "};
    std::vector<std::pair<std::string, std::string>> plans{
        {"pairs", planOf(*d, db::pairsSql(), std::vector<Value>(5, Value(portfolio)))}};
    // Once without a filter and once with both stock and type, because the statement's text
    // depends on the filter and each text gets a plan of its own.
    for (const auto& [stock, type] : {std::pair{"", ""}, std::pair{"AAA", "BUY"}}) {
        const db::HistoryFilter filter = db::historyFilter(portfolio, stock, type);
        std::vector<Value> args = filter.args;
        // The values must follow the placeholders of the walk statement: those of the filter, one
        // number, then those of the filter again.
        args.emplace_back(std::uint64_t{50});
        args.insert(args.end(), filter.args.begin(), filter.args.end());
        plans.emplace_back(std::string("walk '") + stock + "' '" + type + "'",
                           planOf(*d, db::pageWalkSql(d->engine(), filter), args));
    }
    // The list mixes the wording of both engines, such as Seq Scan for PostgreSQL and TEMP B-TREE
    // for SQLite, so the same search serves either plan.
    for (const auto& [what, plan] : plans)
        for (const char* reading : readsAll) {
            EXPECT_EQ(plan.find(reading), std::string::npos) << what << ":\n" << plan;
        }
}

}  // namespace

namespace {

// The ids of every page of a portfolio's history, one after the other.
std::vector<std::uint64_t> allPages(Database& d, std::uint64_t portfolio, const std::string& stock,
                                    std::uint64_t pageSize) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t page = 1;; ++page) {
        auto shown = d.activityPage(portfolio, stock, "", page, pageSize);
        EXPECT_TRUE(shown) << shown.error().message;
        // A request beyond the end is answered with the last page, so a page number other than the
        // one asked for means there is nothing further. Without this check or the one at the last
        // page the loop would not end.
        if (!shown || shown->page != page) break;
        for (const auto& a : shown->rows) ids.push_back(a.ID);
        if (page == shown->pages) break;
    }
    return ids;
}

TEST(StorageHistory, PagesFollowTheInstantsToTheNanosecondWhateverTheStoredText) {
    auto d = openMigrated(freshPath());
    const std::uint64_t portfolio = somePortfolio(*d);
    // Takes the clock time as read at the given offset and adds nanoseconds to the instant. So
    // at(3, 1, 0, 0, 1, 3600) and at(2, 28, 23, 0, 1, 0) are the same instant written in two ways.
    auto at = [](int month, int day, int hh, int mm, std::int64_t nanos, std::int32_t offset) {
        platform::Time t = testsupport::civilTime(2025, month, day, hh, mm, 0, offset);
        t.unixNanos += nanos;
        return t;
    };
    struct Row {
        const char* stock;
        const char* type;
        platform::Time date;
        const char* text = nullptr;  // SQLite: the date as another writer stored it
    };
    // Many rows fall within one millisecond, to the nanosecond apart or not at all, at offsets
    // that put their texts in another order than their instants.
    std::vector<Row> rows = {
        {"AAA", "BUY", at(3, 1, 0, 30, 0, 7200)},            // 22:30 UTC the day before
        {"AAA", "BUY", at(3, 1, 0, 0, 0, 3600)},             // 23:00:00 UTC
        {"BBB", "SELL", at(3, 1, 0, 0, 1, 3600)},            // 23:00:00.000000001
        {"AAA", "BUY", at(2, 28, 23, 0, 1, 0)},              // the same instant
        {"BBB", "BUY", at(3, 1, 0, 0, 400'000, 3600)},       // 23:00:00.0004
        {"AAA", "SELL", at(2, 28, 18, 0, 500'000, -18000)},  // 23:00:00.0005
        {"AAA", "BUY", at(2, 28, 23, 0, 999'999'999, 0)},    // 23:00:00.999999999
        {"BBB", "BUY", at(3, 2, 0, 0, 0, 0)},                // three at one instant
        {"AAA", "BUY", at(3, 2, 0, 0, 0, 0)},
        {"BBB", "BUY", at(3, 2, 1, 0, 0, 3600)},
        {"AAA", "SPLIT", at(3, 2, 12, 0, 0, 0)},
    };
    // PostgreSQL parses a date into an instant when it is stored, so differing texts exist only in
    // SQLite. Each date here is the instant its text stands for: a bare 2025-03-01 is midnight
    // UTC.
    if (!onPostgres()) {
        rows.push_back({"AAA", "BUY", at(3, 1, 0, 15, 0, 0), "2025-03-01T00:15:00Z"});
        rows.push_back({"BBB", "BUY", at(3, 1, 0, 0, 0, 0), "2025-03-01"});
        rows.push_back({"AAA", "BUY", at(2, 28, 23, 30, 0, 0), "2025-02-28 23:30:00"});
        // A form julianday() does not read: placed by its full time all the same.
        rows.push_back(
            {"BBB", "BUY", at(3, 1, 0, 30, 250'000'000, 3600), "2025-03-01 00:30:00.25 +0100 CET"});
    }
    struct Expected {
        std::int64_t instant;
        std::uint64_t id;
        std::string stock;
    };
    std::vector<Expected> expected;
    for (const auto& r : rows) {
        model::Activity a = sampleActivity(portfolio);
        a.Stock = r.stock;
        a.Type = r.type;
        a.Date = r.date;
        // A split keeps its ratio in amount and price, so this one is 10:2; the sample's price of
        // 150.5 would make no sensible ratio.
        if (a.Type == "SPLIT") a.Price = 2;
        ASSERT_TRUE(d->insert(a));
        if (r.text) {
            // Written over the row after the insert, because insert stores the date in the
            // program's own form.
            ASSERT_TRUE(d->exec("UPDATE activities SET date = ? WHERE id = ?", {r.text, a.ID}));
        }
        expected.push_back({r.date.unixNanos, a.ID, r.stock});
    }
    // The expected order is worked out from the instants alone: newest first, and for the same
    // instant the higher id first. The second rule makes the order complete, without which rows at
    // one instant could change places between two pages.
    std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
        return a.instant != b.instant ? a.instant > b.instant : a.id > b.id;
    });
    for (const std::string stock : {"", "AAA"}) {
        std::vector<std::uint64_t> want;
        for (const auto& e : expected)
            if (stock.empty() || e.stock == stock) want.push_back(e.id);
        // The small sizes put page ends at different places among the rows that share an instant
        // or a millisecond, where a row could be repeated or lost. A size of 100 shows everything
        // on one page and checks the order by itself.
        for (std::uint64_t size : {1u, 2u, 3u, 4u, 5u, 100u})
            EXPECT_EQ(allPages(*d, portfolio, stock, size), want)
                << "stock '" << stock << "', " << size << " a page";
    }
    // What the split book counts is what it counts of all the rows read one by one.
    auto page = d->activityPage(portfolio, "", "", 1, 3);
    // Page 1 holds three rows, yet its split basis must equal the one built here from every row. A
    // basis taken from the shown rows alone would miss the older trades.
    auto all = d->activitiesOfPortfolio(portfolio);
    ASSERT_TRUE(page && all);
    model::SplitBasis basis;
    for (const auto& a : *all) model::addToSplitBasis(basis, a);
    EXPECT_EQ(page->splitBasis.firstTrade, basis.firstTrade);
    ASSERT_EQ(page->splitBasis.manual.size(), 1u);
    EXPECT_EQ(page->splitBasis.manual[0].id, basis.manual[0].id);
    EXPECT_EQ(page->splitBasis.manual[0].split, basis.manual[0].split);
}

// The history indexes as every version before them lacked them.
db::Schema schemaWithoutHistoryIndexes(db::ConversionColumns conversion) {
    // The history indexes are recognised by having further parts after their first column; the
    // other two on activities cover one column each. Any further index of several columns on that
    // table would be taken out here as well.
    db::Schema schema = db::programSchema(conversion);
    std::erase_if(schema.activities.indexes, [](const db::Index& i) { return !i.more.empty(); });
    return schema;
}

TEST(Migration, EarlierFilesGainTheHistoryIndexesAndEarlierProgramsStillUseThem) {
    const std::string path = freshPath();
    // A dump line starts with "index|", six characters, and the name runs from there to the next
    // bar. Since the dump is sorted by name, the result can be compared with a fixed list.
    auto indexes = [](Database& d) {
        std::vector<std::string> names;
        for (const auto& line : masterDump(d))
            if (line.starts_with("index|idx_activities_portfolio_live"))
                names.push_back(line.substr(6, line.find('|', 6) - 6));
        return names;
    };
    const std::vector<std::string> both = {"idx_activities_portfolio_live_moment",
                                           "idx_activities_portfolio_live_stock"};
    std::uint64_t portfolio = 0;
    std::vector<std::uint64_t> ids;
    {
        auto earlier = openMigrated(path, schemaWithoutHistoryIndexes(db::ConversionColumns::With));
        portfolio = somePortfolio(*earlier);
        // Stored out of order on purpose: by date, newest first, the rows are ids[0], ids[2],
        // ids[1], which neither ascending nor descending ids would give.
        for (int day : {3, 1, 2}) {
            auto a = sampleActivity(portfolio);
            a.Date = *platform::midnightUTC({2025, 7, day});
            ASSERT_TRUE(earlier->insert(a));
            ids.push_back(a.ID);
        }
        EXPECT_TRUE(indexes(*earlier).empty());
        // Without the indexes the page is the same, only read the long way.
        EXPECT_EQ(allPages(*earlier, portfolio, "", 2),
                  (std::vector<std::uint64_t>{ids[0], ids[2], ids[1]}));
    }
    // The first round adds the indexes and the second finds them in place. The lean program must
    // want the same two, since both programs show the history.
    for (auto conversion : {db::ConversionColumns::With, db::ConversionColumns::Without}) {
        SCOPED_TRACE(conversion == db::ConversionColumns::With ? "app" : "app-lean");
        auto d = openMigrated(path, db::programSchema(conversion));
        EXPECT_EQ(indexes(*d), both);
        EXPECT_EQ(allPages(*d, portfolio, "", 2),
                  (std::vector<std::uint64_t>{ids[0], ids[2], ids[1]}));
    }
    // A program of before keeps the indexes it does not know and writes through them.
    auto earlier = openMigrated(path, schemaWithoutHistoryIndexes(db::ConversionColumns::With));
    EXPECT_EQ(indexes(*earlier), both);
    auto a = sampleActivity(portfolio);
    a.Date = *platform::midnightUTC({2025, 8, 1});
    // The engine keeps the indexes up to date on each write, whether or not the writing program
    // knows them. The row of 1 August must therefore come first when the current program reads the
    // history through them.
    ASSERT_TRUE(earlier->insert(a));
    auto d = openMigrated(path);
    EXPECT_EQ(allPages(*d, portfolio, "", 3),
              (std::vector<std::uint64_t>{a.ID, ids[0], ids[2], ids[1]}));
}

}  // namespace

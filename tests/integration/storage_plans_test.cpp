// The plans of the statements the server runs, over a file in which other users own far more
// rows than the visitor: every statement must find its rows through the visitor's own keys, so
// that its cost does not grow with the rest of the file. Each statement the pages and forms
// issue is seen through SQLite's trace and asked for its plan with EXPLAIN QUERY PLAN.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "portfolio_world.h"
#include "postgres_database.h"

namespace {

std::mutex seenMutex;
std::set<std::string> seen;

int traceStatement(unsigned, void*, void* stmt, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    std::lock_guard lock(seenMutex);
    if (sql != nullptr) seen.insert(sql);
    return 0;
}

int traceEveryConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &traceStatement, nullptr);
    return SQLITE_OK;
}

// Every connection opened from here on reports its statements.
const bool tracing = [] {
    return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceEveryConnection)) == SQLITE_OK;
}();

std::vector<std::string> planOf(sqlite3* db, const std::string& sql) {
    std::vector<std::string> lines;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &stmt, nullptr) !=
        SQLITE_OK)
        return {std::string("cannot explain: ") + sqlite3_errmsg(db)};
    while (sqlite3_step(stmt) == SQLITE_ROW)
        lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    return lines;
}

class StoragePlans : public testsupport::PortfolioWorld {};

TEST_F(StoragePlans, EveryStatementFindsItsRowsThroughTheVisitorsOwnKeys) {
    if (testsupport::onPostgres()) GTEST_SKIP() << "these are SQLite's plans";
    ASSERT_TRUE(tracing);
    // Someone else's large history, some of it deleted.
    model::User bert;
    bert.Username = "bert";
    bert.Email = "bert@example.org";
    bert.Password = "x";
    ASSERT_TRUE(server->db().insert(bert));
    std::vector<model::Activity> theirs;
    for (int p = 0; p < 4; ++p) {
        model::Portfolio other;
        other.UserID = bert.ID;
        other.Name = "Fremd " + std::to_string(p);
        other.BaseCurrency = "EUR";
        ASSERT_TRUE(server->db().insert(other));
        for (int i = 0; i < 500; ++i) {
            model::Activity a;
            a.PortfolioID = other.ID;
            a.Stock = "AAA";
            a.Type = "BUY";
            a.Amount = 1;
            a.Price = 10;
            a.Currency = "EUR";
            a.Date = testsupport::day(2025, 1 + i % 12, 1 + i % 28);
            theirs.push_back(a);
        }
    }
    ASSERT_TRUE(server->db().insertAll(theirs));
    for (std::size_t i = 0; i < theirs.size(); i += 50) ASSERT_TRUE(server->db().remove(theirs[i]));

    quotes.answerUnscripted({200, testsupport::chartAnswer("EUR", {10, 11})});
    // Several portfolios of the visitor's own: the overview asks for all of them at once.
    const std::uint64_t depot = createPortfolio(*anna, "Depot", "EUR");
    ASSERT_NE(depot, 0u);
    for (const char* name : {"Zweites", "Drittes"}) {
        const std::uint64_t more = createPortfolio(*anna, name, "EUR");
        ASSERT_NE(more, 0u);
        addActivity(more, "AAA", "BUY", 1, 10, "EUR", testsupport::day(2025, 2, 3));
    }
    const std::string id = std::to_string(depot);
    auto first = addActivity(depot, "AAA", "BUY", 2, 10, "EUR", testsupport::day(2025, 2, 3));
    auto second = addActivity(depot, "AAA", "SELL", 1, 12, "EUR", testsupport::day(2025, 3, 3));
    {
        std::lock_guard lock(seenMutex);
        seen.clear();
    }

    for (const std::string& path : std::vector<std::string>{
             "/", "/portfolio", "/portfolio/" + id, "/portfolio/transactions?id=" + id,
             "/portfolio/transactions?id=" + id + "&stock=AAA&type=BUY&page=2",
             "/portfolio/performance?id=" + id, "/portfolio/export?id=" + id,
             "/api/portfolio-summary?id=" + id}) {
        auto r = anna->get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_LT(r->status, 500) << path;
    }
    auto edited =
        anna->post("/portfolio/transaction/edit", {{"activity_id", std::to_string(first.ID)},
                                                   {"portfolio_id", id},
                                                   {"type", "BUY"},
                                                   {"stock", "AAA"},
                                                   {"amount", "3"},
                                                   {"price", "11"},
                                                   {"date", "2025-02-03"}});
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->status, 303);
    auto removed = anna->post("/portfolio/transaction/delete",
                              {{"activity_id", std::to_string(second.ID)}, {"portfolio_id", id}});
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 303);

    std::set<std::string> statements;
    {
        std::lock_guard lock(seenMutex);
        statements = seen;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((server->dataDir() + "/portfolio.db").c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    int explained = 0;
    for (const std::string& sql : statements) {
        if (!sql.starts_with("SELECT") && !sql.starts_with("WITH") && !sql.starts_with("UPDATE") &&
            !sql.starts_with("DELETE"))
            continue;
        if (sql.find("`activities`") == std::string::npos &&
            sql.find("`portfolios`") == std::string::npos &&
            sql.find("`users`") == std::string::npos)
            continue;
        ++explained;
        for (const std::string& line : planOf(db, sql)) {
            // Soft deletion is no key by itself: nearly every row of every user is live. After
            // the visitor's own key it narrows that key's rows.
            EXPECT_EQ(line.find("(deleted_at"), std::string::npos) << line << "\n  of " << sql;
            // A scan reads every row of a table, the other users' included, whatever index it
            // walks. (A statement's own intermediate results are scanned as they come.)
            for (const char* table : {"activities", "portfolios", "users", "User"}) {
                const std::string scan = std::string("SCAN ") + table;
                EXPECT_FALSE(line == scan || line.starts_with(scan + " "))
                    << line << "\n  of " << sql;
            }
        }
    }
    sqlite3_close(db);
    EXPECT_GE(explained, 5) << "the pages ran the statements to look at";
}

}  // namespace

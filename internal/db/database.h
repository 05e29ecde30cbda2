#pragma once
// The storage layer: a pool of connections to a SQLite file or a PostgreSQL database, with the
// operations the handlers use.
// Every read carries the soft-deletion condition; every write runs in its own transaction.
// The file is in write-ahead-log mode, so readers never wait for a writer; the writers of the
// process take turns in arrival order, and a write of many rows waits until no other such write
// is queued, so that every other write waits at most for one of them.
// A condition is always put in parentheses before the soft-deletion condition is added, so that
// whatever it contains (OR, for one) cannot reach past it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "internal/db/backend.h"
#include "internal/db/executor.h"
#include "internal/db/schema.h"
#include "internal/db/value.h"
#include "internal/model/portfolio.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace db {

using platform::Result;

// A condition with "?" placeholders, e.g. {"username = ?", {name}}. Records where the handler
// issued it so that a failed statement's log line names that place.
struct Where {
    std::string sql;
    std::vector<Value> args;
    std::source_location loc;

    Where(std::string condition, std::vector<Value> arguments = {},
          std::source_location place = std::source_location::current())
        : sql(std::move(condition)), args(std::move(arguments)), loc(place) {}
};

// A user's rows of one day: how many may be stored from `since` on, deleted ones counted (so
// that deleting does not make room), and how many a refused write found stored.
struct DailyRows {
    std::uint64_t userId = 0;
    platform::Time since;  // the day's start
    std::uint64_t limit = 0;
};
struct DailyRowsOutcome {
    bool stored = false;
    std::uint64_t storedBefore = 0;  // the user's rows since the day's start before this write
};

struct CountedPortfolio {
    model::Portfolio portfolio;
    std::uint64_t activities = 0;
};

class Database {
  public:
    // Opens the pool (connections are created on demand); fails, with the layer's error line,
    // when the first connection cannot be opened or the engine is older than 3.35.0.
    static Result<std::unique_ptr<Database>> open(
        const std::string& path, Schema schema, const platform::Clock& clock,
        std::source_location loc = std::source_location::current());
    // A bounded pool of connections to a PostgreSQL database (libpq's URI or key=value form);
    // fails when the first connection cannot be opened.
    static Result<std::unique_ptr<Database>> openPostgres(
        const std::string& uri, std::size_t poolMax, Schema schema, const platform::Clock& clock,
        std::source_location loc = std::source_location::current());
    ~Database();

    Engine engine() const;

    // Brings the storage to the schema: on SQLite create, add columns, rebuild, add indexes; on
    // PostgreSQL create and add what is missing, once under a lock for all instances.
    Result<void> migrate(std::source_location loc = std::source_location::current());

    Result<model::User> firstUser(const Where& where);
    Result<model::Portfolio> firstPortfolio(const Where& where);
    Result<model::Activity> firstActivity(const Where& where);
    Result<std::vector<model::Portfolio>> allPortfolios(const Where& where);
    Result<std::vector<model::Activity>> allActivities(const Where& where);
    // The live user's live portfolios in ascending id order, each with its number of live
    // activities, in one statement; the failure "record not found" when there is no such user.
    Result<std::vector<CountedPortfolio>> userPortfoliosCounted(
        const std::string& username, std::source_location loc = std::source_location::current());
    // Page `page` (1 and up; beyond the last, the last) of `pageSize` of the portfolio's live
    // activities whose symbol and type are the ones given (an empty one: any), newest first: by
    // the instant of `date`, to the millisecond, then by descending id. Reads the rows of the page
    // only, however long the history.
    Result<model::ActivityPage> activityPage(
        std::uint64_t portfolioId, const std::string& stock, const std::string& type,
        std::uint64_t page, std::uint64_t pageSize,
        std::source_location loc = std::source_location::current());
    // The portfolio and its live activities in ascending id order.
    Result<model::Portfolio> firstPortfolioWithActivities(const Where& where);
    // The portfolio with its live owner joined as `User`; conditions may name `User`.`username`.
    Result<model::Portfolio> firstPortfolioWithOwner(const Where& where);

    // The named lookups of the handlers. Their conditions live here, beside the statements;
    // a failed statement is logged with the caller's place. A missing row is the failure "record
    // not found" of the kind NotFound.
    // The live user of that name.
    Result<model::User> userNamed(const std::string& username,
                                  std::source_location loc = std::source_location::current());
    // The live user of that e-mail address.
    Result<model::User> userWithEmail(const std::string& email,
                                      std::source_location loc = std::source_location::current());
    // The user's live portfolios in ascending id order.
    Result<std::vector<model::Portfolio>> portfoliosOfUser(
        std::uint64_t userId, std::source_location loc = std::source_location::current());
    // The live portfolio of that id.
    Result<model::Portfolio> portfolioById(
        std::uint64_t portfolioId, std::source_location loc = std::source_location::current());
    // The live portfolio of that id whose live owner has that name, the owner joined as `User`.
    Result<model::Portfolio> portfolioOwnedBy(
        std::uint64_t portfolioId, const std::string& username,
        std::source_location loc = std::source_location::current());
    // The live portfolio of that id with its live activities in ascending id order.
    Result<model::Portfolio> portfolioWithActivities(
        std::uint64_t portfolioId, std::source_location loc = std::source_location::current());
    // The user's live portfolio of that id, without its activities.
    Result<model::Portfolio> portfolioOfUser(
        std::uint64_t portfolioId, std::uint64_t userId,
        std::source_location loc = std::source_location::current());
    // The user's live portfolio of that id with its live activities in ascending id order.
    Result<model::Portfolio> portfolioOfUserWithActivities(
        std::uint64_t portfolioId, std::uint64_t userId,
        std::source_location loc = std::source_location::current());
    // The live activity of that id in one of the named user's portfolios; the portfolio and the
    // user are matched regardless of their deletion mark.
    Result<model::Activity> activityOwnedBy(
        std::uint64_t activityId, const std::string& username,
        std::source_location loc = std::source_location::current());
    // The live activities of the portfolio in ascending id order.
    Result<std::vector<model::Activity>> activitiesOfPortfolio(
        std::uint64_t portfolioId, std::source_location loc = std::source_location::current());
    // The live activities of any of the portfolios (at least one) in ascending id order.
    Result<std::vector<model::Activity>> activitiesOfPortfolios(
        const std::vector<std::uint64_t>& portfolioIds,
        std::source_location loc = std::source_location::current());

    Result<void> insert(model::User& u, std::source_location loc = std::source_location::current());
    Result<void> insert(model::Portfolio& p,
                        std::source_location loc = std::source_location::current());
    Result<void> insert(model::Activity& a,
                        std::source_location loc = std::source_location::current());
    // As insertAll, within the user's rows of the day: the count and the inserts are one
    // transaction, so two writes of one user at once cannot pass the limit together. Beyond it
    // nothing is stored and the records stay as given.
    Result<DailyRowsOutcome> insertAllWithin(
        std::vector<model::Activity>& activities, const DailyRows& daily,
        std::source_location loc = std::source_location::current());
    // Inserts all activities in one transaction: either every one is stored (and receives its id
    // and the defaults written) or, on the first failure, none is and the records stay as given.
    Result<void> insertAll(std::vector<model::Activity>& activities,
                           std::source_location loc = std::source_location::current());
    Result<void> save(model::Activity& a,
                      std::source_location loc = std::source_location::current());
    Result<void> remove(const model::Activity& a,
                        std::source_location loc = std::source_location::current());

    // Closes the idle connections beyond a few, however briefly unused: for a quiet server.
    void closeIdleConnections();

    // One's own data. A portfolio's name and description (and a user's password hash) are
    // written back by saving the loaded record.
    Result<void> save(model::Portfolio& p,
                      std::source_location loc = std::source_location::current());
    Result<void> save(model::User& u, std::source_location loc = std::source_location::current());
    // Soft-deletes the portfolio and its live activities together, in one transaction, so that
    // no route that reaches activities by their own id finds one of a deleted portfolio.
    Result<void> removePortfolio(const model::Portfolio& p,
                                 std::source_location loc = std::source_location::current());
    // Removes the user for good: every activity and remembered benchmark of every portfolio of
    // theirs, the portfolios, the remembered import mappings and the user row, soft-deleted ones
    // included, in one transaction. The name is free afterwards.
    Result<void> removeUserForGood(std::uint64_t userId,
                                   std::source_location loc = std::source_location::current());

    // For tools: `work` runs its statements on one connection inside one transaction, which
    // commits when it succeeds and rolls back when it fails.
    Result<void> transaction(const std::function<Result<void>(Executor&)>& work,
                             std::source_location loc = std::source_location::current());

    // The table descriptions this database was opened with.
    const Schema& schema() const;

    // The import mapping the user last confirmed for a header line; empty when none.
    Result<std::string> importMapping(std::uint64_t userId, const std::string& headerLine,
                                      std::source_location loc = std::source_location::current());
    // Remembers a confirmed mapping, replacing the one stored for that user and header line.
    Result<void> saveImportMapping(std::uint64_t userId, const std::string& headerLine,
                                   const std::string& mapping,
                                   std::source_location loc = std::source_location::current());

    // The benchmark the portfolio's owner last chose for its performance page; empty when none.
    Result<std::string> benchmarkOf(std::uint64_t portfolioId,
                                    std::source_location loc = std::source_location::current());
    // Remembers the chosen benchmark of a portfolio, replacing the one stored for it.
    Result<void> saveBenchmark(std::uint64_t portfolioId, const std::string& symbol,
                               std::source_location loc = std::source_location::current());

    // Raw access for tests and tools: statements with bound parameters.
    Result<std::vector<Row>> query(const std::string& sql, const std::vector<Value>& args = {},
                                   std::source_location loc = std::source_location::current());
    Result<void> exec(const std::string& sql, const std::vector<Value>& args = {},
                      std::source_location loc = std::source_location::current());

  private:
    Database();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace db

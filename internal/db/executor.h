#pragma once
// Runs statements on one connection on behalf of one call site, logging each failed statement
// with that call site, the time the statement took until it failed, the rows it had produced and
// the SQL with its arguments in place.
#include <chrono>
#include <source_location>
#include <string>
#include <vector>

#include "internal/db/backend.h"
#include "internal/db/value.h"
#include "internal/platform/time.h"

namespace db {

// What a query that produces no row amounts to.
enum class NoRow {
    Fine,      // an empty result
    NotFound,  // the failure "record not found", logged like a failed statement
};

inline constexpr const char* kRecordNotFound = "record not found";

class Executor {
  public:
    Executor(Connection& conn, const platform::Clock& clock, std::source_location loc)
        : conn_(conn), clock_(clock), loc_(loc) {}

    // A statement without result rows; returns the number of rows changed.
    Result<int> run(const std::string& sql, const std::vector<Value>& args = {});

    // Hands each result row to `readRow(statement)`, which may fail; returns the number of rows.
    // A failure of the engine, of `readRow` or an empty result under NoRow::NotFound ends the
    // statement and is logged with the time from its start.
    template <class ReadRow>
    Result<long> query(const std::string& sql, const std::vector<Value>& args, ReadRow&& readRow,
                       NoRow noRow = NoRow::Fine) {
        auto start = std::chrono::steady_clock::now();
        long rows = 0;
        std::optional<long> logged;  // the rows to log; unknown when the engine failed
        auto body = [&]() -> Result<void> {
            auto prepared = conn_.prepare(sql);
            if (!prepared) return std::unexpected(prepared.error());
            Statement& stmt = **prepared;
            if (auto b = stmt.bind(args); !b) return b;
            for (;;) {
                auto more = stmt.step();
                if (!more) return std::unexpected(more.error());
                if (!*more) break;
                ++rows;
                if (auto r = readRow(stmt); !r) {
                    logged = rows;
                    return r;
                }
            }
            if (rows == 0 && noRow == NoRow::NotFound) {
                logged = 0;
                return platform::fail(platform::ErrorKind::NotFound, kRecordNotFound);
            }
            return {};
        };
        if (auto r = body(); !r) {
            logFailure(r.error().message, msSince(start), logged, sql, args);
            return std::unexpected(r.error());
        }
        return rows;
    }

    // Every result row with its column names, for tools and tests.
    Result<std::vector<Row>> query(const std::string& sql, const std::vector<Value>& args = {});

    // BEGIN IMMEDIATE, the work, COMMIT; ROLLBACK when the work or the commit fails.
    template <class F>
    auto transaction(F&& work) -> decltype(work()) {
        if (auto b = run("BEGIN IMMEDIATE"); !b) return std::unexpected(b.error());
        auto result = work();
        if (!result) {
            (void)conn_.run("ROLLBACK");
            return result;
        }
        if (auto c = run("COMMIT"); !c) {
            (void)conn_.run("ROLLBACK");
            return std::unexpected(c.error());
        }
        return result;
    }

    const platform::Clock& clock() const { return clock_; }
    const std::source_location& location() const { return loc_; }

  private:
    static double msSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }
    void logFailure(const std::string& error, double elapsedMs, std::optional<long> rows,
                    const std::string& sql, const std::vector<Value>& args) const;

    Connection& conn_;
    const platform::Clock& clock_;
    std::source_location loc_;
};

}  // namespace db

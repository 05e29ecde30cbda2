#pragma once
// Runs statements on one connection on behalf of one call site, logging each failed statement
// with that call site, the elapsed time and the SQL with its arguments in place.
#include <source_location>
#include <string>
#include <vector>

#include "internal/db/sqlite.h"
#include "internal/db/value.h"
#include "internal/platform/time.h"

namespace db {

class Executor {
  public:
    Executor(Connection& conn, const platform::Clock& clock, std::source_location loc)
        : conn_(conn), clock_(clock), loc_(loc) {}

    // A statement without result rows; returns the number of rows changed.
    Result<int> run(const std::string& sql, const std::vector<Value>& args = {});
    Result<std::vector<Row>> query(const std::string& sql, const std::vector<Value>& args = {});
    // Logs a failure that is ours rather than the engine's (e.g. "record not found").
    void logFailure(const std::string& error, double elapsedMs, std::optional<long> rows,
                    const std::string& sql, const std::vector<Value>& args) const;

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
    Connection& conn_;
    const platform::Clock& clock_;
    std::source_location loc_;
};

}  // namespace db

#include "internal/db/executor.h"

#include <chrono>

#include "internal/db/diagnostics.h"

namespace db {

namespace {

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

}  // namespace

void Executor::logFailure(const std::string& error, double elapsedMs, std::optional<long> rows,
                          const std::string& sql, const std::vector<Value>& args) const {
    logFailedStatement(clock_, loc_, error, elapsedMs, rows, sql, args);
}

Result<int> Executor::run(const std::string& sql, const std::vector<Value>& args) {
    auto start = Steady::now();
    auto changed = conn_.run(sql, args);
    if (!changed) logFailure(changed.error().message, msSince(start), std::nullopt, sql, args);
    return changed;
}

Result<std::vector<Row>> Executor::query(const std::string& sql, const std::vector<Value>& args) {
    auto start = Steady::now();
    std::vector<Row> rows;
    auto body = [&]() -> Result<void> {
        auto stmt = conn_.prepare(sql);
        if (!stmt) return std::unexpected(stmt.error());
        if (auto b = stmt->bind(args); !b) return b;
        for (;;) {
            auto more = stmt->step();
            if (!more) return std::unexpected(more.error());
            if (!*more) return {};
            Row row;
            int n = stmt->columnCount();
            row.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) row.emplace_back(stmt->columnName(i), stmt->column(i));
            rows.push_back(std::move(row));
        }
    };
    if (auto r = body(); !r) {
        logFailure(r.error().message, msSince(start), std::nullopt, sql, args);
        return std::unexpected(r.error());
    }
    return rows;
}

}  // namespace db

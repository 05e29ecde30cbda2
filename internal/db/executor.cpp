/*
 * Runs statements on the executor's connection; a failed run is logged with its elapsed time and
 * still returned, so the caller must handle it too.
 */
#include "internal/db/executor.h"

#include "internal/db/diagnostics.h"

namespace db {

void Executor::logFailure(const std::string& error, double elapsedMs, std::optional<long> rows,
                          const std::string& sql, const std::vector<Value>& args) const {
    logFailedStatement(clock_, loc_, error, elapsedMs, rows, sql, args);
}

Result<int> Executor::run(const std::string& sql, const std::vector<Value>& args) {
    // A steady clock keeps the measured time right when the system time is changed during the
    // statement.
    auto start = std::chrono::steady_clock::now();
    auto changed = conn_.run(sql, args);
    if (!changed) logFailure(changed.error().message, msSince(start), std::nullopt, sql, args);
    return changed;
}

Result<std::vector<Row>> Executor::query(const std::string& sql, const std::vector<Value>& args) {
    std::vector<Row> rows;
    auto n = query(sql, args, [&](const Statement& s) -> Result<void> {
        Row row;
        int columns = s.columnCount();
        row.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) row.emplace_back(s.columnName(i), s.column(i));
        rows.push_back(std::move(row));
        return {};
    });
    // Rows gathered before a failure are dropped, so the caller gets either the complete result or
    // an error.
    if (!n) return std::unexpected(n.error());
    return rows;
}

}  // namespace db

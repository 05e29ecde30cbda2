#include "internal/db/sqlite.h"

#include <fmt/format.h>

#include <mutex>

namespace db {

std::unexpected<platform::Error> engineFailure(sqlite3* handle, int rc) {
    int extended = handle != nullptr ? sqlite3_extended_errcode(handle) : rc;
    auto kind = platform::ErrorKind::Internal;
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        kind = platform::ErrorKind::Busy;
    else if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY)
        kind = platform::ErrorKind::Conflict;
    return platform::fail(kind, engineError(handle, rc));
}

std::string engineError(sqlite3* handle, int rc) {
    int extended = handle != nullptr ? sqlite3_extended_errcode(handle) : rc;
    if ((extended & 0xff) != (rc & 0xff)) extended = rc;
    std::string general = sqlite3_errstr(rc);
    std::string detail = handle != nullptr ? sqlite3_errmsg(handle) : general;
    std::string busy = (rc & 0xff) == SQLITE_BUSY ? " (SQLITE_BUSY)" : "";
    if (general == detail) return fmt::format("{} ({}){}", general, extended, busy);
    return fmt::format("{}: {} ({}){}", general, detail, extended, busy);
}

Result<void> SqliteStatement::bind(const std::vector<Value>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        int idx = static_cast<int>(i + 1);
        int rc = std::visit(
            [&](const auto& v) -> int {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::monostate>)
                    return sqlite3_bind_null(stmt_, idx);
                else if constexpr (std::is_same_v<V, std::int64_t>)
                    return sqlite3_bind_int64(stmt_, idx, v);
                else if constexpr (std::is_same_v<V, double>)
                    return sqlite3_bind_double(stmt_, idx, v);
                else if constexpr (std::is_same_v<V, platform::Time>) {
                    std::string text = platform::formatStorage(v);
                    return sqlite3_bind_text(stmt_, idx, text.data(), static_cast<int>(text.size()),
                                             SQLITE_TRANSIENT);
                } else
                    return sqlite3_bind_text(stmt_, idx, v.data(), static_cast<int>(v.size()),
                                             SQLITE_TRANSIENT);
            },
            args[i].storage());
        if (rc != SQLITE_OK) return engineFailure(handle_, rc);
    }
    return {};
}

Result<bool> SqliteStatement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return engineFailure(handle_, rc);
}

Value SqliteStatement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(stmt_, i));
        case SQLITE_NULL:
            return Value();
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            int n = sqlite3_column_bytes(stmt_, i);
            return Value(std::string(p != nullptr ? p : "", static_cast<std::size_t>(n)));
        }
    }
}

namespace {

// Set before the engine's first use, the only time it takes them:
// - The engine's memory statistics, which nothing here reads, guard every allocation of every
//   connection with one process-wide mutex: under load, request threads queued on it.
// - A statement's journal (the pages it changed, to undo it alone) moves from memory to a file
//   once it outgrows 64 KiB, and stays a file until the transaction ends. An insert that splits
//   pages of the table and of its four activity indexes at once outgrows that, and every insert
//   of a long import after it then wrote its pages to the file: a 10,000-row import made some
//   200,000 writes. One statement of a request changes a few pages; 1 MiB keeps them in memory.
void configureEngineOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        (void)sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 1 << 20);
    });
}

}  // namespace

Result<std::unique_ptr<Connection>> SqliteConnection::open(const std::string& path) {
    configureEngineOnce();
    sqlite3* h = nullptr;
    int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        auto err = engineFailure(h, rc);
        sqlite3_close_v2(h);
        return err;
    }
    std::unique_ptr<SqliteConnection> conn(new SqliteConnection(h));
    if (auto r = conn->run("pragma BUSY_TIMEOUT(5000)"); !r) return std::unexpected(r.error());
    return std::unique_ptr<Connection>(std::move(conn));
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
    sqlite3_close_v2(handle_);
}

Result<std::unique_ptr<Statement>> SqliteConnection::prepare(const std::string& sql) {
    if (auto it = cache_.find(sql); it != cache_.end())
        return std::make_unique<SqliteStatement>(handle_, it->second.stmt, &it->second.columnMap);
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return engineFailure(handle_, rc);
    // Only the requests' own statements are kept: start-up's schema statements run once.
    constexpr std::size_t kMaxCached = 64;
    bool cacheable = cache_.size() < kMaxCached && isRequestStatement(sql);
    if (!cacheable) return std::make_unique<SqliteStatement>(handle_, stmt);
    auto& cached = cache_.emplace(sql, Cached{stmt, {}}).first->second;
    return std::make_unique<SqliteStatement>(handle_, stmt, &cached.columnMap);
}

Result<int> SqliteConnection::run(const std::string& sql, const std::vector<Value>& args) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = (*stmt)->bind(args); !b) return std::unexpected(b.error());
    for (;;) {
        auto more = (*stmt)->step();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
    }
    return sqlite3_changes(handle_);
}

}  // namespace db

#pragma once
// A thin RAII layer over the SQLite C API: connections, prepared statements with bound
// parameters, and the engine's error text.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/db/backend.h"
#include "internal/db/value.h"
#include "internal/platform/result.h"

namespace db {

using platform::Result;

// "general: detail (extended code)" plus " (SQLITE_BUSY)" for the busy code; one text when
// the general and the detailed texts are equal.
std::string engineError(sqlite3* handle, int rc);
// That text as a failure with its kind: busy or locked, a unique key held, or other.
std::unexpected<platform::Error> engineFailure(sqlite3* handle, int rc);

// A prepared statement. One taken from the connection's cache is reset for reuse, not
// finalized, when it goes out of scope.
class SqliteStatement final : public Statement {
  public:
    SqliteStatement(sqlite3* handle, sqlite3_stmt* stmt, std::vector<int>* columnMap = nullptr)
        : handle_(handle), stmt_(stmt), cachedMap_(columnMap) {}
    SqliteStatement(const SqliteStatement&) = delete;
    ~SqliteStatement() override {
        if (cachedMap_ == nullptr) {
            sqlite3_finalize(stmt_);
        } else if (stmt_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }

    Result<void> bind(const std::vector<Value>& args) override;
    // SQLITE_ROW: true, SQLITE_DONE: false, else an error.
    Result<bool> step() override;
    int columnCount() const override { return sqlite3_column_count(stmt_); }
    const char* columnName(int i) const override { return sqlite3_column_name(stmt_, i); }
    Value column(int i) const override;

    bool isNull(int i) const override { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    std::int64_t integer(int i) const override { return sqlite3_column_int64(stmt_, i); }
    double real(int i) const override { return sqlite3_column_double(stmt_, i); }
    // Valid until the next step or conversion of this cell.
    std::string_view text(int i) const override {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))
                 : std::string_view();
    }
    // Times are stored in their text form (platform::formatStorage).
    Result<platform::Time> time(int i) const override { return platform::parseStorage(text(i)); }

    std::vector<int>& columnMap() override { return cachedMap_ != nullptr ? *cachedMap_ : ownMap_; }

  private:
    sqlite3* handle_;
    sqlite3_stmt* stmt_;
    std::vector<int>* cachedMap_;  // null for a statement of its own, finalized when done
    std::vector<int> ownMap_;
};

class SqliteConnection final : public Connection {
  public:
    // Opens read-write, creating the file, with URI names and serialised threading, then sets
    // the busy time-out of 5000 ms. Foreign-key enforcement stays at the engine default (off).
    static Result<std::unique_ptr<Connection>> open(const std::string& path);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;

    Result<std::unique_ptr<Statement>> prepare(const std::string& sql) override;
    Result<int> run(const std::string& sql, const std::vector<Value>& args = {}) override;
    // A file does not go away under an open handle.
    bool broken() const override { return false; }
    sqlite3* handle() const { return handle_; }

  private:
    explicit SqliteConnection(sqlite3* h) : handle_(h) {}
    sqlite3* handle_;
    struct Cached {
        sqlite3_stmt* stmt;
        std::vector<int> columnMap;
    };
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace db

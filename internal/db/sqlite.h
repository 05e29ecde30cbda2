#pragma once
// A thin RAII layer over the SQLite C API: connections, prepared statements with bound
// parameters, and the engine's error text.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/db/value.h"
#include "internal/platform/result.h"

namespace db {

using platform::Result;

// "general: detail (extended code)" plus " (SQLITE_BUSY)" for the busy code; one text when
// the general and the detailed texts are equal.
std::string engineError(sqlite3* handle, int rc);

// A prepared statement. One taken from the connection's cache is reset for reuse, not
// finalized, when it goes out of scope.
class Statement {
  public:
    Statement(sqlite3* handle, sqlite3_stmt* stmt, bool cached = false)
        : handle_(handle), stmt_(stmt), cached_(cached) {}
    Statement(Statement&& o) noexcept : handle_(o.handle_), stmt_(o.stmt_), cached_(o.cached_) {
        o.stmt_ = nullptr;
    }
    Statement(const Statement&) = delete;
    ~Statement() {
        if (!cached_) {
            sqlite3_finalize(stmt_);
        } else if (stmt_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }

    Result<void> bind(const std::vector<Value>& args);
    // SQLITE_ROW: true, SQLITE_DONE: false, else an error.
    Result<bool> step();
    int columnCount() const { return sqlite3_column_count(stmt_); }
    std::string columnName(int i) const { return sqlite3_column_name(stmt_, i); }
    Value column(int i) const;

  private:
    sqlite3* handle_;
    sqlite3_stmt* stmt_;
    bool cached_;
};

class Connection {
  public:
    // Opens read-write, creating the file, with URI names and serialised threading, then sets
    // the busy time-out of 5000 ms. Foreign-key enforcement stays at the engine default (off).
    static Result<std::unique_ptr<Connection>> open(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;

    // Prepares once per connection and reuses the statement afterwards; the SQL texts of the
    // system are few and fixed, so the cache stays small.
    Result<Statement> prepare(const std::string& sql);
    // Runs a statement without result rows (or ignoring them); returns the rows changed.
    Result<int> run(const std::string& sql, const std::vector<Value>& args = {});
    sqlite3* handle() const { return handle_; }

  private:
    explicit Connection(sqlite3* h) : handle_(h) {}
    sqlite3* handle_;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace db

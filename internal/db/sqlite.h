#pragma once
// A thin RAII layer over the SQLite C API: connections, prepared statements with bound
// parameters, and the engine's error text.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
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
    Statement(sqlite3* handle, sqlite3_stmt* stmt, std::vector<int>* columnMap = nullptr)
        : handle_(handle), stmt_(stmt), cachedMap_(columnMap) {}
    Statement(Statement&& o) noexcept
        : handle_(o.handle_),
          stmt_(o.stmt_),
          cachedMap_(o.cachedMap_),
          ownMap_(std::move(o.ownMap_)) {
        o.stmt_ = nullptr;
    }
    Statement(const Statement&) = delete;
    ~Statement() {
        if (cachedMap_ == nullptr) {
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
    const char* columnName(int i) const { return sqlite3_column_name(stmt_, i); }
    Value column(int i) const;

    // The current row's cells, converted by the engine's rules (NULL reads 0 or empty).
    bool isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    std::int64_t integer(int i) const { return sqlite3_column_int64(stmt_, i); }
    double real(int i) const { return sqlite3_column_double(stmt_, i); }
    // Valid until the next step or conversion of this cell.
    std::string_view text(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))
                 : std::string_view();
    }

    // Kept with the statement for the layer above, which records here once which record field
    // each result column fills; a cached statement keeps it for as long as the connection lives.
    std::vector<int>& columnMap() { return cachedMap_ != nullptr ? *cachedMap_ : ownMap_; }

  private:
    sqlite3* handle_;
    sqlite3_stmt* stmt_;
    std::vector<int>* cachedMap_;  // null for a statement of its own, finalized when done
    std::vector<int> ownMap_;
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
    struct Cached {
        sqlite3_stmt* stmt;
        std::vector<int> columnMap;
    };
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace db

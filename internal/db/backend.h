#pragma once
// What the storage layer needs of an engine: a connection that prepares statements, and a
// statement that binds parameters and walks its result rows (its cursor). SQLite (sqlite.h) and
// PostgreSQL (postgres.h) each implement it; everything above speaks only to this.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/value.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace db {

using platform::Result;

enum class Engine { SQLite, PostgreSQL };

class Statement {
  public:
    virtual ~Statement() = default;

    virtual Result<void> bind(const std::vector<Value>& args) = 0;
    // Moves to the next result row: true while there is one, false after the last.
    virtual Result<bool> step() = 0;

    virtual int columnCount() const = 0;
    virtual const char* columnName(int i) const = 0;
    // The current row's cell as a value of the engine's own type for it.
    virtual Value column(int i) const = 0;

    // The current row's cells, converted by the engine's rules (NULL reads 0 or empty).
    virtual bool isNull(int i) const = 0;
    virtual std::int64_t integer(int i) const = 0;
    virtual double real(int i) const = 0;
    // Valid until the next step.
    virtual std::string_view text(int i) const = 0;
    // A stored time stamp, read by the engine's own time codec.
    virtual Result<platform::Time> time(int i) const = 0;

    // Kept with the statement for the layer above, which records here once which record field
    // each result column fills; a cached statement keeps it for as long as the connection lives.
    virtual std::vector<int>& columnMap() = 0;
};

// Whether a statement is one of the requests' own, which a connection keeps prepared; the schema
// statements of the start run once.
inline bool isRequestStatement(std::string_view sql) {
    return sql.starts_with("SELECT") || sql.starts_with("WITH") || sql.starts_with("INSERT") ||
           sql.starts_with("UPDATE");
}

class Connection {
  public:
    virtual ~Connection() = default;

    // Prepares once per connection and reuses the statement afterwards; the SQL texts of the
    // system are few and fixed, so the cache stays small. The text is written in the storage
    // layer's own form (see dialect.h); the engine renders it for itself.
    virtual Result<std::unique_ptr<Statement>> prepare(const std::string& sql) = 0;
    // Runs a statement without result rows (or ignoring them); returns the rows changed.
    virtual Result<int> run(const std::string& sql, const std::vector<Value>& args = {}) = 0;
    // The connection can no longer be used (the server went away); the pool drops it.
    virtual bool broken() const = 0;
};

}  // namespace db

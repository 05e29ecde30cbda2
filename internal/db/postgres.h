#pragma once
// The PostgreSQL back end over libpq: connections with the session fixed to UTC and the
// statement time-out that mirrors SQLite's busy wait, statements prepared once per connection,
// results read in text form, and the engine's errors with their kind.
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/db/backend.h"

namespace db {

// The time codec: a timestamptz keeps microseconds, so a time is written with six fraction
// digits (the nanoseconds below them dropped) and its own offset, and read from the engine's ISO
// output ("2025-07-05 01:44:53.12345+00") as that instant at offset zero.
std::string formatPostgresTime(const platform::Time& t);
Result<platform::Time> parsePostgresTime(std::string_view text);

// Host, port and database of a connection URI, without user or password: what a log line may
// show of it.
std::string describeConnection(const std::string& uri);

class PostgresConnection;

class PostgresStatement final : public Statement {
  public:
    struct Prepared {
        std::string name;      // of the server-side prepared statement
        std::string rendered;  // the statement in PostgreSQL's form
        bool ready = false;    // prepared on the current server session
        std::vector<int> columnMap;
    };

    PostgresStatement(PostgresConnection& conn, Prepared* cached, std::string rendered)
        : conn_(conn), cached_(cached), rendered_(std::move(rendered)) {}

    Result<void> bind(const std::vector<Value>& args) override;
    Result<bool> step() override;
    int columnCount() const override;
    const char* columnName(int i) const override;
    Value column(int i) const override;
    bool isNull(int i) const override;
    std::int64_t integer(int i) const override;
    double real(int i) const override;
    std::string_view text(int i) const override;
    Result<platform::Time> time(int i) const override;
    std::vector<int>& columnMap() override {
        return cached_ != nullptr ? cached_->columnMap : ownMap_;
    }

    // The rows the statement changed, once it has run.
    int changes() const;

  private:
    struct ClearResult {
        void operator()(PGresult* r) const { PQclear(r); }
    };

    PostgresConnection& conn_;
    Prepared* cached_;  // null for a statement run once, unnamed
    std::string rendered_;
    std::vector<std::string> params_;
    std::vector<bool> nulls_;
    std::unique_ptr<PGresult, ClearResult> result_;
    int row_ = -1;
    std::vector<int> ownMap_;
};

class PostgresConnection final : public Connection {
  public:
    // Connects with libpq's URI or key=value form (several hosts and target_session_attrs
    // allowed), then fixes the session: time zone UTC, ISO dates, statement time-out 5000 ms.
    static Result<std::unique_ptr<Connection>> open(const std::string& uri);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;

    Result<std::unique_ptr<Statement>> prepare(const std::string& sql) override;
    Result<int> run(const std::string& sql, const std::vector<Value>& args = {}) override;
    bool broken() const override { return PQstatus(conn_) != CONNECTION_OK; }

    // Runs a statement with text parameters. A connection found lost outside a transaction is
    // opened again and the statement sent once more, since nothing of it can have been done;
    // inside a transaction the loss is the caller's failure.
    Result<PGresult*> execute(PostgresStatement::Prepared* cached, const std::string& rendered,
                              const std::vector<const char*>& params);

  private:
    explicit PostgresConnection(PGconn* c) : conn_(c) {}
    Result<void> setUpSession();
    Result<PGresult*> executeOnce(PostgresStatement::Prepared* cached, const std::string& rendered,
                                  const std::vector<const char*>& params);

    PGconn* conn_;
    std::unordered_map<std::string, std::unique_ptr<PostgresStatement::Prepared>> cache_;
};

}  // namespace db

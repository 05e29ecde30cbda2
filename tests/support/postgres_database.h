#pragma once
// The tests' second back end. When QUILLMERE_TEST_POSTGRES names the state directory of the test
// PostgreSQL server (tests/postgresql/cluster.sh), every storage the tests open is a fresh
// database on it, copied from the template; otherwise a SQLite file, as in production by default.
#include <memory>
#include <optional>
#include <string>

#include "internal/db/database.h"

namespace testsupport {

// The server's address, when this run is on PostgreSQL.
std::optional<std::string> postgresServer();
inline bool onPostgres() {
    return postgresServer().has_value();
}

// The connection URI of a new, empty database on the test server.
std::string freshPostgresDatabase();

// A new storage of the run's engine, opened but not migrated: a file in a new directory, or a
// fresh database.
std::unique_ptr<db::Database> openFreshStorage(
    db::Schema schema = db::programSchema(db::ConversionColumns::With));

}  // namespace testsupport

/*
 * Picks a test run's storage engine from one environment variable and opens a separate storage on
 * each call. On PostgreSQL, openFreshStorage goes through freshPostgresDatabase, which copies the
 * template under a new name and registers the copy with leftovers before returning its URI.
 * Failures surface as runtime_error, not as an empty result.
 */
#include "postgres_database.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "leftovers.h"
#include "test_server.h"

namespace testsupport {

std::optional<std::string> postgresServer() {
    const char* state = std::getenv("QUILLMERE_TEST_POSTGRES");
    // An empty variable counts as unset, which leaves the run on SQLite files.
    if (state == nullptr || *state == '\0') return std::nullopt;
    std::ifstream in(std::string(state) + "/url");
    std::string url;
    // Once the variable is set, an unreadable or empty url file throws instead of falling back, so
    // a run meant for PostgreSQL cannot quietly test SQLite.
    if (!std::getline(in, url) || url.empty())
        throw std::runtime_error(std::string("no PostgreSQL test server: ") + state +
                                 "/url is missing (tests/postgresql/cluster.sh start)");
    return url;
}

std::string freshPostgresDatabase() {
    static std::atomic<int> counter{0};
    // Callers ask onPostgres() first: with the variable unset there is no value to dereference
    // here.
    std::string server = *postgresServer();
    // The process id keeps test programs running side by side apart, the counter the calls within
    // one: process 4711 creates t4711_1, then t4711_2.
    std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    PGconn* conn = PQconnectdb((server + "/postgres").c_str());
    std::string error;
    // Two copies of the template at the same moment make one of them wait; a copy that finds the
    // template busy fails and is tried again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // A failed connection is not retried; its message is carried out of the loop so that
        // PQfinish runs before the throw.
        if (PQstatus(conn) != CONNECTION_OK) {
            error = PQerrorMessage(conn);
            break;
        }
        PGresult* r =
            PQexec(conn, ("CREATE DATABASE \"" + name + "\" TEMPLATE quillmere_template").c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        // Copied before PQclear frees the message, and emptied on success so that an earlier
        // failed attempt does not cause a throw below.
        error = ok ? "" : PQresultErrorMessage(r);
        PQclear(r);
        if (ok) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    PQfinish(conn);
    if (!error.empty()) throw std::runtime_error("CREATE DATABASE " + name + ": " + error);
    leftovers::database(server, name);
    return server + "/" + name;
}

std::unique_ptr<db::Database> openFreshStorage(db::Schema schema) {
    auto opened = onPostgres()
                      ? db::Database::openPostgres(freshPostgresDatabase(), 16, std::move(schema),
                                                   platform::systemClock())
                      : db::Database::open(makeTempDir() + "/portfolio.db", std::move(schema),
                                           platform::systemClock());
    if (!opened) throw std::runtime_error("storage did not open: " + opened.error().message);
    return std::move(*opened);
}

}  // namespace testsupport

#include "leftovers.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace testsupport::leftovers {
namespace {

class Registry {
  public:
    // Constructed on first use, so it outlives the test objects (static ones included) whose
    // construction registered something, and takes their things away after they are gone.
    static Registry& instance() {
        static Registry registry;
        return registry;
    }

    void add(std::string path) {
        std::lock_guard lock(mutex_);
        directories_.push_back(std::move(path));
    }
    void add(std::string server, std::string name) {
        std::lock_guard lock(mutex_);
        databases_.emplace_back(std::move(server), std::move(name));
    }

    ~Registry() {
        // A child forked from the test program without exec ends here too; what it inherited
        // belongs to its parent.
        if (::getpid() != owner_) return;
        for (const auto& [server, name] : databases_) drop(server, name);
        for (const auto& path : directories_) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }

  private:
    Registry() = default;

    static void drop(const std::string& server, const std::string& name) {
        PGconn* conn = PQconnectdb((server + "/postgres").c_str());
        if (PQstatus(conn) == CONNECTION_OK) {
            PGresult* r =
                PQexec(conn, ("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)").c_str());
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                std::fprintf(stderr, "leftover database %s: %s", name.c_str(),
                             PQresultErrorMessage(r));
            PQclear(r);
        }
        PQfinish(conn);
    }

    std::mutex mutex_;
    std::vector<std::string> directories_;
    std::vector<std::pair<std::string, std::string>> databases_;
    pid_t owner_ = ::getpid();
};

}  // namespace

void directory(std::string path) {
    Registry::instance().add(std::move(path));
}

void database(std::string server, std::string name) {
    Registry::instance().add(std::move(server), std::move(name));
}

}  // namespace testsupport::leftovers

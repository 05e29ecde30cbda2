#pragma once
// Connections opened on demand with no upper limit; idle ones are kept for reuse, since opening
// one costs far more than the statements most requests run. After a burst the idle ones beyond a
// few are closed again once they have gone unused for a while: each holds its page cache and
// file descriptors, and a burst of a thousand views left over a hundred of them open for good.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/db/sqlite.h"
#include "internal/platform/time.h"

namespace db {

class Pool {
  public:
    // Idle connections kept however long they go unused, and how long the others may.
    static constexpr std::size_t kKeepWarm = 4;
    static constexpr std::chrono::seconds kIdleLife{5};

    Pool(std::string path, const platform::Clock& clock, std::size_t keepIdle = 128)
        : path_(std::move(path)), clock_(clock), keepIdle_(keepIdle) {}

    class Lease {
      public:
        Lease(Pool& pool, std::unique_ptr<Connection> conn)
            : pool_(&pool), conn_(std::move(conn)) {}
        Lease(Lease&&) = default;
        ~Lease() {
            if (conn_) pool_->release(std::move(conn_));
        }
        Connection& operator*() const { return *conn_; }
        Connection* operator->() const { return conn_.get(); }

      private:
        Pool* pool_;
        std::unique_ptr<Connection> conn_;
    };

    Result<Lease> acquire();

    // Closes the idle connections beyond kKeepWarm that have not been used since `cutoff`.
    // Every release does so for those unused for kIdleLife; a quiet server, for all of them.
    void closeUnusedSince(platform::Time cutoff);

  private:
    struct Idle {
        std::unique_ptr<Connection> conn;
        platform::Time since;
    };
    void release(std::unique_ptr<Connection> conn);
    // Under the lock: takes out the idle connections to close, for the caller to close after
    // unlocking (declared before its lock, so destroyed after it).
    std::vector<Idle> takeUnused(platform::Time cutoff);

    std::string path_;
    const platform::Clock& clock_;
    std::size_t keepIdle_;
    std::mutex mutex_;
    // Taken and given back at the end, so that the front holds those unused the longest.
    std::vector<Idle> idle_;
};

}  // namespace db

#pragma once
// Connections opened on demand and kept idle for reuse, since opening one costs far more than the
// statements most requests run. A SQLite file takes as many connections as there are requests;
// a database server's connections are bounded (each one is a server process), so a request
// beyond the bound waits for one to be given back. A connection that broke is dropped on return,
// and the next request opens a new one. After a burst the idle ones beyond a few are closed again
// once they have gone unused for a while: each holds its page cache and descriptors (or, on a
// database server, a server process), and a burst of a thousand views left over a hundred of
// them open for good.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "internal/db/backend.h"
#include "internal/platform/time.h"

namespace db {

class Pool {
  public:
    using Open = std::function<Result<std::unique_ptr<Connection>>()>;

    // Idle connections kept however long they go unused, and how long the others may.
    static constexpr std::size_t kKeepWarm = 4;
    static constexpr std::chrono::seconds kIdleLife{5};

    // `limit`: at most that many connections at once (none: no bound); `wait`: how long a
    // request waits for one beyond the bound before it fails as busy.
    Pool(Open open, const platform::Clock& clock, std::size_t keepIdle = 128,
         std::optional<std::size_t> limit = std::nullopt,
         std::chrono::milliseconds wait = std::chrono::milliseconds(5000))
        : open_(std::move(open)), clock_(clock), keepIdle_(keepIdle), limit_(limit), wait_(wait) {}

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
    // unlocking, and frees their places under a limit.
    std::vector<Idle> takeUnused(platform::Time cutoff);

    Open open_;
    const platform::Clock& clock_;
    std::size_t keepIdle_;
    std::optional<std::size_t> limit_;
    std::chrono::milliseconds wait_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::size_t counted_ = 0;  // connections handed out or idle, counted only under a limit
    // Taken and given back at the end, so that the front holds those unused the longest.
    std::vector<Idle> idle_;
};

}  // namespace db

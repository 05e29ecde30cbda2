#pragma once
// Connections opened on demand and kept idle for reuse, since opening one costs far more than the
// statements most requests run. A SQLite file takes as many connections as there are requests;
// a database server's connections are bounded (each one is a server process), so a request
// beyond the bound waits for one to be given back. A connection that broke is dropped on return,
// and the next request opens a new one.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "internal/db/backend.h"

namespace db {

class Pool {
  public:
    using Open = std::function<Result<std::unique_ptr<Connection>>()>;

    // `limit`: at most that many connections at once (none: no bound); `wait`: how long a
    // request waits for one beyond the bound before it fails as busy.
    explicit Pool(Open open, std::size_t keepIdle = 128,
                  std::optional<std::size_t> limit = std::nullopt,
                  std::chrono::milliseconds wait = std::chrono::milliseconds(5000))
        : open_(std::move(open)), keepIdle_(keepIdle), limit_(limit), wait_(wait) {}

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

  private:
    void release(std::unique_ptr<Connection> conn);

    Open open_;
    std::size_t keepIdle_;
    std::optional<std::size_t> limit_;
    std::chrono::milliseconds wait_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::size_t counted_ = 0;  // connections handed out or idle, counted only under a limit
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace db

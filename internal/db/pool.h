#pragma once
// Connections opened on demand with no upper limit; idle ones are kept for reuse, since opening
// one costs far more than the statements most requests run.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/db/sqlite.h"

namespace db {

class Pool {
  public:
    explicit Pool(std::string path, std::size_t keepIdle = 128)
        : path_(std::move(path)), keepIdle_(keepIdle) {}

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

    std::string path_;
    std::size_t keepIdle_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace db

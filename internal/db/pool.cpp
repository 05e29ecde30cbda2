#include "internal/db/pool.h"

#include <fmt/format.h>

namespace db {

Result<Pool::Lease> Pool::acquire() {
    {
        std::unique_lock lock(mutex_);
        if (limit_) {
            bool free = returned_.wait_for(lock, wait_,
                                           [&] { return !idle_.empty() || counted_ < *limit_; });
            if (!free)
                return platform::fail(
                    platform::ErrorKind::Busy,
                    fmt::format("all {} database connections stayed busy for {} ms", *limit_,
                                wait_.count()));
        }
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(conn));
        }
        if (limit_) ++counted_;
    }
    auto conn = open_();
    if (!conn) {
        if (limit_) {
            std::lock_guard lock(mutex_);
            --counted_;
            returned_.notify_one();
        }
        return std::unexpected(conn.error());
    }
    return Lease(*this, std::move(*conn));
}

void Pool::release(std::unique_ptr<Connection> conn) {
    std::unique_ptr<Connection> dropped;  // closed outside the lock
    {
        std::lock_guard lock(mutex_);
        if (!conn->broken() && (limit_ || idle_.size() < keepIdle_)) {
            idle_.push_back(std::move(conn));
        } else {
            dropped = std::move(conn);
            if (limit_) --counted_;
        }
    }
    returned_.notify_one();
}

}  // namespace db

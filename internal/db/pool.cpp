/*
 * Hands out connections as leases and takes them back when a lease is destroyed. The mutex guards
 * the idle list and, under a limit, the count of places taken. Opening and closing happen outside
 * that lock, so a slow server does not hold up requests that could reuse an idle connection.
 */
#include "internal/db/pool.h"

#include <fmt/format.h>

namespace db {

namespace {

platform::Time minus(platform::Time t, std::chrono::nanoseconds d) {
    t.unixNanos -= d.count();
    return t;
}

}  // namespace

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
            auto conn = std::move(idle_.back().conn);
            idle_.pop_back();
            return Lease(*this, std::move(conn));
        }
        // The place is taken before the lock is released, so requests opening at the same time
        // cannot pass the limit together; a failed open gives it back below.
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
    const platform::Time now = clock_.now();
    // Closed outside the lock (declared before it, so destroyed after it).
    std::unique_ptr<Connection> dropped;
    std::vector<Idle> unused;
    {
        std::lock_guard lock(mutex_);
        // Under a limit keepIdle_ is not consulted, since counted_ already bounds the idle
        // connections.
        if (!conn->broken() && (limit_ || idle_.size() < keepIdle_)) {
            idle_.push_back({std::move(conn), now});
        } else {
            dropped = std::move(conn);
            if (limit_) --counted_;
        }
        unused = takeUnused(minus(now, kIdleLife));
    }
    returned_.notify_one();
}

void Pool::closeUnusedSince(platform::Time cutoff) {
    std::vector<Idle> unused;
    {
        std::lock_guard lock(mutex_);
        unused = takeUnused(cutoff);
    }
    if (!unused.empty()) returned_.notify_all();
}

// The scan stops at the first connection used after the cutoff. With six idle and three old
// enough, n stops at 2, because four must stay.
std::vector<Pool::Idle> Pool::takeUnused(platform::Time cutoff) {
    std::size_t n = 0;
    while (idle_.size() - n > kKeepWarm && idle_[n].since.unixNanos <= cutoff.unixNanos) ++n;
    std::vector<Idle> out(std::make_move_iterator(idle_.begin()),
                          std::make_move_iterator(idle_.begin() + static_cast<long>(n)));
    idle_.erase(idle_.begin(), idle_.begin() + static_cast<long>(n));
    if (limit_) counted_ -= n;
    return out;
}

}  // namespace db

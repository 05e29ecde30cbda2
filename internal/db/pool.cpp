#include "internal/db/pool.h"

#include <algorithm>

namespace db {

namespace {

platform::Time minus(platform::Time t, std::chrono::nanoseconds d) {
    t.unixNanos -= d.count();
    return t;
}

}  // namespace

Result<Pool::Lease> Pool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back().conn);
            idle_.pop_back();
            return Lease(*this, std::move(conn));
        }
    }
    auto conn = Connection::open(path_);
    if (!conn) return std::unexpected(conn.error());
    return Lease(*this, std::move(*conn));
}

void Pool::release(std::unique_ptr<Connection> conn) {
    const platform::Time now = clock_.now();
    std::vector<Idle> unused;  // closed on return, outside the lock, like a `conn` not kept
    std::lock_guard lock(mutex_);
    if (idle_.size() < keepIdle_) idle_.push_back({std::move(conn), now});
    unused = takeUnused(minus(now, kIdleLife));
}

void Pool::closeUnusedSince(platform::Time cutoff) {
    std::vector<Idle> unused;
    std::lock_guard lock(mutex_);
    unused = takeUnused(cutoff);
}

std::vector<Pool::Idle> Pool::takeUnused(platform::Time cutoff) {
    std::size_t n = 0;
    while (idle_.size() - n > kKeepWarm && idle_[n].since.unixNanos <= cutoff.unixNanos) ++n;
    std::vector<Idle> out(std::make_move_iterator(idle_.begin()),
                          std::make_move_iterator(idle_.begin() + static_cast<long>(n)));
    idle_.erase(idle_.begin(), idle_.begin() + static_cast<long>(n));
    return out;
}

}  // namespace db

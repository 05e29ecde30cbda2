#include "internal/db/pool.h"

namespace db {

Result<Pool::Lease> Pool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(conn));
        }
    }
    auto conn = Connection::open(path_);
    if (!conn) return std::unexpected(conn.error());
    return Lease(*this, std::move(*conn));
}

void Pool::release(std::unique_ptr<Connection> conn) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < keepIdle_) idle_.push_back(std::move(conn));
}

}  // namespace db

#pragma once
// A map whose entries live for a fixed time, shared by the requests of the process: lookups take
// the lock shared, stores exclusive, and no lock is held while the value is being fetched. The
// clock is passed in on each call, so that a test steps time and the process reads its
// configured clock.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "internal/platform/time.h"

namespace platform {

template <class Key, class Value>
class TimedCache {
  public:
    // At most `capacity` entries: a full cache drops its oldest entry for a new one, so that
    // what visitors enter cannot grow it without bound.
    TimedCache(std::chrono::nanoseconds lifetime, std::size_t capacity)
        : lifetime_(lifetime), capacity_(capacity) {}

    // The value stored under `key` less than the lifetime before `now`.
    std::optional<Value> find(const Key& key, const Time& now) const {
        std::shared_lock lock(mutex_);
        auto it = entries_.find(key);
        if (it == entries_.end() || expired(it->second, now)) return std::nullopt;
        return it->second.value;
    }

    void store(const Key& key, Value value, const Time& now) {
        std::unique_lock lock(mutex_);
        // Entries past their life are dropped on the way, so the map holds only what is in use.
        std::erase_if(entries_, [&](const auto& e) { return expired(e.second, now); });
        if (!entries_.contains(key) && entries_.size() >= capacity_ && !entries_.empty()) {
            auto oldest = std::min_element(
                entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                    return a.second.stored.unixNanos < b.second.stored.unixNanos;
                });
            entries_.erase(oldest);
        }
        entries_.insert_or_assign(key, Entry{std::move(value), now});
    }

    void clear() {
        std::unique_lock lock(mutex_);
        entries_.clear();
    }

  private:
    struct Entry {
        Value value;
        Time stored;
    };
    bool expired(const Entry& e, const Time& now) const {
        return elapsed(e.stored, now) >= lifetime_;
    }
    std::chrono::nanoseconds lifetime_;
    std::size_t capacity_;
    mutable std::shared_mutex mutex_;
    std::map<Key, Entry> entries_;
};

}  // namespace platform

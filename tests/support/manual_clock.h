#pragma once
// A clock that stands still until a test moves it; safe to read from server threads.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "internal/platform/time.h"

namespace testsupport {

class ManualClock final : public platform::Clock {
  public:
    explicit ManualClock(platform::Time start) { set(start); }

    platform::Time now() const override { return platform::Time{nanos_.load(), offset_.load()}; }
    void set(platform::Time t) {
        nanos_.store(t.unixNanos);
        offset_.store(t.offsetSeconds);
    }
    void advance(std::chrono::nanoseconds d) { nanos_.fetch_add(d.count()); }

  private:
    std::atomic<std::int64_t> nanos_{0};
    std::atomic<std::int32_t> offset_{0};
};

// The instant of a civil date and time in a fixed offset (seconds east of UTC).
inline platform::Time civilTime(int y, int m, int d, int hh, int mm, int ss,
                                std::int32_t offsetSeconds) {
    std::int64_t secs =
        platform::daysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss - offsetSeconds;
    return platform::Time{secs * 1000000000LL, offsetSeconds};
}

}  // namespace testsupport

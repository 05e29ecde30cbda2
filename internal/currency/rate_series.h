#pragma once
// Daily exchange rates of one currency pair over a range of days, from one time-series request
// to the fallback rate service ("{base}/2025-01-02..2025-12-31?from=USD&to=EUR"). Only the full
// program's performance page asks for them; they are kept in memory for a day per pair and
// range, apart from the rate cache of single dates.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace util {

struct RateSeries {
    // Days since 1970-01-01 with their rate (units of the target for one of the source),
    // ascending. The service lists business days only.
    std::vector<std::pair<std::int64_t, double>> rates;

    // The rate of `day`, or of the last earlier day that has one; nothing before the first.
    std::optional<double> on(std::int64_t day) const;
};

inline constexpr std::chrono::hours rateSeriesLife{24};

// The series from `fromDay` to `toDay` (inclusive), from the cache while its entry is younger
// than a day by `clock`, else fetched (given up at `deadline`, after 15 s at the latest) and, if
// it could be read, kept. The error names the failed step.
platform::Result<RateSeries> GetRateSeries(const std::string& fallbackBaseUrl,
                                           const std::string& fromCurrency,
                                           const std::string& toCurrency, std::int64_t fromDay,
                                           std::int64_t toDay,
                                           std::chrono::steady_clock::time_point deadline,
                                           const platform::Clock& clock);

// Tests only: forgets every kept series.
void clearRateSeriesForTests();

}  // namespace util

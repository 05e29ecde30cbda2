#pragma once
// Daily exchange rates of one currency pair over a range of days, from one time-series request
// to the fallback rate service ("{base}/2025-01-02..2025-12-31?from=USD&to=EUR"). Only the full
// program's performance page asks for them; they are kept in memory for a day per pair and
// range, apart from the rate cache of single dates.
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/platform/http_client.h"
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

// A pair over a range of days (inclusive), as one series request asks for it.
struct RateSeriesKey {
    std::string from;
    std::string to;
    std::int64_t fromDay = 0;
    std::int64_t toDay = 0;

    auto operator<=>(const RateSeriesKey&) const = default;
};

// The series as kept while its entry is younger than a day by `clock`; nothing when it has to
// be fetched.
std::optional<RateSeries> keptRateSeries(const RateSeriesKey& key, const platform::Clock& clock);
// The fetch from the fallback rate service as a job of a platform::httpclient::Batch, so that a
// view's series share its lanes and deadline with the rest of what it gathers (one request,
// 15 s at most). `done` receives the series, already kept, or the error naming the failed step,
// on the thread that runs the batch.
platform::httpclient::Job rateSeriesFetchJob(
    std::string fallbackBaseUrl, RateSeriesKey key, const platform::Clock& clock,
    std::function<void(platform::Result<RateSeries>)> done);

// Tests only: forgets every kept series.
void clearRateSeriesForTests();

}  // namespace util

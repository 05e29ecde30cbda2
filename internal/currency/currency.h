#pragma once
// Exchange rates and currency conversion with a process-wide in-memory rate cache.
//
// This is app's module: it converts at the rate of any date, with a cache keyed by pair and date
// and a fallback chain for past dates. app-lean converts at the latest rate only, with a
// one-hour cache keyed by pair (util::lean in internal/edition/lean/currency.h).
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include "internal/platform/http_client.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace util {

// The services' base addresses and the clock that decides "now" and "today" for the cache come
// from config::current().

// Units of `toCurrency` for one unit of `fromCurrency` at the latest rate; 1 for equal codes.
platform::Result<double> GetExchangeRate(const std::string& fromCurrency,
                                         const std::string& toCurrency);
// `amount` in `toCurrency` at the latest rate; unchanged for equal codes.
platform::Result<double> ConvertCurrency(double amount, const std::string& fromCurrency,
                                         const std::string& toCurrency);
// Empties the cache.
void ClearCache();

// One cache entry.
struct CachedRate {
    double Rate = 0;           // units of the target currency for one unit of the source
    platform::Time Timestamp;  // when it was stored (the clock's zone)
    std::string Date;          // the calendar date the rate is for, "2025-07-04"
};

// Key "USD_EUR_2025-07-04" to entry; guarded by cacheMutex, which is held only around map
// operations and never while a request is outstanding.
extern std::map<std::string, CachedRate> exchangeRateCache;
extern std::shared_mutex cacheMutex;

// The life of an entry for any date other than today, and for today's date.
inline constexpr std::chrono::hours cacheValidDuration{24};
inline constexpr std::chrono::hours currentRateCache{1};

// The rate of `date`: from the cache while the entry is younger than its life, else fetched
// (historical service; for a refused past date the fallback service, then the latest rate) and
// stored under the requested date.
platform::Result<double> GetHistoricalExchangeRate(const std::string& fromCurrency,
                                                   const std::string& toCurrency,
                                                   const platform::Time& date);
platform::Result<double> ConvertCurrencyHistorical(double amount, const std::string& fromCurrency,
                                                   const std::string& toCurrency,
                                                   const platform::Time& date);

struct RateWithFallback {
    double rate = 0;
    // True when the rate of the requested date was obtained, false when today's rate stood in.
    bool historical = false;
};
// The rate of `date`, or else today's; the error names both failures.
platform::Result<RateWithFallback> GetExchangeRateWithFallback(const std::string& fromCurrency,
                                                               const std::string& toCurrency,
                                                               const platform::Time& date);
// The rule of GetExchangeRateWithFallback over lookups made elsewhere: `historical` is the
// outcome for the date; `current` is asked for today's rate only when that failed.
platform::Result<RateWithFallback> withCurrentRateFallback(
    const platform::Result<double>& historical,
    const std::function<platform::Result<double>()>& current);

// GetHistoricalExchangeRate in two parts, so that a page view can make many lookups side by
// side. Dates are given as their date text ("2025-07-04"), which is all the lookup uses of them.
// The rate from a live cache entry (1 for equal codes), or nothing when it has to be fetched.
std::optional<double> cachedRate(const std::string& fromCurrency, const std::string& toCurrency,
                                 const std::string& dateText);
// The fetch from the rate services, with the fallbacks for a refused past date, as a job of a
// platform::httpclient::Batch. `done` receives the rate, already stored in the cache, or the
// error, on the thread that runs the batch.
platform::httpclient::Job rateFetchJob(std::string fromCurrency, std::string toCurrency,
                                       std::string dateText,
                                       std::function<void(platform::Result<double>)> done);
// Today's date text by the module's clock.
std::string todayText();

// True when the calendar date of `date` (in its own zone) is today in the local zone.
bool isToday(const platform::Time& date);

// Removes entries older than their life (1 hour for today's date, else 24 hours) and returns
// how many went.
std::size_t CleanExpiredCache();
// A copy of every entry, owned by the caller.
std::map<std::string, CachedRate> GetDetailedCacheInfo();
// The present moment by the module's clock, for measuring the age of entries.
platform::Time cacheClockNow();

}  // namespace util

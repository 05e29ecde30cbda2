#pragma once
// The lean program's rate cache (edition/lean/currency.cpp): latest rates only, one life of one
// hour, keyed "USD_EUR". The conversions themselves are declared in currency.h.
#include <chrono>
#include <map>
#include <shared_mutex>
#include <string>

#include "internal/currency/currency.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace util::lean {

// The conversions of app-lean, each at the latest rate (they take the place of those in
// internal/currency/currency.h).
// Units of `toCurrency` for one unit of `fromCurrency`; 1 for equal codes.
platform::Result<double> GetExchangeRate(const std::string& fromCurrency,
                                         const std::string& toCurrency);
// `amount` in `toCurrency`; unchanged for equal codes.
platform::Result<double> ConvertCurrency(double amount, const std::string& fromCurrency,
                                         const std::string& toCurrency);
// Empties the cache.
void ClearCache();

// One cache entry of the lean program; it has no date, as every rate is the latest.
struct CachedRate {
    double Rate = 0;
    platform::Time Timestamp;
};

extern std::map<std::string, CachedRate> exchangeRateCache;
extern std::shared_mutex cacheMutex;

// The life of every entry.
inline constexpr std::chrono::hours cacheValidDuration{1};

// Internal: one request for the latest rates of `fromCurrency`, 10 s for the whole exchange.
platform::Result<double> fetchExchangeRateFromAPI(const std::string& fromCurrency,
                                                  const std::string& toCurrency);
// Key to the moment each entry was stored; a copy owned by the caller.
std::map<std::string, platform::Time> GetCacheInfo();

}  // namespace util::lean

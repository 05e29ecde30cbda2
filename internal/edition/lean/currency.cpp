// The lean program's currency module: every conversion uses the latest rate, cached for one
// hour per currency pair, with no fallback service.
#include <fmt/format.h>

#include <optional>

#include "internal/config/config.h"
#include "internal/currency/currency.h"
#include "internal/currency/rate_fetch.h"
#include "internal/edition/lean/currency.h"
#include "internal/platform/http.h"
#include "internal/platform/http_client.h"

namespace util::lean {

// Guarded by cacheMutex: shared for reading, exclusive for changing. An expired entry stays until
// a new rate replaces it or the cache is cleared.
std::map<std::string, CachedRate> exchangeRateCache;
std::shared_mutex cacheMutex;

namespace {

namespace hc = platform::httpclient;

constexpr std::chrono::seconds kRateTimeout{10};

// Time comes from the configured clock, so a replaced clock also governs expiry.
platform::Time now() {
    return config::current().clock->now();
}

}  // namespace

// Always asks the service, past the cache. The request names only the source currency; the
// target's rate is picked out of the answer.
platform::Result<double> fetchExchangeRateFromAPI(const std::string& fromCurrency,
                                                  const std::string& toCurrency) {
    std::string url =
        config::current().rateBaseUrl + "/v4/latest/" + http::encodePathSegment(fromCurrency);
    auto answer =
        hc::get(url, hc::GetOptions{.userAgent = ratefetch::kUserAgent, .timeout = kRateTimeout});
    if (!answer) return ratefetch::requestFailed(answer.error(), ratefetch::kRateService);
    if (answer->status != 200)
        return ratefetch::statusFailed(answer->status, ratefetch::kRateService);
    return ratefetch::rateIn<ratefetch::RateServiceAnswer>(*answer, toCurrency,
                                                           ratefetch::kRateService);
}

platform::Result<double> GetExchangeRate(const std::string& fromCurrency,
                                         const std::string& toCurrency) {
    if (fromCurrency == toCurrency) return 1.0;
    std::string key = fromCurrency + "_" + toCurrency;
    std::optional<lean::CachedRate> cached;
    {
        // The entry is copied out so that no lock is held during the request. Two callers missing
        // the same pair may therefore both fetch, and the later store stays.
        std::shared_lock lock(lean::cacheMutex);
        if (auto it = lean::exchangeRateCache.find(key); it != lean::exchangeRateCache.end())
            cached = it->second;
    }
    // Strictly less: an entry 59 minutes old is used, one of exactly 60 is fetched anew.
    if (cached && platform::elapsed(cached->Timestamp, now()) < lean::cacheValidDuration)
        return cached->Rate;

    auto rate = fetchExchangeRateFromAPI(fromCurrency, toCurrency);
    // A failure stores nothing, and an expired rate is not used in its place.
    if (!rate) return std::unexpected(rate.error());
    // Stamped after the answer arrived, so the request's duration does not shorten the entry's
    // life.
    lean::CachedRate entry{*rate, now()};
    {
        std::unique_lock lock(lean::cacheMutex);
        lean::exchangeRateCache.insert_or_assign(key, entry);
    }
    return *rate;
}

platform::Result<double> ConvertCurrency(double amount, const std::string& fromCurrency,
                                         const std::string& toCurrency) {
    // Equal codes need neither a request nor a known currency. Otherwise 200 at a rate of 0.9
    // gives 180.
    if (fromCurrency == toCurrency) return amount;
    auto rate = GetExchangeRate(fromCurrency, toCurrency);
    if (!rate) return std::unexpected(rate.error());
    return amount * *rate;
}

void ClearCache() {
    std::unique_lock lock(lean::cacheMutex);
    lean::exchangeRateCache = std::map<std::string, lean::CachedRate>();
}

std::map<std::string, platform::Time> GetCacheInfo() {
    std::shared_lock lock(lean::cacheMutex);
    std::map<std::string, platform::Time> info;
    for (const auto& [key, entry] : lean::exchangeRateCache) info.emplace(key, entry.Timestamp);
    return info;
}

}  // namespace util::lean

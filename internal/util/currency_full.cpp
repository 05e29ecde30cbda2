// The full program's currency module: rates of any date, cached per pair and date, with the
// fallback chain for past dates that the historical service refuses.
#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "internal/platform/http.h"
#include "internal/platform/http_client.h"
#include "internal/platform/json_read.h"
#include "internal/util/currency.h"
#include "internal/util/rate_fetch.h"

namespace util {

// Keyed by pair and date, as in "USD_EUR_2025-07-04". The pair has a direction, so EUR to USD is
// an entry of its own. Access goes through cacheMutex.
std::map<std::string, CachedRate> exchangeRateCache;
std::shared_mutex cacheMutex;

namespace {

namespace hc = platform::httpclient;

constexpr const char* kUserAgent = "Quillmere/1.0";
// Each request has its own limit. A past date that passes through all three steps of the chain
// makes three requests, whose limits add up to 15 + 15 + 10 = 40 seconds.
constexpr std::chrono::seconds kHistoricalTimeout{15};
constexpr std::chrono::seconds kFallbackServiceTimeout{15};
constexpr std::chrono::seconds kCurrentFallbackTimeout{10};

struct Settings {
    std::mutex mutex;
    std::string rateBaseUrl;
    std::string fallbackRateBaseUrl;
    // Read on every lookup, so it is kept apart from the addresses, which only a miss needs.
    std::atomic<const platform::Clock*> clock{nullptr};
};

Settings& settings() {
    // Created once, even when several threads arrive together, and not freed, so a lookup still
    // running at process exit finds it intact.
    static Settings* s = [] {
        auto* fresh = new Settings();
        CurrencyConfig defaults;
        fresh->rateBaseUrl = defaults.rateBaseUrl;
        fresh->fallbackRateBaseUrl = defaults.fallbackRateBaseUrl;
        return fresh;
    }();
    return *s;
}

// The addresses built here add their own slash after the base, so one left at its end would be
// doubled.
std::string stripSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Cache ages and the question of what day is today both use this clock, so a configured clock
// moves them together.
platform::Time now() {
    const platform::Clock* c = settings().clock.load();
    return c != nullptr ? c->now() : platform::systemClock().now();
}

// Returns a copy made under the lock, so a request keeps its address while configureCurrency sets
// another.
std::string rateBase() {
    std::lock_guard lock(settings().mutex);
    return settings().rateBaseUrl;
}

std::string fallbackBase() {
    std::lock_guard lock(settings().mutex);
    return settings().fallbackRateBaseUrl;
}

std::int64_t elapsedNanos(const platform::Time& since, const platform::Time& at) {
    // Negative when the clock has been set back, in which case the age checks count the entry as
    // fresh.
    return at.unixNanos - since.unixNanos;
}

// The fallback service's answer: {"amount": 1.0, "base": "USD", "date": "2025-07-04",
// "rates": {"EUR": 0.92}}; only "rates" is used. The rate service's answers are read with
// their own record, which has no "amount".
struct FallbackRateAnswer {
    double amount = 0;
    std::string base;
    std::string date;
    std::map<std::string, double> rates;
};

template <class Source>
platform::Result<void> read(const Source& v, FallbackRateAnswer& out, const json::Path& at) {
    return json::readObject(v, at, json::member("amount", out.amount),
                            json::member("base", out.base), json::member("date", out.date),
                            json::member("rates", out.rates));
}

std::string latestUrl(const std::string& fromCurrency) {
    return rateBase() + "/v4/latest/" + http::encodePathSegment(fromCurrency);
}

hc::GetOptions options(std::chrono::seconds timeout) {
    return hc::GetOptions{.userAgent = kUserAgent, .timeout = timeout};
}

// The last step for a past date: today's rate stands in for it. If this fails too, the caller gets
// this step's error.
platform::Result<double> getCurrentRateAsFallback(const std::string& fromCurrency,
                                                  const std::string& toCurrency) {
    auto answer = hc::get(latestUrl(fromCurrency), options(kCurrentFallbackTimeout));
    if (!answer) return ratefetch::requestFailed(answer.error(), ratefetch::kFallbackService);
    if (answer->status != 200)
        return ratefetch::statusFailed(answer->status, ratefetch::kFallbackService);
    return ratefetch::rateIn<ratefetch::RateServiceAnswer>(*answer, toCurrency,
                                                           ratefetch::kFallbackService);
}

platform::Result<double> fetchHistoricalRateFallback(const std::string& fromCurrency,
                                                     const std::string& toCurrency,
                                                     const platform::Time& date) {
    // For USD to EUR on 4 July 2025 the part after the base is "/2025-07-04?from=USD&to=EUR".
    std::string url = fallbackBase() + "/" + platform::dateText(date) +
                      "?from=" + http::encodeQueryValue(fromCurrency) +
                      "&to=" + http::encodeQueryValue(toCurrency);
    auto answer = hc::get(url, options(kFallbackServiceTimeout));
    // Has to come before the wider test below, which would send this failure on to today's rate as
    // well.
    if (!answer && answer.error().kind == hc::FailureKind::Create)
        return ratefetch::requestFailed(answer.error(), ratefetch::kFallbackService);
    // Any other failure of this service hands over to today's rate.
    if (!answer || answer->status != 200 || answer->readError)
        return getCurrentRateAsFallback(fromCurrency, toCurrency);
    // An answer that cannot be parsed, or that lacks the target currency, is treated like a
    // refused one.
    auto parsed = json::decode<FallbackRateAnswer>(answer->body);
    if (!parsed) return getCurrentRateAsFallback(fromCurrency, toCurrency);
    auto it = parsed->rates.find(toCurrency);
    if (it == parsed->rates.end()) return getCurrentRateAsFallback(fromCurrency, toCurrency);
    return it->second;
}

platform::Result<double> fetchHistoricalExchangeRateFromAPI(const std::string& fromCurrency,
                                                            const std::string& toCurrency,
                                                            const platform::Time& date) {
    std::string dateText = platform::dateText(date);
    // Decides both the address and what a status other than 200 means: an error for today, the
    // fallback service for another day.
    bool today = dateText == platform::dateText(now());
    std::string url = today ? latestUrl(fromCurrency)
                            : rateBase() + "/v4/historical/" +
                                  http::encodePathSegment(fromCurrency) + "/" + dateText;
    auto answer = hc::get(url, options(kHistoricalTimeout));
    // A request without an answer ends the lookup here, and so does a 200 answer without a usable
    // rate further down. Neither goes on to the fallback service.
    if (!answer) return ratefetch::requestFailed(answer.error(), ratefetch::kRateService);
    if (answer->status != 200) {
        if (today) return ratefetch::statusFailed(answer->status, ratefetch::kRateService);
        return fetchHistoricalRateFallback(fromCurrency, toCurrency, date);
    }
    return ratefetch::rateIn<ratefetch::RateServiceAnswer>(*answer, toCurrency,
                                                           ratefetch::kRateService);
}

// Reads "2025-07-04" strictly: four, two and two digits and a real calendar day.
bool readsAsDate(const std::string& text, platform::CivilDate& out) {
    // Checked first, so that the fixed positions read below lie inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    // Relies on the digit check above. For "2025-07-04", num(5, 2) goes from 0 to 0 to 7.
    auto num = [&](std::size_t pos, std::size_t len) {
        int v = 0;
        for (std::size_t i = pos; i < pos + len; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    // Written before the day itself is checked, so out counts only when the result is true.
    // "2025-02-30" gets this far and is left to validDate.
    out = platform::CivilDate{num(0, 4), num(5, 2), num(8, 2)};
    return platform::validDate(out);
}

}  // namespace

// The two addresses change under one lock and the clock after it, while a lookup reads each
// separately. A lookup running at the same time may therefore see a mix of old and new settings.
void configureCurrency(CurrencyConfig config) {
    Settings& s = settings();
    {
        std::lock_guard lock(s.mutex);
        s.rateBaseUrl = stripSlashes(std::move(config.rateBaseUrl));
        s.fallbackRateBaseUrl = stripSlashes(std::move(config.fallbackRateBaseUrl));
    }
    // Only the pointer is kept, so the clock must stay alive for as long as it is configured.
    s.clock.store(config.clock);
}

// The cache is emptied too, since its timestamps came from the earlier clock and would give
// meaningless ages under another.
void resetCurrencyForTests() {
    configureCurrency(CurrencyConfig{});
    ClearCache();
}

bool isToday(const platform::Time& date) {
    return platform::civil(date).date == platform::civil(now()).date;
}

platform::Result<double> GetHistoricalExchangeRate(const std::string& fromCurrency,
                                                   const std::string& toCurrency,
                                                   const platform::Time& date) {
    // Equal codes are answered before the key is built, so no such pair enters the cache or
    // reaches a service.
    if (fromCurrency == toCurrency) return 1.0;
    std::string dateText = platform::dateText(date);
    std::string key = fromCurrency + "_" + toCurrency + "_" + dateText;

    std::optional<CachedRate> cached;
    {
        // The entry is copied out under a shared lock, so readers do not block each other and its
        // age is judged without the lock.
        std::shared_lock lock(cacheMutex);
        if (auto it = exchangeRateCache.find(key); it != exchangeRateCache.end())
            cached = it->second;
    }
    if (cached) {
        // The limit depends on the day of reading, not of storing: an entry fetched for today
        // comes under cacheValidDuration once that day has passed.
        auto life = isToday(date) ? std::chrono::nanoseconds(currentRateCache)
                                  : std::chrono::nanoseconds(cacheValidDuration);
        // An entry exactly as old as its limit is fetched again here, while CleanExpiredCache
        // removes only entries older than that.
        if (elapsedNanos(cached->Timestamp, now()) < life.count()) return cached->Rate;
    }

    // No lock is held during the request, so a slow service does not block other lookups. Two
    // threads that miss the same key may both fetch, and the later result replaces the earlier
    // one.
    auto rate = fetchHistoricalExchangeRateFromAPI(fromCurrency, toCurrency, date);
    // Failures are not cached. An expired entry stays in the map but is not returned in place of
    // the error, and the next call asks again.
    if (!rate) return std::unexpected(rate.error());

    // The time is read after the answer has arrived, so a slow request does not shorten the
    // entry's life.
    CachedRate entry{*rate, now(), dateText};
    {
        std::unique_lock lock(cacheMutex);
        exchangeRateCache.insert_or_assign(key, std::move(entry));
    }
    return *rate;
}

platform::Result<double> GetExchangeRate(const std::string& fromCurrency,
                                         const std::string& toCurrency) {
    // Goes through the same cache key as a lookup dated today, so the two share one entry.
    return GetHistoricalExchangeRate(fromCurrency, toCurrency, now());
}

platform::Result<double> ConvertCurrencyHistorical(double amount, const std::string& fromCurrency,
                                                   const std::string& toCurrency,
                                                   const platform::Time& date) {
    if (fromCurrency == toCurrency) return amount;
    auto rate = GetHistoricalExchangeRate(fromCurrency, toCurrency, date);
    if (!rate) return std::unexpected(rate.error());
    // 100 at a rate of 0.92 gives 92; no rounding is done here.
    return amount * *rate;
}

platform::Result<double> ConvertCurrency(double amount, const std::string& fromCurrency,
                                         const std::string& toCurrency) {
    return ConvertCurrencyHistorical(amount, fromCurrency, toCurrency, now());
}

platform::Result<RateWithFallback> GetExchangeRateWithFallback(const std::string& fromCurrency,
                                                               const std::string& toCurrency,
                                                               const platform::Time& date) {
    auto historical = GetHistoricalExchangeRate(fromCurrency, toCurrency, date);
    if (historical) return RateWithFallback{*historical, true};
    // Since failures are not cached, this sends a new request even when date is today. The flag in
    // the result is true for the lookup by date and false for this one.
    auto current = GetExchangeRate(fromCurrency, toCurrency);
    if (current) return RateWithFallback{*current, false};
    return platform::fail(fmt::format("both historical ({}) and current ({}) rate fetching failed",
                                      historical.error().message, current.error().message));
}

void ClearCache() {
    std::unique_lock lock(cacheMutex);
    exchangeRateCache = std::map<std::string, CachedRate>();
}

std::size_t CleanExpiredCache() {
    // Held exclusively for the whole pass because entries are erased, so lookups wait until it
    // ends.
    std::unique_lock lock(cacheMutex);
    // Read once, so that every entry is judged at the same moment.
    platform::Time at = now();
    platform::CivilDate today = platform::civil(at).date;
    std::size_t removed = 0;
    for (auto it = exchangeRateCache.begin(); it != exchangeRateCache.end();) {
        platform::CivilDate d;
        // A Date text that does not read as a calendar day counts as not being today, and its
        // entry gets cacheValidDuration.
        bool forToday = readsAsDate(it->second.Date, d) && d == today;
        auto life = forToday ? std::chrono::nanoseconds(currentRateCache)
                             : std::chrono::nanoseconds(cacheValidDuration);
        if (elapsedNanos(it->second.Timestamp, at) > life.count()) {
            // erase returns the entry after the removed one, so the iterator is advanced by hand
            // only in the other branch.
            it = exchangeRateCache.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

// Gives callers the clock that stamps the entries, so ages they work out from Timestamp agree with
// the checks here.
platform::Time cacheClockNow() {
    return now();
}

std::map<std::string, CachedRate> GetDetailedCacheInfo() {
    std::shared_lock lock(cacheMutex);
    // A copy made under the lock: the caller can walk it freely, but it may hold expired entries
    // and does not follow later changes.
    return exchangeRateCache;
}

}  // namespace util

// The full program's currency module: rates of any date, cached per pair and date, with the
// fallback chain for past dates that the historical service refuses.
#include <fmt/format.h>

#include <optional>

#include "internal/config/config.h"
#include "internal/currency/currency.h"
#include "internal/currency/rate_fetch.h"
#include "internal/platform/http.h"
#include "internal/platform/http_client.h"
#include "internal/platform/json_read.h"

namespace util {

std::map<std::string, CachedRate> exchangeRateCache;
// Shared by the readers (cachedRate, GetDetailedCacheInfo), exclusive for whatever changes the map
// (RateChain::finish, ClearCache, CleanExpiredCache).
std::shared_mutex cacheMutex;

namespace {

namespace hc = platform::httpclient;

// One lookup sends its requests one after another, so these limits add up: a past date refused by
// the first service can wait up to about 15 + 15 + 10 = 40 seconds.
constexpr std::chrono::seconds kHistoricalTimeout{15};
constexpr std::chrono::seconds kFallbackServiceTimeout{15};
constexpr std::chrono::seconds kCurrentFallbackTimeout{10};

platform::Time now() {
    return config::current().clock->now();
}

// The life of an entry for the date `dateText`, decided at the moment `at`.
std::chrono::nanoseconds lifeOf(const std::string& dateText, const platform::Time& at) {
    // The life is chosen when the entry is read, not when it is stored. A rate for 2025-07-04
    // stored that day at 23:30 has one hour while the date is still today, and 24 hours once
    // midnight has passed.
    if (dateText == platform::dateText(at)) return currentRateCache;
    return cacheValidDuration;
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

hc::Request rateRequest(std::string url, std::chrono::seconds timeout) {
    return hc::Request{std::move(url),
                       hc::GetOptions{.userAgent = ratefetch::kUserAgent, .timeout = timeout}};
}

// One lookup's way through the rate services, one exchange at a time: the rate service
// (fetchHistoricalExchangeRateFromAPI); for a past or future date that it refuses, the fallback
// service (fetchHistoricalRateFallback); after any failure of that one, the latest rate
// (getCurrentRateAsFallback). A success is stored in the cache under the requested date.
class RateChain {
  public:
    // today_ is worked out from dateText_, so dateText_ has to stay declared before it: members
    // are initialised in the order of their declaration. The result is fixed here, and a lookup
    // that runs past midnight keeps the path it started on.
    RateChain(std::string from, std::string to, std::string dateText,
              std::function<void(platform::Result<double>)> done)
        : from_(std::move(from)),
          to_(std::move(to)),
          dateText_(std::move(dateText)),
          today_(dateText_ == todayText()),
          done_(std::move(done)) {}

    // fetchHistoricalExchangeRateFromAPI: the latest rates for today, else the date's.
    hc::Request first() const {
        const std::string& base = config::current().rateBaseUrl;
        if (today_) return latestRequest(kHistoricalTimeout);
        // The date goes into the path unescaped, so it has to be plain date text such as
        // 2025-07-04; the currency code is escaped.
        return rateRequest(
            base + "/v4/historical/" + http::encodePathSegment(from_) + "/" + dateText_,
            kHistoricalTimeout);
    }

    // Takes the answer to the request handed out last and returns the request to send next.
    // Nothing means the lookup is over, and by then finish has called done_ once. step_ tells
    // which request the answer belongs to.
    std::optional<hc::Request> next(hc::Outcome answer) {
        switch (step_) {
            case Step::RateService:
                return afterRateService(std::move(answer));
            case Step::FallbackService:
                return afterFallbackService(std::move(answer));
            case Step::CurrentRate:
                return afterCurrentRate(std::move(answer));
        }
        // No named step gets here; the return covers an enum value outside the list, which the
        // language permits.
        return std::nullopt;
    }

  private:
    enum class Step { RateService, FallbackService, CurrentRate };

    // Serves both ends of the chain: the first request for today, and the last resort for another
    // date, which gets the shorter limit.
    hc::Request latestRequest(std::chrono::seconds timeout) const {
        return rateRequest(
            config::current().rateBaseUrl + "/v4/latest/" + http::encodePathSegment(from_),
            timeout);
    }

    // Only a status other than 200 leads on to the fallback service. A request without an answer,
    // or a 200 answer that cannot be read or lacks the currency, ends the lookup with its error.
    std::optional<hc::Request> afterRateService(hc::Outcome answer) {
        if (!answer)
            return finish(ratefetch::requestFailed(answer.error(), ratefetch::kRateService));
        if (answer->status != 200) {
            // For today the latest rates have just been asked for, and they are also where the
            // fallback chain would end, so the refusal is reported at once.
            if (today_)
                return finish(ratefetch::statusFailed(answer->status, ratefetch::kRateService));
            // The step has to change before the request is returned, because next uses it to
            // direct the coming answer. A 404 for USD to EUR on 2020-01-01 leads to
            // "/2020-01-01?from=USD&to=EUR" at the fallback service.
            step_ = Step::FallbackService;
            return rateRequest(config::current().fallbackRateBaseUrl + "/" + dateText_ +
                                   "?from=" + http::encodeQueryValue(from_) +
                                   "&to=" + http::encodeQueryValue(to_),
                               kFallbackServiceTimeout);
        }
        return finish(
            ratefetch::rateIn<ratefetch::RateServiceAnswer>(*answer, to_, ratefetch::kRateService));
    }

    // Any failure of the fallback service, once its request exists, hands over to today's rate.
    std::optional<hc::Request> afterFallbackService(hc::Outcome answer) {
        if (!answer && answer.error().kind == hc::FailureKind::Create)
            return finish(ratefetch::requestFailed(answer.error(), ratefetch::kFallbackService));
        // A failed request, another status, an unreadable body, bad JSON and a missing currency
        // all fall through to the latest rate. Their messages are dropped; if that step fails too,
        // the caller sees only its error.
        if (answer && answer->status == 200 && !answer->readError) {
            if (auto parsed = json::decode<FallbackRateAnswer>(answer->body)) {
                if (auto it = parsed->rates.find(to_); it != parsed->rates.end())
                    return finish(it->second);
            }
        }
        step_ = Step::CurrentRate;
        return latestRequest(kCurrentFallbackTimeout);
    }

    // The last step, so each outcome ends the lookup. The request went to the rate service, hence
    // its record is used to read the body, while the messages carry the fallback wording to set
    // them apart from a failure of the first step.
    std::optional<hc::Request> afterCurrentRate(hc::Outcome answer) {
        if (!answer)
            return finish(ratefetch::requestFailed(answer.error(), ratefetch::kFallbackService));
        if (answer->status != 200)
            return finish(ratefetch::statusFailed(answer->status, ratefetch::kFallbackService));
        return finish(ratefetch::rateIn<ratefetch::RateServiceAnswer>(*answer, to_,
                                                                      ratefetch::kFallbackService));
    }

    // Every way out of the chain passes through here. It returns nothing so that the steps can end
    // with "return finish(...)".
    std::optional<hc::Request> finish(platform::Result<double> rate) {
        // Failures are not cached, so the next lookup of the same pair and date asks the services
        // again.
        if (rate) {
            CachedRate entry{*rate, now(), dateText_};
            // The lock ends with this block, before done_ runs. A callback that reads the cache
            // would otherwise lock a mutex its own thread already holds, which std::shared_mutex
            // does not allow.
            std::unique_lock lock(cacheMutex);
            // Replaces an expired entry under the same key; a plain insert would leave the old
            // rate and timestamp in place.
            exchangeRateCache.insert_or_assign(from_ + "_" + to_ + "_" + dateText_,
                                               std::move(entry));
        }
        done_(std::move(rate));
        return std::nullopt;
    }

    std::string from_, to_, dateText_;
    bool today_;
    std::function<void(platform::Result<double>)> done_;
    // Matches the request that first() builds, whose answer is the first one next receives.
    Step step_ = Step::RateService;
};

}  // namespace

std::string todayText() {
    return platform::dateText(now());
}

// Compares calendar dates, not distance in time: 23:59 yesterday is not today, even at 00:01.
bool isToday(const platform::Time& date) {
    return platform::civil(date).date == platform::civil(now()).date;
}

std::optional<double> cachedRate(const std::string& fromCurrency, const std::string& toCurrency,
                                 const std::string& dateText) {
    if (fromCurrency == toCurrency) return 1.0;
    std::optional<CachedRate> cached;
    {
        std::shared_lock lock(cacheMutex);
        auto it = exchangeRateCache.find(fromCurrency + "_" + toCurrency + "_" + dateText);
        // The entry is copied so that its age can be checked after the lock is released.
        if (it != exchangeRateCache.end()) cached = it->second;
    }
    if (!cached) return std::nullopt;
    const platform::Time at = now();
    // An entry that has just reached its life no longer counts. It stays in the map until a new
    // fetch replaces it or CleanExpiredCache removes it.
    if (platform::elapsed(cached->Timestamp, at) < lifeOf(dateText, at)) return cached->Rate;
    return std::nullopt;
}

// Does not look in the cache or treat equal codes specially; callers ask cachedRate first, as
// GetHistoricalExchangeRate does.
hc::Job rateFetchJob(std::string fromCurrency, std::string toCurrency, std::string dateText,
                     std::function<void(platform::Result<double>)> done) {
    // The handler shares ownership of the chain, which keeps its step and currencies alive from
    // one answer to the next after this function has returned.
    auto chain = std::make_shared<RateChain>(std::move(fromCurrency), std::move(toCurrency),
                                             std::move(dateText), std::move(done));
    return hc::Job{chain->first(),
                   [chain](hc::Outcome answer) { return chain->next(std::move(answer)); }};
}

// Blocks the calling thread for the whole chain of requests. Two threads that miss the same entry
// at once both fetch it, and the later store wins.
platform::Result<double> GetHistoricalExchangeRate(const std::string& fromCurrency,
                                                   const std::string& toCurrency,
                                                   const platform::Time& date) {
    const std::string dateText = platform::dateText(date);
    if (auto cached = cachedRate(fromCurrency, toCurrency, dateText)) return *cached;
    // Holds a placeholder error until the callback overwrites it. The callback refers to this
    // local variable, so it must not run after runJob has returned.
    platform::Result<double> rate = platform::fail("no rate");
    hc::runJob(rateFetchJob(fromCurrency, toCurrency, dateText,
                            [&](platform::Result<double> r) { rate = std::move(r); }));
    return rate;
}

platform::Result<double> GetExchangeRate(const std::string& fromCurrency,
                                         const std::string& toCurrency) {
    // The present moment becomes today's date text, which selects the latest rates and the
    // one-hour life.
    return GetHistoricalExchangeRate(fromCurrency, toCurrency, now());
}

platform::Result<double> ConvertCurrencyHistorical(double amount, const std::string& fromCurrency,
                                                   const std::string& toCurrency,
                                                   const platform::Time& date) {
    // Returns the amount itself, with no lookup and no rounding from a multiplication. Otherwise
    // 250 at a rate of 0.92 gives 230.
    if (fromCurrency == toCurrency) return amount;
    auto rate = GetHistoricalExchangeRate(fromCurrency, toCurrency, date);
    if (!rate) return std::unexpected(rate.error());
    return amount * *rate;
}

platform::Result<double> ConvertCurrency(double amount, const std::string& fromCurrency,
                                         const std::string& toCurrency) {
    return ConvertCurrencyHistorical(amount, fromCurrency, toCurrency, now());
}

platform::Result<RateWithFallback> withCurrentRateFallback(
    const platform::Result<double>& historical,
    const std::function<platform::Result<double>()>& current) {
    if (historical) return RateWithFallback{*historical, true};
    auto today = current();
    if (today) return RateWithFallback{*today, false};
    // The kind is Unavailable whatever the two errors were; only their messages are carried over.
    return platform::fail(platform::ErrorKind::Unavailable,
                          fmt::format("both historical ({}) and current ({}) rate fetching failed",
                                      historical.error().message, today.error().message));
}

platform::Result<RateWithFallback> GetExchangeRateWithFallback(const std::string& fromCurrency,
                                                               const std::string& toCurrency,
                                                               const platform::Time& date) {
    // The second lookup is wrapped in a function so that it costs nothing when the first succeeds.
    // If `date` is today, it repeats the same lookup, since the failure was not cached.
    return withCurrentRateFallback(GetHistoricalExchangeRate(fromCurrency, toCurrency, date),
                                   [&] { return GetExchangeRate(fromCurrency, toCurrency); });
}

// A fetch still under way stores its rate after this, so the cache need not stay empty.
void ClearCache() {
    std::unique_lock lock(cacheMutex);
    exchangeRateCache = std::map<std::string, CachedRate>();
}

std::size_t CleanExpiredCache() {
    std::unique_lock lock(cacheMutex);
    // One moment serves the whole pass, so all entries are judged against the same time and the
    // same today.
    const platform::Time at = now();
    const platform::CivilDate today = platform::civil(at).date;
    std::size_t removed = 0;
    for (auto it = exchangeRateCache.begin(); it != exchangeRateCache.end();) {
        // A date that cannot be parsed counts as not today and gets the 24 hours.
        auto date = platform::parseDateText(it->second.Date);
        auto life = date && *date == today ? std::chrono::nanoseconds(currentRateCache)
                                           : std::chrono::nanoseconds(cacheValidDuration);
        if (platform::elapsed(it->second.Timestamp, at) > life) {
            // erase invalidates the iterator and returns the following one, so only the other
            // branch steps forward.
            it = exchangeRateCache.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

platform::Time cacheClockNow() {
    return now();
}

std::map<std::string, CachedRate> GetDetailedCacheInfo() {
    std::shared_lock lock(cacheMutex);
    // The copy is complete before the lock is released, because locals are destroyed after the
    // return value is built.
    return exchangeRateCache;
}

}  // namespace util

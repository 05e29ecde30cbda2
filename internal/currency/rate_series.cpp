/*
 * Fetches the daily rates of a currency pair over a range of days with one request, and keeps each
 * series in a process-wide cache. A caller tries keptRateSeries first and runs the job from
 * rateSeriesFetchJob when that finds nothing. The job checks and sorts the answer, stores a good
 * series and then hands the result to the callback. RateSeries::on reads single days from it and
 * relies on that sorting.
 */
#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "internal/currency/rate_fetch.h"
#include "internal/currency/rate_series.h"
#include "internal/platform/http.h"
#include "internal/platform/http_client.h"
#include "internal/platform/json_read.h"
#include "internal/platform/timed_cache.h"

namespace util {

namespace {

namespace hc = platform::httpclient;

constexpr std::chrono::seconds kSeriesTimeout{15};

// {"amount": 1.0, "base": "USD", "start_date": ..., "end_date": ...,
//  "rates": {"2025-01-02": {"EUR": 0.96}, ...}}; only "rates" is read.
struct SeriesAnswer {
    std::map<std::string, std::map<std::string, double>> rates;
};

template <class Source>
platform::Result<void> read(const Source& v, SeriesAnswer& out, const json::Path& at) {
    return json::readObject(v, at, json::member("rates", out.rates));
}

// Far more pairs and ranges than the portfolios of this process ask in a day. The range moves
// with every day, so yesterday's entries are never asked again: each store drops those past
// their life.
constexpr std::size_t kKeptCapacity = 10000;

platform::TimedCache<RateSeriesKey, RateSeries>& kept() {
    // Created on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto* c =
        new platform::TimedCache<RateSeriesKey, RateSeries>(rateSeriesLife, kKeptCapacity);
    return *c;
}

std::string dayText(std::int64_t day) {
    return platform::dateText(platform::civilFromDays(day));
}

std::optional<std::int64_t> dayOf(const std::string& text) {
    auto d = platform::parseDateText(text);
    if (!d) return std::nullopt;
    return platform::daysFromCivil(d->year, d->month, d->day);
}

platform::Result<RateSeries> readSeries(hc::Outcome answer, const std::string& to) {
    if (!answer) return ratefetch::requestFailed(answer.error(), ratefetch::kFallbackService);
    if (answer->status != 200)
        return ratefetch::statusFailed(answer->status, ratefetch::kFallbackService);
    if (answer->readError)
        return platform::fail(platform::ErrorKind::Unavailable,
                              "error reading fallback response: " + *answer->readError);
    auto parsed = json::decode<SeriesAnswer>(answer->body);
    if (!parsed) return platform::wrap("error parsing fallback JSON: ", parsed.error());
    RateSeries series;
    for (const auto& [date, rates] : parsed->rates) {
        auto day = dayOf(date);
        auto rate = rates.find(to);
        // Skips a day without a usable date or rate instead of failing the series. Written as !(x
        // > 0), the test also rejects NaN, which x <= 0 would let through.
        if (!day || rate == rates.end() || !(rate->second > 0)) continue;
        series.rates.emplace_back(*day, rate->second);
    }
    // An empty series is an error, so it is never stored as if it were an answer.
    if (series.rates.empty())
        return platform::fail(platform::ErrorKind::Unavailable,
                              fmt::format("currency {} not found in fallback response", to));
    // The map was ordered by date text; on() searches by day number and needs ascending days.
    std::ranges::sort(series.rates);
    return series;
}

}  // namespace

std::optional<double> RateSeries::on(std::int64_t day) const {
    // Finds the first entry after `day`, so the one before it is the wanted rate. With rates for
    // days 10 and 13, day 12 gives that of day 10, day 20 that of day 13, and day 9 nothing.
    auto it = std::ranges::upper_bound(rates, day, {}, &std::pair<std::int64_t, double>::first);
    if (it == rates.begin()) return std::nullopt;
    return std::prev(it)->second;
}

std::optional<RateSeries> keptRateSeries(const RateSeriesKey& key, const platform::Clock& clock) {
    return kept().find(key, clock.now());
}

// The job keeps a reference to `clock`, which must outlive it.
hc::Job rateSeriesFetchJob(std::string fallbackBaseUrl, RateSeriesKey key,
                           const platform::Clock& clock,
                           std::function<void(platform::Result<RateSeries>)> done) {
    // Built before the handler below moves `key` away.
    const std::string url = fmt::format(
        "{}/{}..{}?from={}&to={}", fallbackBaseUrl, dayText(key.fromDay), dayText(key.toDay),
        http::encodeQueryValue(key.from), http::encodeQueryValue(key.to));
    hc::Request request{
        url, hc::GetOptions{.userAgent = ratefetch::kUserAgent, .timeout = kSeriesTimeout}};
    // Two views asking at once may both fetch; the later answer is kept.
    return hc::Job{std::move(request),
                   [key = std::move(key), &clock,
                    done = std::move(done)](hc::Outcome answer) -> std::optional<hc::Request> {
                       auto series = readSeries(std::move(answer), key.to);
                       // Stored before `done` runs, since the next line moves the series out. A
                       // failure is not kept, so the next view asks again.
                       if (series) kept().store(key, *series, clock.now());
                       done(std::move(series));
                       return std::nullopt;
                   }};
}

void clearRateSeriesForTests() {
    kept().clear();
}

}  // namespace util

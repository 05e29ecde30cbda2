/*
 * Turns the split events of a symbol's chart into dated ratios and shares them through one
 * process-wide cache. A lookup tries the cache first; a miss adds a request to the caller's batch,
 * whose callback passes the answer through quoteBody and readSplitHistory, stores a success and
 * puts the result, good or failed, into the caller's map. fetchSplitHistories does the same with a
 * batch of its own and waits for it.
 */
#include "internal/market/split_history.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "internal/config/config.h"
#include "internal/market/yahoo_utils.h"
#include "internal/platform/json_read.h"
#include "internal/platform/time.h"
#include "internal/platform/timed_cache.h"

namespace util {

namespace {

// Only what the split history needs of the chart answer; every other member is ignored, so the
// record reads in both programs whatever else the answer carries.
struct SplitMeta {
    // Seconds the exchange is ahead of UTC; it can move a split to another day. Timestamp 82800 is
    // 23:00 on 1970-01-01 in UTC, but with an offset of 36000 it falls on 1970-01-02.
    std::int64_t GMTOffset = 0;  // "gmtoffset"
};
struct SplitEvents {
    std::map<std::string, ChartSplit> Splits;  // "splits"
};
struct SplitResult {
    SplitMeta Meta;      // "meta"
    SplitEvents Events;  // "events"
};
struct SplitChart {
    std::vector<SplitResult> Result;  // "result"
};
struct SplitAnswer {
    SplitChart Chart;  // "chart"
};

// The readers nest: decoding a SplitAnswer descends through them level by level, down to the
// ChartSplit reader in yahoo_utils.h.
template <class Source>
platform::Result<void> read(const Source& v, SplitMeta& out, const json::Path& at) {
    return json::readObject(v, at, json::member("gmtoffset", out.GMTOffset));
}
template <class Source>
platform::Result<void> read(const Source& v, SplitEvents& out, const json::Path& at) {
    return json::readObject(v, at, json::member("splits", out.Splits));
}
template <class Source>
platform::Result<void> read(const Source& v, SplitResult& out, const json::Path& at) {
    return json::readObject(v, at, json::member("meta", out.Meta),
                            json::member("events", out.Events));
}
template <class Source>
platform::Result<void> read(const Source& v, SplitChart& out, const json::Path& at) {
    return json::readObject(v, at, json::member("result", out.Result));
}
template <class Source>
platform::Result<void> read(const Source& v, SplitAnswer& out, const json::Path& at) {
    return json::readObject(v, at, json::member("chart", out.Chart));
}

constexpr std::chrono::hours kLifetime{24};
// Far more symbols than the portfolios of this process hold; the oldest give way beyond it.
constexpr std::size_t kCapacity = 10000;

// Built on first use; find, store and clear all work on this one instance.
platform::TimedCache<std::string, std::vector<model::Split>>& cache() {
    static platform::TimedCache<std::string, std::vector<model::Split>> c(kLifetime, kCapacity);
    return c;
}

}  // namespace

platform::httpclient::Request splitHistoryRequest(const std::string& stock) {
    return chartRequest(stock, "range=max&interval=1mo&events=split");
}

platform::Result<std::vector<model::Split>> readSplitHistory(const std::string& body) {
    auto answer = json::decode<SplitAnswer>(body);
    if (!answer) return std::unexpected(answer.error());
    std::vector<model::Split> out;
    // No result is a success with no splits, so it is cached like any other history.
    if (answer->Chart.Result.empty()) return out;
    const SplitResult& result = answer->Chart.Result.front();
    for (const auto& [key, s] : result.Events.Splits) {
        // Written as !(x > 0) so that NaN is refused along with zero and negatives; infinity
        // passes that test and needs isfinite.
        if (!(s.Numerator > 0) || !(s.Denominator > 0) || !std::isfinite(s.Numerator) ||
            !std::isfinite(s.Denominator))
            continue;
        // A date beyond the calendar's years, as only a broken answer sends, names no day.
        const auto day = platform::dayOfTimestamp(s.Date, result.Meta.GMTOffset);
        if (!day) continue;
        out.push_back(model::Split{
            .day = *day, .numerator = s.Numerator, .denominator = s.Denominator, .manual = false});
    }
    // The map iterates by its text keys, where "10" comes before "9", so the days must be sorted;
    // splits of one day keep their key order.
    std::ranges::stable_sort(out, {}, &model::Split::day);
    return out;
}

std::optional<std::vector<model::Split>> cachedSplitHistory(const std::string& stock) {
    // Lookup and storing both take the time from the configured clock, so an entry's age is
    // measured on one clock.
    return cache().find(stock, config::current().clock->now());
}

void storeSplitHistory(const std::string& stock, std::vector<model::Split> splits) {
    cache().store(stock, std::move(splits), config::current().clock->now());
}

void askSplitHistories(platform::httpclient::Batch& batch, platform::httpclient::Batch::Lane& lane,
                       const std::set<std::string>& stocks, SplitHistories& out) {
    namespace hc = platform::httpclient;
    for (const std::string& stock : stocks) {
        if (auto known = cachedSplitHistory(stock)) {
            out.insert_or_assign(stock, std::move(*known));
            continue;
        }
        // The callback runs later, in the batch's run. It holds its own copy of the symbol, so
        // `stocks` need not live that long, while `out` is held by reference.
        batch.add(lane, hc::Job{splitHistoryRequest(stock),
                                [&out, stock](hc::Outcome answer) -> std::optional<hc::Request> {
                                    auto body = quoteBody(std::move(answer));
                                    platform::Result<std::vector<model::Split>> splits =
                                        body ? readSplitHistory(*body)
                                             : std::unexpected(body.error());
                                    // Stores a copy, and must come before the next line, which
                                    // moves the result away.
                                    if (splits) storeSplitHistory(stock, *splits);
                                    out.insert_or_assign(stock, std::move(splits));
                                    return std::nullopt;
                                }});
    }
}

SplitHistories fetchSplitHistories(const std::set<std::string>& stocks) {
    SplitHistories out;
    platform::httpclient::Batch batch;
    // The deadline is fixed here, before the run, and covers the lane as a whole rather than each
    // request.
    auto& lane = batch.lane(8, std::chrono::steady_clock::now() + std::chrono::seconds(15));
    askSplitHistories(batch, lane, stocks, out);
    batch.run();
    return out;
}

void clearSplitHistories() {
    cache().clear();
}

}  // namespace util

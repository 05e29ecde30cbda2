/*
 * Answers the administration requests on the currency cache: empty it, drop its expired entries,
 * or list what it holds. Each handler first asks admitCacheAdministration, naming the one method
 * it accepts, and returns at once when refused, so the cache is read or changed only after
 * admission. The results go out as JSON objects.
 */
#include <cstdint>

#include "internal/currency/currency.h"
#include "internal/edition/full/full.h"
#include "internal/handler/admin_access.h"
#include "internal/platform/json.h"
#include "internal/platform/time.h"

namespace handler {

namespace {

// Whole hours plus the remainder as a fraction of an hour, so that long ages keep their
// precision.
double hoursBetween(const platform::Time& from, const platform::Time& to) {
    using std::chrono::hours;
    const std::chrono::nanoseconds d = platform::elapsed(from, to);
    const std::int64_t perHour = std::chrono::nanoseconds(hours(1)).count();
    // 90 minutes give 1 + 0.5 = 1.5. As one nanosecond count, an age beyond about 104 days (2^53
    // ns) would no longer fit a double exactly. Both parts truncate toward zero, so a negative
    // span adds up correctly too.
    return static_cast<double>(std::chrono::duration_cast<hours>(d).count()) +
           static_cast<double>((d % hours(1)).count()) / static_cast<double>(perHour);
}

}  // namespace

void ClearCurrencyCacheHandler(const app::Context& ctx, const http::Request& req,
                               http::Response& res) {
    if (!admitCacheAdministration(ctx, req, res, "POST", "Nur POST erlaubt")) return;
    util::ClearCache();
    http::jsonAnswer(res, json::answer(json::Value{
                              {"message",
                               "Currency cache (including historical rates) cleared "
                               "successfully"},
                              {"status", "success"},
                          }));
}

void CleanExpiredCacheHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res) {
    if (!admitCacheAdministration(ctx, req, res, "POST", "Nur POST erlaubt")) return;
    std::size_t removed = util::CleanExpiredCache();
    http::jsonAnswer(res, json::answer(json::Value{
                              {"message", "Expired cache entries cleaned"},
                              {"removed_count", removed},
                              {"status", "success"},
                          }));
}

void CurrencyCacheInfoHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res) {
    if (!admitCacheAdministration(ctx, req, res, "GET", "Nur GET erlaubt")) return;
    auto snapshot = util::GetDetailedCacheInfo();
    // Read once, from the cache's own clock, so that all ages in the answer refer to the same
    // instant.
    platform::Time at = util::cacheClockNow();

    // An entry is "current" when it was stored on the day it is for.
    json::Value current = json::Value::object();
    // Both groups start as objects, so a group without entries is still sent as {}.
    json::Value historical = json::Value::object();
    for (const auto& [key, entry] : snapshot) {
        json::Value item = json::Value::object();
        item["age_hours"] = hoursBetween(entry.Timestamp, at);
        item["date"] = entry.Date;
        item["rate"] = entry.Rate;
        item["timestamp"] = platform::formatRFC3339(entry.Timestamp);
        // The entry's date is compared with its own storing time, not with today: a rate stored on
        // the day it is for stays in the current group however old it gets.
        bool isCurrent = entry.Date == platform::dateText(entry.Timestamp);
        (isCurrent ? current : historical)[key] = std::move(item);
    }
    json::Value body = json::Value::object();
    // Each count is taken before its group is moved into the body, as the group can't be relied on
    // afterwards.
    body["current_count"] = current.size();
    body["current_rates"] = std::move(current);
    body["historical_count"] = historical.size();
    body["historical_rates"] = std::move(historical);
    body["status"] = "success";
    body["total_entries"] = snapshot.size();
    http::jsonAnswer(res, json::answer(body));
}

}  // namespace handler

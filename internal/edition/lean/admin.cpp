// The lean program's cache administration: clearing and listing only (its entries expire by
// being refetched).
#include "internal/currency/currency.h"
#include "internal/edition/lean/currency.h"
#include "internal/edition/lean/lean.h"
#include "internal/handler/admin_access.h"
#include "internal/platform/json.h"
#include "internal/platform/time.h"

namespace handler::lean {

void ClearCurrencyCacheHandler(const app::Context& ctx, const http::Request& req,
                               http::Response& res) {
    // A request that is not admitted ends here, before the cache is touched.
    if (!admitCacheAdministration(ctx, req, res, "POST", "Nur POST erlaubt")) return;
    util::lean::ClearCache();
    http::jsonAnswer(res, json::answer(json::Value{
                              {"message", "Currency cache cleared successfully"},
                              {"status", "success"},
                          }));
}

void CurrencyCacheInfoHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res) {
    if (!admitCacheAdministration(ctx, req, res, "GET", "Nur GET erlaubt")) return;
    // A copy taken under the cache's lock, so the answer is built without holding it, and size and
    // entries agree. Entries past their hour are listed too, as expiry does not remove them.
    auto info = util::lean::GetCacheInfo();
    // Created as an object so that an empty cache still answers with an object; a filled one maps
    // a key such as "USD_EUR" to its RFC 3339 time.
    json::Value entries = json::Value::object();
    for (const auto& [key, stored] : info) entries[key] = platform::formatRFC3339(stored);
    json::Value body = json::Value::object();
    body["cache_size"] = info.size();
    body["entries"] = std::move(entries);
    body["status"] = "success";
    http::jsonAnswer(res, json::answer(body));
}

}  // namespace handler::lean

#pragma once
// Administration of the exchange-rate cache for a signed-in user. Each handler checks the
// method first, then the session.
#include "internal/platform/http.h"

namespace handler {

// POST "/api/admin/clear-currency-cache": empties the cache.
void ClearCurrencyCacheHandler(const http::Request& req, http::Response& res);
// POST "/api/admin/clean-expired-cache": removes expired entries (full program only).
void CleanExpiredCacheHandler(const http::Request& req, http::Response& res);
// GET "/api/admin/currency-cache-info": the cache's entries.
void CurrencyCacheInfoHandler(const http::Request& req, http::Response& res);

}  // namespace handler

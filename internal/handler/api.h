#pragma once
// The market-data JSON routes for the page scripts. None of them looks at the method or the
// session.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// "/api/yahoo?stock=": the one-year chart as the quote service sent it ("IDIA.SW" by default).
void JsonEndpoint(const app::Context& ctx, const http::Request& req, http::Response& res);
// "/api/stocksearch?q=": the search answer as the quote service sent it.
void StockSearchEndpoint(const app::Context& ctx, const http::Request& req, http::Response& res);
// "/api/stock-currency?stock=": {"currency": ...}, the trading currency the transaction handlers
// will detect for the symbol, so that a dialog can say in which currency its price is read.
void StockCurrencyEndpoint(const app::Context& ctx, const http::Request& req, http::Response& res);
// "/api/yahoomaxdividends?stock=": [[milliseconds, amount], ...] of the full history, or null.
void YahooMaxDividendsHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res);

}  // namespace handler

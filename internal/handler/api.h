#pragma once
// The market-data JSON routes for the page scripts, and the trading-currency lookup for the
// transaction handlers. None of them looks at the method or the session.
#include <string>
#include <vector>

#include "internal/platform/http.h"
#include "internal/platform/result.h"

namespace handler {

// "/api/yahoo?stock=": the one-year chart as the quote service sent it ("IDIA.SW" by default).
void JsonEndpoint(const http::Request& req, http::Response& res);
// "/api/stocksearch?q=": the search answer as the quote service sent it.
void StockSearchEndpoint(const http::Request& req, http::Response& res);
// "/api/stock-currency?stock=": {"currency": ...}, the trading currency the transaction handlers
// will detect for the symbol, so that a dialog can say in which currency its price is read.
void StockCurrencyEndpoint(const http::Request& req, http::Response& res);
// "/api/yahoomaxdividends?stock=": [[milliseconds, amount], ...] of the full history, or null.
void YahooMaxDividendsHandler(const http::Request& req, http::Response& res);

// The trading currency of a symbol exactly as the quote service names it ("GBp" stays "GBp").
// Each program reads the chart with its own record (stock_currency_full.cpp / _lean.cpp).
platform::Result<std::string> getStockCurrency(const std::string& stock);
struct ImportLookups;
// The import's currency and ISIN lookups in one batch (see stock_currency.h).
ImportLookups getImportLookups(const std::vector<std::string>& stocks,
                               const std::vector<std::string>& isins,
                               const std::vector<bool>& needsCurrency);
// The same for several symbols at once, asked side by side; one answer per symbol, in order.
std::vector<platform::Result<std::string>> getStockCurrencies(
    const std::vector<std::string>& stocks);

}  // namespace handler

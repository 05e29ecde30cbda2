#pragma once
// The market-data JSON routes for the page scripts, and the trading-currency lookup for the
// transaction handlers. None of them looks at the method or the session.
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "internal/app/context.h"

#include "internal/platform/http.h"
#include "internal/platform/result.h"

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

// Reads the trading currency from the text of a one-year chart answer. app reads the chart with
// the full record, so a value of the wrong type anywhere in it fails the lookup; app-lean reads
// the metadata-only record, and what lies outside "meta" may hold anything.
using ChartCurrencyReader = platform::Result<std::string> (*)(std::string_view chart);
platform::Result<std::string> currencyOfFullChart(std::string_view chart);
platform::Result<std::string> currencyOfChartMeta(std::string_view chart);

// The trading currency of a symbol exactly as the quote service names it ("GBp" stays "GBp"),
// read with `read`.
platform::Result<std::string> getStockCurrency(ChartCurrencyReader read, const std::string& stock);

// What the quote service's search found for an ISIN or WKN: the symbol and name of its first
// result, and the currency of that symbol's chart when it was asked for.
struct IsinLookup {
    std::optional<std::string> symbol;
    std::string name;
    platform::Result<std::string> currency = platform::fail("not asked");
};

struct ImportLookups {
    std::vector<platform::Result<std::string>> currencies;  // one per symbol, in order
    std::vector<IsinLookup> isins;                          // one per ISIN, in order
};

// The import's questions in one batch under one deadline: the currency of each symbol, and for
// each ISIN the search for its symbol, then (where `needsCurrency`) that symbol's currency.
ImportLookups getImportLookups(ChartCurrencyReader read, const std::vector<std::string>& stocks,
                               const std::vector<std::string>& isins,
                               const std::vector<bool>& needsCurrency);
// The same for several symbols at once, asked side by side; one answer per symbol, in order.
std::vector<platform::Result<std::string>> getStockCurrencies(
    ChartCurrencyReader read, const std::vector<std::string>& stocks);

}  // namespace handler

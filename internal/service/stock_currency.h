#pragma once
// The trading currency of symbols, as the transaction forms and the import ask the quote
// service for it: one-year charts (several side by side, under one deadline), their first
// result's currency read with the reader the program's edition names, and the portfolio's base
// currency where the service cannot tell.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/result.h"

namespace service {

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

// The currency the quote service reported for the symbol, or the portfolio's base currency with
// the warning line when it could not tell or named no known code; a failing service never
// refuses a transaction.
std::string currencyOrBaseCurrency(const platform::Result<std::string>& reported,
                                   const std::string& stock, const std::string& baseCurrency);

}  // namespace service

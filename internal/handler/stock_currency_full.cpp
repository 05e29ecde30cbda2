// The full program reads the chart with the full record, so a value of the wrong type anywhere
// in it fails the lookup.
#include "internal/handler/api.h"
#include "internal/handler/stock_currency.h"
#include "internal/util/yahoo_utils.h"

namespace handler {

platform::Result<std::string> getStockCurrency(const std::string& stock) {
    return stockCurrencyWith(stock, util::parseYahooChartResponse);
}

std::vector<platform::Result<std::string>> getStockCurrencies(
    const std::vector<std::string>& stocks) {
    return stockCurrenciesWith(stocks, util::parseYahooChartResponse);
}

ImportLookups getImportLookups(const std::vector<std::string>& stocks,
                               const std::vector<std::string>& isins,
                               const std::vector<bool>& needsCurrency) {
    return importLookupsWith(stocks, isins, needsCurrency, util::parseYahooChartResponse);
}

}  // namespace handler

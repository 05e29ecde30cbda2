// The lean program reads the chart with the metadata-only record: what lies outside "meta" may
// hold anything.
#include "internal/handler/api.h"
#include "internal/handler/stock_currency.h"
#include "internal/model/quote.h"

namespace handler {

platform::Result<std::string> getStockCurrency(const std::string& stock) {
    return stockCurrencyWith(stock, model::parseYahooChartResponse);
}

std::vector<platform::Result<std::string>> getStockCurrencies(
    const std::vector<std::string>& stocks) {
    return stockCurrenciesWith(stocks, model::parseYahooChartResponse);
}

ImportLookups getImportLookups(const std::vector<std::string>& stocks,
                               const std::vector<std::string>& isins,
                               const std::vector<bool>& needsCurrency) {
    return importLookupsWith(stocks, isins, needsCurrency, model::parseYahooChartResponse);
}

}  // namespace handler

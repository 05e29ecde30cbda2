// The full program reads the chart with the full record, so a value of the wrong type anywhere
// in it fails the lookup.
#include "internal/handler/api.h"
#include "internal/util/yahoo_utils.h"

namespace handler {

platform::Result<std::string> getStockCurrency(const std::string& stock) {
    auto body = util::FetchYahooFinanceData(stock);
    if (!body) return std::unexpected(body.error());
    auto chart = util::parseYahooChartResponse(*body);
    if (!chart) return std::unexpected(chart.error());
    const auto& results = chart->Chart.Result;
    if (!results.empty() && !results.front().Meta.Currency.empty())
        return results.front().Meta.Currency;
    return platform::fail("currency not found in response");
}

}  // namespace handler

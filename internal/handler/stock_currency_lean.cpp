// The lean program reads the chart with the metadata-only record: what lies outside "meta" may
// hold anything.
#include "internal/handler/api.h"
#include "internal/model/quote.h"
#include "internal/util/yahoo_utils.h"

namespace handler {

platform::Result<std::string> getStockCurrency(const std::string& stock) {
    auto body = util::FetchYahooFinanceData(stock);
    if (!body) return std::unexpected(body.error());
    auto chart = model::parseYahooChartResponse(*body);
    if (!chart) return std::unexpected(chart.error());
    const auto& results = chart->Chart.Result;
    if (!results.empty() && !results.front().Meta.Currency.empty())
        return results.front().Meta.Currency;
    return platform::fail("currency not found in response");
}

}  // namespace handler

#pragma once
// The steps of getStockCurrency that both programs share; each program passes the chart parser
// of its own record (stock_currency_full.cpp, stock_currency_lean.cpp).
#include <string>
#include <string_view>

#include "internal/platform/result.h"
#include "internal/util/yahoo_utils.h"

namespace handler {

// The currency of the first result of the stock's one-year chart, read with `parse`.
template <class Parse>
platform::Result<std::string> stockCurrencyWith(const std::string& stock, Parse parse) {
    auto body = util::FetchYahooFinanceData(stock);
    if (!body) return std::unexpected(body.error());
    auto chart = parse(std::string_view(*body));
    if (!chart) return std::unexpected(chart.error());
    const auto& results = chart->Chart.Result;
    if (!results.empty() && !results.front().Meta.Currency.empty())
        return results.front().Meta.Currency;
    return platform::fail("currency not found in response");
}

}  // namespace handler

#include "internal/service/stock_currency.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/currency/currency_codes.h"
#include "internal/market/yahoo_utils.h"
#include "internal/model/quote.h"
#include "internal/platform/http_client.h"
#include "internal/platform/log.h"

namespace service {

namespace {

// Lookups of several symbols in flight at once, and the time they share, as for the charts of
// one portfolio view: a hanging quote service holds the request for one time-out, not one per
// wave of requests.
constexpr std::size_t kCurrencyLookupConcurrency = 8;
constexpr std::chrono::seconds kCurrencyLookupDeadline{15};

// The currency of the first result of a chart answer, read with `parse`.
template <class Parse>
platform::Result<std::string> currencyOfChart(std::string_view body, Parse parse) {
    auto chart = parse(body);
    if (!chart) return std::unexpected(chart.error());
    const auto& results = chart->Chart.Result;
    if (!results.empty() && !results.front().Meta.Currency.empty())
        return results.front().Meta.Currency;
    return platform::fail("currency not found in response");
}

platform::Result<std::string> currencyOfAnswer(const platform::Result<std::string>& body,
                                               ChartCurrencyReader read) {
    if (!body) return std::unexpected(body.error());
    return read(*body);
}

}  // namespace

platform::Result<std::string> currencyOfFullChart(std::string_view chart) {
    return currencyOfChart(chart, util::parseYahooChartResponse);
}

platform::Result<std::string> currencyOfChartMeta(std::string_view chart) {
    return currencyOfChart(chart, model::parseYahooChartResponse);
}

platform::Result<std::string> getStockCurrency(ChartCurrencyReader read, const std::string& stock) {
    return currencyOfAnswer(util::FetchYahooFinanceData(stock), read);
}

ImportLookups getImportLookups(ChartCurrencyReader read, const std::vector<std::string>& stocks,
                               const std::vector<std::string>& isins,
                               const std::vector<bool>& needsCurrency) {
    namespace hc = platform::httpclient;
    ImportLookups out;
    out.currencies.assign(stocks.size(), platform::fail("no answer"));
    out.isins.resize(isins.size());
    hc::Batch batch;
    hc::Batch::Lane& lane = batch.lane(kCurrencyLookupConcurrency,
                                       std::chrono::steady_clock::now() + kCurrencyLookupDeadline);
    for (std::size_t i = 0; i < stocks.size(); ++i)
        batch.add(lane, hc::Job{util::yearChartRequest(stocks[i]),
                                [&out, read, i](hc::Outcome answer) -> std::optional<hc::Request> {
                                    out.currencies[i] =
                                        currencyOfAnswer(util::quoteBody(std::move(answer)), read);
                                    return std::nullopt;
                                }});
    for (std::size_t i = 0; i < isins.size(); ++i) {
        const bool currency = i < needsCurrency.size() && needsCurrency[i];
        // The search first; its symbol's chart after it, in the same job and lane.
        batch.add(lane, hc::Job{util::searchRequest(isins[i]),
                                [&out, read, i, currency, searched = false](
                                    hc::Outcome answer) mutable -> std::optional<hc::Request> {
                                    IsinLookup& found = out.isins[i];
                                    auto body = util::quoteBody(std::move(answer));
                                    if (searched) {
                                        found.currency = currencyOfAnswer(body, read);
                                        return std::nullopt;
                                    }
                                    searched = true;
                                    if (!body) return std::nullopt;
                                    auto hit = util::firstSearchHit(*body);
                                    if (!hit || !*hit) return std::nullopt;
                                    found.symbol = (*hit)->symbol;
                                    found.name = (*hit)->name;
                                    if (!currency) return std::nullopt;
                                    return util::yearChartRequest(*found.symbol);
                                }});
    }
    batch.run();
    return out;
}

std::string currencyOrBaseCurrency(const platform::Result<std::string>& reported,
                                   const std::string& stock, const std::string& baseCurrency) {
    if (reported && util::isKnownCurrency(*reported)) return *reported;
    // A code outside the known ones would be stored with the row and asked of the rate services
    // on every view; what the service sent is not repeated in the log.
    platform::logLine(
        "Warning: Could not fetch currency for stock {}: {}. Using portfolio base currency.", stock,
        reported ? std::string("no known currency code in the answer") : reported.error().message);
    return baseCurrency;
}

}  // namespace service

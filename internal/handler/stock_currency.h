#pragma once
// The steps of getStockCurrency that both programs share; each program passes the chart parser
// of its own record (stock_currency_full.cpp, stock_currency_lean.cpp).
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/http_client.h"
#include "internal/platform/result.h"
#include "internal/util/yahoo_utils.h"

namespace handler {

// Lookups of several symbols in flight at once, and the time they share, as for the charts of
// one portfolio view: a hanging quote service holds the request for one time-out, not one per
// wave of requests.
inline constexpr std::size_t kCurrencyLookupConcurrency = 8;
inline constexpr std::chrono::seconds kCurrencyLookupDeadline{15};

// The currency of the first result of a one-year chart answer, read with `parse`.
template <class Parse>
platform::Result<std::string> currencyOfChart(const platform::Result<std::string>& body,
                                              Parse parse) {
    if (!body) return std::unexpected(body.error());
    auto chart = parse(std::string_view(*body));
    if (!chart) return std::unexpected(chart.error());
    const auto& results = chart->Chart.Result;
    if (!results.empty() && !results.front().Meta.Currency.empty())
        return results.front().Meta.Currency;
    return platform::fail("currency not found in response");
}

template <class Parse>
platform::Result<std::string> stockCurrencyWith(const std::string& stock, Parse parse) {
    return currencyOfChart(util::FetchYahooFinanceData(stock), parse);
}

// The currencies of several symbols, asked side by side; one answer per symbol, in order.
template <class Parse>
std::vector<platform::Result<std::string>> stockCurrenciesWith(
    const std::vector<std::string>& stocks, Parse parse) {
    namespace hc = platform::httpclient;
    std::vector<platform::Result<std::string>> out(stocks.size(), platform::fail("no answer"));
    hc::Batch batch;
    hc::Batch::Lane& lane = batch.lane(kCurrencyLookupConcurrency,
                                       std::chrono::steady_clock::now() + kCurrencyLookupDeadline);
    for (std::size_t i = 0; i < stocks.size(); ++i)
        batch.add(lane,
                  hc::Job{util::yearChartRequest(stocks[i]),
                          [&out, &parse, i](hc::Outcome answer) -> std::optional<hc::Request> {
                              out[i] = currencyOfChart(util::quoteBody(std::move(answer)), parse);
                              return std::nullopt;
                          }});
    batch.run();
    return out;
}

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
template <class Parse>
ImportLookups importLookupsWith(const std::vector<std::string>& stocks,
                                const std::vector<std::string>& isins,
                                const std::vector<bool>& needsCurrency, Parse parse) {
    namespace hc = platform::httpclient;
    ImportLookups out;
    out.currencies.assign(stocks.size(), platform::fail("no answer"));
    out.isins.resize(isins.size());
    hc::Batch batch;
    hc::Batch::Lane& lane = batch.lane(kCurrencyLookupConcurrency,
                                       std::chrono::steady_clock::now() + kCurrencyLookupDeadline);
    for (std::size_t i = 0; i < stocks.size(); ++i)
        batch.add(lane,
                  hc::Job{util::yearChartRequest(stocks[i]),
                          [&out, &parse, i](hc::Outcome answer) -> std::optional<hc::Request> {
                              out.currencies[i] =
                                  currencyOfChart(util::quoteBody(std::move(answer)), parse);
                              return std::nullopt;
                          }});
    for (std::size_t i = 0; i < isins.size(); ++i) {
        const bool currency = i < needsCurrency.size() && needsCurrency[i];
        batch.add(lane, hc::Job{util::searchRequest(isins[i]),
                                [&out, &parse, i, currency, searched = false](
                                    hc::Outcome answer) mutable -> std::optional<hc::Request> {
                                    IsinLookup& found = out.isins[i];
                                    if (searched) {
                                        found.currency = currencyOfChart(
                                            util::quoteBody(std::move(answer)), parse);
                                        return std::nullopt;
                                    }
                                    searched = true;
                                    auto body = util::quoteBody(std::move(answer));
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

}  // namespace handler

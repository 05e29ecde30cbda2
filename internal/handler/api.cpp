#include "internal/handler/api.h"

#include <cstdint>

#include "internal/edition/edition.h"
#include "internal/handler/transaction_currency.h"
#include "internal/market/yahoo_utils.h"
#include "internal/model/quote.h"
#include "internal/model/symbol.h"
#include "internal/platform/json.h"
#include "internal/service/stock_currency.h"

namespace handler {

namespace {

constexpr const char* kDefaultStock = "IDIA.SW";

// Seconds to milliseconds with two's-complement wrap-around instead of undefined overflow for
// absurd dates; real dates are far from the limit.
std::int64_t millis(std::int64_t seconds) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) * 1000u);
}

}  // namespace

void JsonEndpoint(const app::Context&, const http::Request& req, http::Response& res) {
    std::string stock = http::queryValue(req, "stock");
    if (stock.empty()) stock = kDefaultStock;
    auto body = util::FetchYahooFinanceData(stock);
    if (!body)
        return http::errorAnswer(res, http::kStatusInternalServerError, body.error().message);
    http::jsonAnswer(res, std::move(*body));
}

void StockSearchEndpoint(const app::Context&, const http::Request& req, http::Response& res) {
    std::string q = http::queryValue(req, "q");
    if (q.empty()) return http::errorAnswer(res, http::kStatusBadRequest, "Fehlender q-Parameter");
    auto body = util::StockSearch(q);
    if (!body)
        return http::errorAnswer(res, http::kStatusInternalServerError, body.error().message);
    http::jsonAnswer(res, std::move(*body));
}

void StockCurrencyEndpoint(const app::Context& ctx, const http::Request& req, http::Response& res) {
    // The symbol as the transaction handlers will store and ask it.
    std::string stock = model::normalizedSymbol(http::queryValue(req, "stock"));
    if (stock.empty())
        return http::errorAnswer(res, http::kStatusBadRequest, "Fehlender stock-Parameter");
    auto currency = service::getStockCurrency(ctx.edition.chartCurrency, stock);
    // A symbol the quote service does not know is told apart from a service that cannot answer:
    // the dialog says the first at once, and only the second lets the server guess a currency.
    if (!currency && currency.error().is(platform::ErrorKind::NotFound))
        return answerUnknownSymbol(res, stock, http::kStatusNotFound);
    if (!currency)
        return http::errorAnswer(res, http::kStatusInternalServerError, currency.error().message);
    http::jsonAnswer(res, json::answer(json::Value{{"currency", *currency}}));
}

void YahooMaxDividendsHandler(const app::Context&, const http::Request& req, http::Response& res) {
    std::string stock = http::queryValue(req, "stock");
    if (stock.empty())
        return http::errorAnswer(res, http::kStatusBadRequest, "Fehlender stock-Parameter");
    auto body = util::FetchYahooFinanceDataMax(stock);
    if (!body)
        return http::errorAnswer(res, http::kStatusInternalServerError, body.error().message);
    auto chart = model::parseYahooDividendChartResponse(*body);
    if (!chart)
        return http::errorAnswer(
            res, http::kStatusInternalServerError,
            "Fehler beim Parsen der Yahoo-Dividenden-Daten: " + chart.error().message);

    // No pair at all is written as null, which the page script treats like an empty list.
    json::Value pairs;
    if (!chart->Chart.Result.empty()) {
        for (const auto& [name, event] : chart->Chart.Result.front().Events.Dividends) {
            (void)name;
            pairs.push_back(json::Value::array({millis(event.Date), event.Amount}));
        }
    }
    http::jsonAnswer(res, json::answer(pairs));
}

}  // namespace handler

#include "internal/market/yahoo_utils.h"

#include <chrono>

#include "internal/config/config.h"
#include "internal/platform/http.h"
#include "internal/platform/http_client.h"
#include "internal/platform/json_read.h"

namespace util {

namespace {

// The service answers browsers only, so the client names itself as one.
constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/15.1 Safari/605.1.15";

// A stuck quote service must not hold a page request for ever; 15 s matches the rate requests.
constexpr std::chrono::seconds kQuoteTimeout{15};

const std::string& baseUrl() {
    return config::current().quoteBaseUrl;
}

namespace hc = platform::httpclient;

hc::GetOptions quoteOptions() {
    return hc::GetOptions{.userAgent = kBrowserUserAgent, .timeout = kQuoteTimeout};
}

platform::Result<std::string> fetch(const std::string& url) {
    return quoteBody(hc::get(url, quoteOptions()));
}

std::string chartUrl(const std::string& stock, std::string_view query) {
    return baseUrl() + "/v8/finance/chart/" + http::encodePathSegment(stock) + "?" +
           std::string(query);
}

// One year of daily prices.
std::string yearChartUrl(const std::string& stock) {
    return chartUrl(stock, "range=1y&interval=1d&events=history");
}

// Every month since the first trade, with the dividends.
std::string fullHistoryChartUrl(const std::string& stock) {
    return chartUrl(stock, "range=max&interval=1mo&events=div");
}

}  // namespace

platform::Result<std::string> StockSearch(const std::string& query) {
    return fetch(baseUrl() + "/v1/finance/search?q=" + http::encodeQueryValue(query));
}

platform::Result<std::string> FetchYahooFinanceData(const std::string& stock) {
    return fetch(yearChartUrl(stock));
}

hc::Request searchRequest(const std::string& query) {
    return hc::Request{baseUrl() + "/v1/finance/search?q=" + http::encodeQueryValue(query),
                       quoteOptions()};
}

platform::Result<std::optional<SearchHit>> firstSearchHit(std::string_view body) {
    json::Document doc(body);
    if (!doc.root()) return std::unexpected(doc.root().error());
    simdjson::dom::array quotes;
    if ((*doc.root())["quotes"].get_array().get(quotes) != simdjson::SUCCESS)
        return std::optional<SearchHit>{};
    for (json::Element q : quotes) {
        std::string_view symbol, name;
        if (q["symbol"].get_string().get(symbol) != simdjson::SUCCESS || symbol.empty()) continue;
        if (q["longname"].get_string().get(name) != simdjson::SUCCESS &&
            q["shortname"].get_string().get(name) != simdjson::SUCCESS)
            name = {};
        return std::optional<SearchHit>{SearchHit{std::string(symbol), std::string(name)}};
    }
    return std::optional<SearchHit>{};
}

hc::Request yearChartRequest(const std::string& stock) {
    return hc::Request{yearChartUrl(stock), quoteOptions()};
}

hc::Request chartRequest(const std::string& stock, std::string_view query) {
    return hc::Request{chartUrl(stock, query), quoteOptions()};
}

// The body of a quote service answer, or the failure in the words the pages show.
platform::Result<std::string> quoteBody(hc::Outcome answer) {
    if (!answer) {
        if (answer.error().kind == hc::FailureKind::Create)
            return platform::fail(platform::ErrorKind::Unavailable,
                                  "Fehler beim Erstellen der Anfrage: " + answer.error().message);
        return platform::fail(platform::ErrorKind::Unavailable,
                              "Fehler beim Abrufen der URL: " + answer.error().message);
    }
    // 404 is the service's answer for a symbol it does not know (delisted, mistyped); any other
    // status says nothing about the symbol.
    if (answer->status == 404)
        return platform::fail(platform::ErrorKind::NotFound,
                              "Fehler: HTTP Status " + answer->statusText());
    if (answer->status != 200)
        return platform::fail(platform::ErrorKind::Unavailable,
                              "Fehler: HTTP Status " + answer->statusText());
    if (answer->readError)
        return platform::fail(platform::ErrorKind::Unavailable,
                              "Fehler beim Lesen der Antwort: " + *answer->readError);
    return std::move(answer->body);
}

platform::Result<std::string> FetchYahooFinanceDataMax(const std::string& stock) {
    return fetch(fullHistoryChartUrl(stock));
}

hc::Request fullHistoryChartRequest(const std::string& stock) {
    return hc::Request{fullHistoryChartUrl(stock), quoteOptions()};
}

}  // namespace util

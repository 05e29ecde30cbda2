/*
 * Builds the quote service's addresses and fetches them: a symbol search, a year of daily prices,
 * or the whole monthly history. The answer's body is handed back unparsed. Single requests pass
 * through fetch and batches through getAll, but both end in bodyOf, which turns the outcome into
 * either the body or a German error text. The base address is shared between threads under a mutex
 * and is read anew for each address, so a new setting applies to the addresses built after it.
 */
#include "internal/util/yahoo_utils.h"

#include <chrono>
#include <mutex>

#include "internal/platform/http.h"
#include "internal/platform/http_client.h"

namespace util {

namespace {

// The service answers browsers only, so the client names itself as one.
constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/15.1 Safari/605.1.15";

// A stuck quote service must not hold a page request for ever; 15 s matches the rate requests.
constexpr std::chrono::seconds kQuoteTimeout{15};

std::mutex configMutex;
std::string quoteBaseUrl = "https://query1.finance.yahoo.com";

// Returns a copy, because a reference would be used after the lock is released. The lock is thus
// held for the copying alone and not while a request runs.
std::string baseUrl() {
    std::lock_guard lock(configMutex);
    return quoteBaseUrl;
}

namespace hc = platform::httpclient;

hc::GetOptions quoteOptions(std::chrono::milliseconds timeout = kQuoteTimeout) {
    return hc::GetOptions{.userAgent = kBrowserUserAgent, .timeout = timeout};
}

// The body of a quote service answer, or the failure in the words the pages show.
platform::Result<std::string> bodyOf(std::expected<hc::Answer, hc::Failure> answer) {
    if (!answer) {
        if (answer.error().kind == hc::FailureKind::Create)
            return platform::fail("Fehler beim Erstellen der Anfrage: " + answer.error().message);
        return platform::fail("Fehler beim Abrufen der URL: " + answer.error().message);
    }
    // The status is tested before the read error, so a 404 whose body broke off is reported by its
    // status. An answer other than 200 counts as a failure, even another 2xx code.
    if (answer->status != 200) return platform::fail("Fehler: HTTP Status " + answer->statusText());
    if (answer->readError)
        return platform::fail("Fehler beim Lesen der Antwort: " + *answer->readError);
    return std::move(answer->body);
}

platform::Result<std::string> fetch(const std::string& url,
                                    std::chrono::milliseconds timeout = kQuoteTimeout) {
    return bodyOf(hc::get(url, quoteOptions(timeout)));
}

// The symbol is encoded as a single path segment, so a slash or question mark in it can't change
// the address. The query is appended as it is and must already be encoded.
std::string chartUrl(const std::string& stock, std::string_view query) {
    return baseUrl() + "/v8/finance/chart/" + http::encodePathSegment(stock) + "?" +
           std::string(query);
}

// One year of daily prices.
std::string yearChartUrl(const std::string& stock) {
    return chartUrl(stock, "range=1y&interval=1d&events=history");
}

}  // namespace

void configureQuoteService(std::string baseUrl) {
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
    // The trailing slashes are gone by now, since the paths added later begin with one: "host//"
    // has become "host".
    std::lock_guard lock(configMutex);
    quoteBaseUrl = std::move(baseUrl);
}

platform::Result<std::string> StockSearch(const std::string& query) {
    return fetch(baseUrl() + "/v1/finance/search?q=" + http::encodeQueryValue(query));
}

platform::Result<std::string> FetchYahooFinanceData(const std::string& stock) {
    return fetch(yearChartUrl(stock));
}

platform::Result<std::string> FetchYahooFinanceDataWithin(
    const std::string& stock, std::chrono::steady_clock::time_point deadline) {
    return fetch(yearChartUrl(stock), hc::timeoutUntil(deadline, kQuoteTimeout));
}

void FetchYahooFinanceDataAllWithin(
    const std::vector<std::string>& stocks, std::size_t parallel,
    std::chrono::steady_clock::time_point deadline,
    const std::function<void(std::size_t, platform::Result<std::string>)>& done) {
    std::vector<std::string> urls;
    urls.reserve(stocks.size());
    // The addresses keep the order of the stocks, so the index i passed to done is also the index
    // into the caller's list.
    for (const auto& stock : stocks) urls.push_back(yearChartUrl(stock));
    hc::getAll(urls, quoteOptions(), parallel, deadline,
               [&](std::size_t i, std::expected<hc::Answer, hc::Failure> answer) {
                   // A failed request reaches done as a failed Result under its own index, with
                   // the same texts as a single fetch.
                   done(i, bodyOf(std::move(answer)));
               });
}

platform::Result<std::string> FetchYahooFinanceDataMax(const std::string& stock) {
    // This asks for dividends alone as events and one price a month, which keeps the answer for a
    // long history small.
    return fetch(chartUrl(stock, "range=max&interval=1mo&events=div"));
}

}  // namespace util

// A cold view of a portfolio whose rates all have to be asked: 50 activities, each in a foreign
// currency on a date of its own (50 distinct (currency, date) pairs), against a rate service
// that answers every request after 50 ms. The rate cache is emptied before each view, as after
// a restart or once a day for every past date. Target: under 8 x 50 ms = 400 ms per view.
//
// Through the real server core on loopback, the activities stored in SQLite; the quote service
// answers at once with charts in the base currency, so the view needs no rate beyond the 50.
//
//     bench_cold_rates [views]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_service.h"
#include "browser_session.h"
#include "internal/currency/currency.h"
#include "internal/platform/time.h"
#include "test_server.h"
#include "timing.h"

namespace {

using Steady = bench::Clock;
using bench::median;
constexpr int kPairs = 50;
constexpr int kStocks = 5;
constexpr std::chrono::milliseconds kRateDelay{50};

const char* kChart =
    R"({"chart":{"result":[{"meta":{"currency":"EUR"},"indicators":{"quote":[{"close":[10,11]}]}}]}})";

platform::Time dayOf(int i) {
    return *platform::midnightUTC(platform::civilFromDays(platform::daysFromCivil(2024, 7, 1) + i));
}

std::string currencyOf(int i) {
    return i % 2 ? "USD" : "GBP";
}

}  // namespace

int main(int argc, char** argv) {
    const int views = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    std::map<std::string, std::string> charts, rates;
    for (int s = 0; s < kStocks; ++s) charts[fmt::format("/v8/finance/chart/S{}", s)] = kChart;
    for (int i = 0; i < kPairs; ++i)
        rates[fmt::format("/v4/historical/{}/{}", currencyOf(i), platform::dateText(dayOf(i)))] =
            R"({"rates":{"EUR":0.9}})";
    bench::BenchService quotes(charts), rateService(rates, kRateDelay), fallback({});

    std::vector<double> pageMs;
    std::size_t requests = 0;
    int mostInFlight = 0;
    {
        // The server's diagnostic lines (the DEBUG lines of every view) go to a file.
        testsupport::StdoutCapture quiet;
        app::Settings settings;
        settings.quoteBaseUrl = quotes.baseUrl();
        settings.rateBaseUrl = rateService.baseUrl();
        settings.fallbackRateBaseUrl = fallback.baseUrl();
        testsupport::TestServer server(settings);
        testsupport::BrowserSession anna("127.0.0.1", server.port());
        if (!anna.signIn("anna")) return 1;
        auto created =
            anna.post("/portfolio/create", {{"name", "Bench"}, {"base_currency", "EUR"}});
        if (!created || created->status != 303) return 1;
        const std::string path = created->get_header_value("Location");
        const std::string id = path.substr(path.rfind('/') + 1);
        for (int i = 0; i < kPairs; ++i)
            if (!server.db().exec("INSERT INTO activities (portfolio_id, stock, type, amount, "
                                  "price, currency, date) VALUES (?, ?, 'BUY', 1, 10, ?, ?)",
                                  {id, fmt::format("S{}", i % kStocks), currencyOf(i),
                                   platform::formatStorage(dayOf(i))}))
                return 1;

        for (int v = 0; v < views; ++v) {
            util::ClearCache();
            rateService.clearAsked();
            const auto t0 = Steady::now();
            auto r = anna.get(path);
            pageMs.push_back(bench::msSince(t0));
            if (!r || r->status != 200) {
                std::fprintf(stderr, "view failed\n");
                return 1;
            }
            requests = rateService.asked();
            mostInFlight = std::max(mostInFlight, rateService.mostInFlight());
        }
    }
    std::printf(
        "Cold view, %d distinct (currency, date) pairs, rate service answering after %lld ms "
        "(%d views)\n\n",
        kPairs, static_cast<long long>(kRateDelay.count()), views);
    std::printf("| page ms (median) | fastest | slowest | rate requests/view | most in flight |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    std::printf("| %.0f | %.0f | %.0f | %zu | %d |\n", median(pageMs),
                *std::min_element(pageMs.begin(), pageMs.end()),
                *std::max_element(pageMs.begin(), pageMs.end()), requests, mostInFlight);
    return 0;
}

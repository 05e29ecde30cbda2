// How the performance page scales with the number of activities (10 to 10,000 over 20 symbols,
// half of them in USD in a EUR portfolio, spread over the last year).
//
// In process: the computation (value and invested lines, the ranges' figures, realised sales,
// dividends per year) and the rendering of the page from gathered data in memory; once as the
// page was before benchmarks (a year, no benchmark line) and once with "Max" and a benchmark
// (the activities spread over five years, monthly closes before the last year, the benchmark's
// line and its figures).
// End to end: GET of the page through the real server core on loopback with fake quote and rate
// services answering at once; a repeated view, so the rates of the activities' dates and the
// daily series are kept and only the 20 charts are fetched (with five years: also their monthly
// full histories, and the default benchmark's chart and history). Target: 1,000 activities under
// 20 ms, growth no faster than linear; with "Max" and the benchmark under twice the one-year page.
//
//     bench_performance_page [iterations-scale]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_service.h"
#include "browser_session.h"
#include "internal/currency/currency.h"
#include "internal/currency/rate_series.h"
#include "internal/edition/full/templates/performance.h"
#include "internal/platform/html.h"
#include "internal/platform/url.h"
#include "internal/service/performance.h"
#include "test_server.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms;
namespace perf = service::performance;
constexpr int kSymbols = 20;
constexpr int kTradingDays = 252;
const std::vector<int> kSizes = {10, 100, 1000, 10000};

const perf::Day kToday = [] {
    const auto d = platform::civil(platform::systemClock().now()).date;
    return platform::daysFromCivil(d.year, d.month, d.day);
}();

std::string symbol(int i) {
    return fmt::format("SYM{:02d}", i);
}

// The trading days of the last year: five of every seven, up to today.
std::vector<perf::Day> tradingDays() {
    std::vector<perf::Day> days;
    for (perf::Day d = kToday; days.size() < kTradingDays; --d)
        if ((d + 4) % 7 < 5) days.push_back(d);
    std::reverse(days.begin(), days.end());
    return days;
}

// A year of daily closes as the quote service sends them, about 16 KB with the other lists.
std::string chartAnswer(const std::string& currency, double base) {
    std::string stamps, open, close, volume;
    int i = 0;
    for (perf::Day d : tradingDays()) {
        const char* sep = i ? "," : "";
        const double p = base + i * 0.13 + (i % 17) * 0.4;
        stamps += fmt::format("{}{}", sep, d * 86400 + 48600);
        open += fmt::format("{}{:.4f}", sep, p - 0.5);
        close += fmt::format("{}{:.4f}", sep, p);
        volume += fmt::format("{}{}", sep, 1000000 + i * 17);
        ++i;
    }
    return fmt::format(
        R"({{"chart":{{"result":[{{"meta":{{"currency":"{}","symbol":"X","gmtoffset":-14400}},)"
        R"("timestamp":[{}],"indicators":{{"quote":[{{"open":[{}],"high":[{}],"low":[{}],)"
        R"("close":[{}],"volume":[{}]}}]}}}}],"error":null}}}})",
        currency, stamps, open, open, open, close, volume);
}

model::Activity activity(int i, int spanDays = 365) {
    model::Activity a;
    a.ID = static_cast<std::uint64_t>(i + 1);
    a.PortfolioID = 1;
    const int s = i % kSymbols;
    a.Stock = symbol(s);
    a.Type = i % 10 == 7 ? "SELL" : i % 10 == 9 ? "DIVIDEND" : "BUY";
    a.Amount = a.Type == "DIVIDEND" ? 12.5 : 1 + i % 7;
    a.Price = 50 + s * 3 + (i % 13) * 0.25;
    a.Currency = s % 2 ? "USD" : "EUR";
    a.Date = *platform::midnightUTC(
        platform::civilFromDays(kToday - (spanDays - 1) + (i * 7) % spanDays));
    a.Note = "bench";
    return a;
}

// ---- In process ---------------------------------------------------------------------------

struct InProcessRow {
    int activities;
    double computeMs, renderMs;
};

// Five years: a close on every 21st day before the last year (as the monthly full-history
// charts give them), then the year's trading days.
std::vector<perf::Day> fiveYearDays() {
    std::vector<perf::Day> days;
    const std::vector<perf::Day> year = tradingDays();
    for (perf::Day d = kToday - 5 * 365; d < year.front(); d += 21) days.push_back(d);
    days.insert(days.end(), year.begin(), year.end());
    return days;
}

InProcessRow measureInProcess(int n, int scale, bool maxWithBenchmark) {
    perf::Input input;
    input.today = kToday;
    input.days = maxWithBenchmark ? fiveYearDays() : tradingDays();
    for (int s = 0; s < kSymbols; ++s) {
        perf::DailyCloses c{symbol(s), {}};
        int i = 0;
        for (perf::Day d : input.days) c.closes.emplace_back(d, 100 + s + i++ * 0.13);
        input.closes.push_back(std::move(c));
    }
    perf::DailyCloses index{"^GSPC", {}};
    {
        int i = 0;
        for (perf::Day d : input.days) index.closes.emplace_back(d, 4000 + i++ * 1.7);
    }
    for (int i = 0; i < n; ++i) {
        const model::Activity a = activity(i, maxWithBenchmark ? 5 * 365 : 365);
        const auto d = platform::civil(a.Date).date;
        input.activities.push_back({.day = platform::daysFromCivil(d.year, d.month, d.day),
                                    .id = a.ID,
                                    .stock = a.Stock,
                                    .type = a.Type,
                                    .shares = a.Amount,
                                    .price = a.Price * 0.91,
                                    .amount = a.Amount * 0.91});
    }
    model::Portfolio portfolio;
    portfolio.ID = 1;
    portfolio.Name = "Bench";
    portfolio.BaseCurrency = "EUR";
    std::vector<double> compute, render;
    const int iterations = std::max(5, scale * (n >= 10000 ? 20 : 100));
    for (int it = 0; it < iterations + 3; ++it) {
        const auto t0 = Clock::now();
        auto p = perf::compute(input);
        templates::BenchmarkChoice benchmark{.symbol = "^GSPC", .line = std::nullopt};
        if (maxWithBenchmark) benchmark.line = perf::benchmarkLine(p, index, kToday);
        const auto t1 = Clock::now();
        auto page = html::renderToString(
            templates::PortfolioPerformance(true, "anna", portfolio, {}, std::move(p),
                                            templates::PerformanceNotes{}, std::move(benchmark)));
        const auto t2 = Clock::now();
        if (!page) std::exit(1);
        if (it < 3) continue;
        compute.push_back(ms(t1 - t0));
        render.push_back(ms(t2 - t1));
    }
    return {n, median(compute), median(render)};
}

// ---- End to end ---------------------------------------------------------------------------

// Monthly closes over five years before the last year, as the full-history chart sends them.
std::string historyAnswer(const std::string& currency, double base) {
    std::string stamps, close;
    int i = 0;
    for (perf::Day d = kToday - 5 * 365; d < kToday; d += 30, ++i) {
        const char* sep = i ? "," : "";
        stamps += fmt::format("{}{}", sep, d * 86400 + 48600);
        close += fmt::format("{}{:.4f}", sep, base * 0.6 + i * 0.7);
    }
    return fmt::format(
        R"({{"chart":{{"result":[{{"meta":{{"currency":"{}","symbol":"X","gmtoffset":-14400}},)"
        R"("timestamp":[{}],"indicators":{{"quote":[{{"close":[{}]}}]}}}}],"error":null}}}})",
        currency, stamps, close);
}

// The page of n activities over the last year, or over five years with the default benchmark.
double measureEndToEnd(int n, int scale, bool fiveYears) {
    const int span = fiveYears ? 5 * 365 : 365;
    std::map<std::string, std::string> charts, rates, series;
    // The one-year chart by its path (as the fake reads it, decoded), the full history by its
    // request target (as sent, encoded).
    auto chartsOf = [&](const std::string& stock, const std::string& currency, double base) {
        charts["/v8/finance/chart/" + stock] = chartAnswer(currency, base);
        charts["/v8/finance/chart/" + http::encodePathSegment(stock) +
               "?range=max&interval=1mo&events=div"] = historyAnswer(currency, base);
    };
    for (int s = 0; s < kSymbols; ++s) chartsOf(symbol(s), s % 2 ? "USD" : "EUR", 100 + s);
    if (fiveYears) chartsOf("^GSPC", "USD", 4000);
    for (perf::Day d = kToday - span - 35; d <= kToday; ++d) {
        const std::string day = platform::dateText(platform::civilFromDays(d));
        rates["/v4/historical/USD/" + day] = R"({"base":"USD","rates":{"EUR":0.91}})";
    }
    rates["/v4/latest/USD"] = R"({"base":"USD","rates":{"EUR":0.92}})";
    // The line begins a year ago, or with the first activity (span - 1 days ago).
    const auto firstDay = std::min(perf::rangeStart("1J", kToday), kToday - (span - 1));
    std::string days;
    for (perf::Day d = firstDay - 7; d <= kToday; ++d)
        if ((d + 4) % 7 < 5)
            days += fmt::format("{}\"{}\":{{\"EUR\":0.9{}}}", days.empty() ? "" : ",",
                                platform::dateText(platform::civilFromDays(d)), d % 10);
    series[fmt::format("/{}..{}", platform::dateText(platform::civilFromDays(firstDay - 7)),
                       platform::dateText(platform::civilFromDays(kToday)))] =
        "{\"rates\":{" + days + "}}";
    bench::BenchService quotes(std::move(charts)), rateService(std::move(rates)),
        fallback(std::move(series));

    app::Settings settings;
    settings.quoteBaseUrl = quotes.baseUrl();
    settings.rateBaseUrl = rateService.baseUrl();
    settings.fallbackRateBaseUrl = fallback.baseUrl();
    testsupport::TestServer server(settings);
    util::ClearCache();
    util::clearRateSeriesForTests();
    testsupport::BrowserSession anna("127.0.0.1", server.port());
    if (!anna.signIn("anna")) std::exit(1);
    auto created = anna.post("/portfolio/create", {{"name", "Bench"}, {"base_currency", "EUR"}});
    if (!created || created->status != 303) std::exit(1);
    const std::uint64_t id = std::stoull(
        created->get_header_value("Location").substr(std::string("/portfolio/").size()));
    std::vector<model::Activity> activities;
    for (int i = 0; i < n; ++i) {
        activities.push_back(activity(i, span));
        activities.back().PortfolioID = id;
    }
    if (!server.db().insertAll(activities)) std::exit(1);
    const std::string path = "/portfolio/performance?id=" + std::to_string(id);

    std::vector<double> page;
    const int iterations = std::max(3, scale * (n >= 10000 ? 5 : 20));
    for (int i = 0; i < iterations + 1; ++i) {
        const auto t0 = Clock::now();
        auto r = anna.get(path);
        const auto t1 = Clock::now();
        if (!r || r->status != 200) {
            std::fprintf(stderr, "page failed\n");
            std::exit(1);
        }
        if (i > 0) page.push_back(ms(t1 - t0));  // the first view fills the caches
    }
    return median(page);
}

}  // namespace

int main(int argc, char** argv) {
    const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::vector<InProcessRow> inProcess, withBenchmark;
    for (int n : kSizes) inProcess.push_back(measureInProcess(n, scale, false));
    for (int n : kSizes) withBenchmark.push_back(measureInProcess(n, scale, true));
    std::vector<double> endToEnd, endToEndMax;
    {
        testsupport::StdoutCapture quiet;
        for (int n : kSizes) endToEnd.push_back(measureEndToEnd(n, scale, false));
        for (int n : kSizes) endToEndMax.push_back(measureEndToEnd(n, scale, true));
    }
    std::printf("| activities | compute ms | render ms | page end to end ms (warm) |\n");
    std::printf("|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < kSizes.size(); ++i)
        std::printf("| %d | %.3f | %.3f | %.2f |\n", inProcess[i].activities,
                    inProcess[i].computeMs, inProcess[i].renderMs, endToEnd[i]);
    std::printf("\nWith \"Max\" over five years and the benchmark line:\n\n");
    std::printf(
        "| activities | compute ms | render ms | total vs. one year without | "
        "page end to end ms (warm) | end to end vs. one year |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        const double before = inProcess[i].computeMs + inProcess[i].renderMs;
        const double after = withBenchmark[i].computeMs + withBenchmark[i].renderMs;
        std::printf("| %d | %.3f | %.3f | %.2fx | %.2f | %.2fx |\n", withBenchmark[i].activities,
                    withBenchmark[i].computeMs, withBenchmark[i].renderMs, after / before,
                    endToEndMax[i], endToEndMax[i] / endToEnd[i]);
    }
    return 0;
}

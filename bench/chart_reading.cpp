// Reading a portfolio view's chart answers: 20 one-year charts (about 16 KB each) read with the
// full chart record, as the position calculator reads them on every view, and once more with
// the metadata-only record the stock page uses. Prints the median and the fastest time per view
// over the rounds (on a shared machine the fastest moves least) and the median rate in MB/s.
//
//     bench_chart_reading [rounds]            # default 400
//
// For instruction counts that a loaded machine does not move:
//     valgrind --tool=callgrind --toggle-collect='*readView*' bench_chart_reading 20
// and divide the total by the number of views read (rounds + the warm-up rounds).
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/market/yahoo_utils.h"
#include "internal/model/quote.h"
#include "timing.h"
#include "year_chart.h"

namespace {

using bench::Clock;
using bench::median;
constexpr int kCharts = 20;
constexpr int kWarmUp = 5;

// Every chart of the view read with `parse`; the number of prices read, so that nothing is
// optimised away and a failed reading shows.
template <class Parse>
[[gnu::noinline]] std::size_t readView(const std::vector<std::string>& charts, Parse parse) {
    std::size_t points = 0;
    for (const auto& text : charts) {
        auto chart = parse(text);
        if (!chart) {
            std::fprintf(stderr, "reading failed: %s\n", chart.error().message.c_str());
            std::exit(1);
        }
        points += chart->Chart.Result.size();
        if constexpr (requires { chart->Chart.Result[0].Indicators; })
            points += chart->Chart.Result[0].Indicators.Quote[0].Close.size();
    }
    return points;
}

template <class Parse>
void row(const char* what, const std::vector<std::string>& charts, std::size_t bytes, int rounds,
         Parse parse) {
    std::vector<double> us;
    std::size_t points = 0;
    for (int r = 0; r < rounds + kWarmUp; ++r) {
        const auto t0 = Clock::now();
        points += readView(charts, parse);
        const auto t1 = Clock::now();
        if (r >= kWarmUp) us.push_back(bench::us(t1 - t0));
    }
    const double m = median(us);
    std::printf("| %s | %.0f | %.0f | %.0f | %zu |\n", what, m,
                *std::min_element(us.begin(), us.end()), static_cast<double>(bytes) / m,
                points / static_cast<std::size_t>(rounds + kWarmUp));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    std::vector<std::string> charts;
    std::size_t bytes = 0;
    for (int s = 0; s < kCharts; ++s) {
        charts.push_back(benchdata::yearChart(s % 2 ? "USD" : "EUR", 100 + s));
        bytes += charts.back().size();
    }
    std::printf("%d charts, %zu bytes per view, median of %d rounds\n\n", kCharts, bytes, rounds);
    std::printf(
        "| record | µs per view | fastest µs | MB/s | values per view |\n"
        "|---|---|---|---|---|\n");
    row("full chart (position calculator)", charts, bytes, rounds,
        [](const std::string& t) { return util::parseYahooChartResponse(t); });
    row("metadata only (stock page)", charts, bytes, rounds,
        [](const std::string& t) { return model::parseYahooChartResponse(t); });
}

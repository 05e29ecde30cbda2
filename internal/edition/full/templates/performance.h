#pragma once
// The full program's performance page of a portfolio: the value and invested lines with range
// buttons that redraw them in the browser (a year of daily closes, monthly ones before it), the
// line of the same money flows in a benchmark, the figures of the chosen range and of the year
// beside the benchmark's with what each figure means, the realised sales and the dividends per
// year.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"
#include "internal/service/performance.h"

namespace templates {

// What the page says about figures that could not be had as asked.
struct PerformanceNotes {
    // Currencies whose daily rates were unavailable: their closes are converted at today's rate.
    std::vector<std::string> atTodaysRate;
    // Currencies without any rate: their closes enter unconverted.
    std::vector<std::string> unconverted;
    // The benchmark's chart could not be had: no line, no figures.
    bool benchmarkMissing = false;
    // The line reaches back beyond a year, where it has monthly closes only.
    bool monthlyBefore = false;
};

// The benchmark the page compares with, and its line where it could be drawn.
struct BenchmarkChoice {
    std::string symbol;
    std::optional<service::performance::Benchmark> line;
};

// The benchmarks the page offers; any other symbol may be entered.
inline constexpr std::pair<const char*, const char*> kOfferedBenchmarks[] = {
    {"^GSPC", "S&P 500"},
    {"^GDAXI", "DAX"},
    {"^STOXX50E", "Euro Stoxx 50"},
    {"URTH", "MSCI World (URTH)"}};

html::Component PortfolioPerformanceContent(model::Portfolio portfolio,
                                            service::performance::Performance performance,
                                            PerformanceNotes notes, BenchmarkChoice benchmark);

// The page in its frame, titled "Wertentwicklung: <name>".
html::Component PortfolioPerformance(bool authenticated, std::string username,
                                     model::Portfolio portfolio,
                                     std::vector<model::Portfolio> portfolios,
                                     service::performance::Performance performance,
                                     PerformanceNotes notes, BenchmarkChoice benchmark);

}  // namespace templates

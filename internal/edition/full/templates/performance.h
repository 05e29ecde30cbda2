#pragma once
// The full program's performance page of a portfolio: the value and invested lines of the last
// year with range buttons that redraw them in the browser, the figures of the chosen range and
// of the year, the realised sales and the dividends per year.
#include <string>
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
};

html::Component PortfolioPerformanceContent(model::Portfolio portfolio,
                                            service::performance::Performance performance,
                                            PerformanceNotes notes);

// The page in its frame, titled "Wertentwicklung: <name>".
html::Component PortfolioPerformance(bool authenticated, std::string username,
                                     model::Portfolio portfolio,
                                     std::vector<model::Portfolio> portfolios,
                                     service::performance::Performance performance,
                                     PerformanceNotes notes);

}  // namespace templates

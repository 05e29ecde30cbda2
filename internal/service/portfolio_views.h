#pragma once
// The figures of several portfolios shown on one page (the overview, a dashboard card's
// summary), each computed exactly as the portfolio's own page computes it. The charts are
// gathered first, each distinct symbol once whatever the number of portfolios holding it and
// several at a time; then every portfolio is computed from what was gathered.
#include <chrono>
#include <cstddef>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/service/position_calculator.h"

namespace service {

// Chart requests of one view in flight at once.
inline constexpr std::size_t kViewQuoteConcurrency = 8;
// All chart requests of one view share this much time, so that a hanging quote service holds a
// page for one request's time-out rather than one per wave of requests.
inline constexpr std::chrono::seconds kViewQuoteDeadline{15};

// The positions and summary of each portfolio, in the given order. `rates` is asked for every
// conversion; a view passes one that remembers its answers.
std::vector<PortfolioPositions> CalculatePortfolios(
    const std::vector<model::Portfolio>& portfolios, const QuoteSource& quotes,
    const RateSource& rates, const platform::Clock& clock = platform::systemClock(),
    std::size_t concurrency = kViewQuoteConcurrency);

// The same with the quote service under one view deadline and the currency module's rates
// remembered for the view.
std::vector<PortfolioPositions> CalculatePortfoliosForView(
    const std::vector<model::Portfolio>& portfolios, const RateSource& rates);

}  // namespace service

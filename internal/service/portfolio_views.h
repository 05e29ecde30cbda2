#pragma once
// The figures of several portfolios shown on one page (the overview, a dashboard card's
// summary), each computed exactly as the portfolio's own page computes it. What all of them need
// is gathered first, each distinct chart and rate once whatever the number of portfolios asking
// for it; then every portfolio is computed from what was gathered.
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/service/position_calculator.h"
#include "internal/service/view_data.h"

namespace service {

// The positions and summary of each portfolio, in the given order, from `data`.
std::vector<PortfolioPositions> CalculatePortfolios(
    const std::vector<model::Portfolio>& portfolios, const ViewData& data,
    const platform::Clock& clock = platform::systemClock());

struct PortfoliosView {
    ViewData data;                             // also what `needs` asked beyond the portfolios
    std::vector<PortfolioPositions> computed;  // in the order of the portfolios
};

// Gathers what the portfolios' calculations need, and `needs` besides, then computes them.
PortfoliosView CalculatePortfoliosForView(const std::vector<model::Portfolio>& portfolios,
                                          ViewNeeds needs = {});

}  // namespace service

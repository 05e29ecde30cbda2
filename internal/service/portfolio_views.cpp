/*
 * Computes the positions of several portfolios from one shared set of data. The needs of all
 * portfolios are merged first, gathered once, and the result is handed to a single calculator, so
 * the view carries both the data and what was computed from it.
 */
#include "internal/service/portfolio_views.h"

#include <utility>

namespace service {

std::vector<PortfolioPositions> CalculatePortfolios(const std::vector<model::Portfolio>& portfolios,
                                                    const ViewData& data,
                                                    const platform::Clock& clock) {
    PositionCalculator calculator(data, clock);
    std::vector<PortfolioPositions> out;
    out.reserve(portfolios.size());
    for (const auto& p : portfolios) {
        auto computed = calculator.CalculatePositions(p);
        if (computed) {
            out.push_back(std::move(*computed));
        } else {
            // A portfolio that fails still gets an entry, so results stay in step with the input
            // by index.
            PortfolioPositions empty;
            empty.summary.Currency = p.BaseCurrency;
            empty.summary.LastUpdated = clock.now();
            out.push_back(std::move(empty));
        }
    }
    return out;
}

PortfoliosView CalculatePortfoliosForView(const std::vector<model::Portfolio>& portfolios,
                                          ViewNeeds needs) {
    // Must finish before gather, which receives only the needs collected so far.
    for (const auto& p : portfolios) PositionCalculator::addNeeds(p, needs);
    PortfoliosView view{.data = gather(needs), .computed = {}};
    view.computed = CalculatePortfolios(portfolios, view.data);
    return view;
}

}  // namespace service

#include "internal/service/portfolio_views.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "internal/platform/worker_pool.h"

namespace service {

std::vector<PortfolioPositions> CalculatePortfolios(const std::vector<model::Portfolio>& portfolios,
                                                    const QuoteSource& quotes,
                                                    const RateSource& rates,
                                                    const platform::Clock& clock,
                                                    std::size_t concurrency) {
    std::set<std::string> distinct;
    for (const auto& p : portfolios)
        for (const auto& a : p.Activities) distinct.insert(a.Stock);
    const std::vector<std::string> stocks(distinct.begin(), distinct.end());

    std::vector<std::optional<QuoteSource::Chart>> bodies(stocks.size());
    auto arrived = [&](std::size_t i, QuoteSource::Chart chart) { bodies[i] = std::move(chart); };
    if (quotes.all) {
        quotes.all(stocks, concurrency, arrived);
    } else {
        platform::WorkerPool::shared().forEach(
            stocks.size(), concurrency, [&](std::size_t i) { arrived(i, quotes(stocks[i])); });
    }
    auto gathered = std::make_shared<std::map<std::string, QuoteSource::Chart>>();
    for (std::size_t i = 0; i < stocks.size(); ++i)
        gathered->emplace(stocks[i], bodies[i] ? std::move(*bodies[i])
                                               : platform::fail("no answer before the deadline"));

    // Every chart is already here: the calculator asks this source one stock after the other
    // and none goes out again.
    QuoteSource fromGathered([gathered](const std::string& stock) -> QuoteSource::Chart {
        if (auto it = gathered->find(stock); it != gathered->end()) return it->second;
        return platform::fail("no chart gathered for " + stock);
    });
    PositionCalculator calculator(
        fromGathered, rates, clock,
        PositionCalculatorOptions{.quoteConcurrency = 1, .memoiseRates = false});
    std::vector<PortfolioPositions> out;
    out.reserve(portfolios.size());
    for (const auto& p : portfolios) {
        auto computed = calculator.CalculatePositions(p);
        if (computed) {
            out.push_back(std::move(*computed));
        } else {
            PortfolioPositions empty;
            empty.summary.Currency = p.BaseCurrency;
            empty.summary.LastUpdated = clock.now();
            out.push_back(std::move(empty));
        }
    }
    return out;
}

std::vector<PortfolioPositions> CalculatePortfoliosForView(
    const std::vector<model::Portfolio>& portfolios, const RateSource& rates) {
    return CalculatePortfolios(portfolios, quoteServiceWithin(kViewQuoteDeadline), rates);
}

}  // namespace service

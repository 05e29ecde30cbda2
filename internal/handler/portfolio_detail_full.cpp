// The full program's portfolio page: every view recomputes the positions and the summary from
// the stored activities.
#include <chrono>
#include <memory>

#include "internal/handler/page_answer.h"
#include "internal/handler/portfolio.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/log.h"
#include "internal/service/position_calculator.h"
#include "internal/service/view_sources.h"
#include "internal/util/currency.h"
#include "internal/web/templates/portfolio_detail_full.h"

namespace handler {

namespace {

// Chart requests of one view in flight at once.
constexpr std::size_t kQuoteConcurrency = 8;
// All chart requests of one view share this much time, so that a hanging quote service holds a
// page for one request's time-out rather than one per wave of requests.
constexpr std::chrono::seconds kViewQuoteDeadline{15};

// The page's "rate of the date, else today's" over the view's remembered rates, so that the
// transaction list asks nothing the calculation already asked, failures included. It follows
// util::GetExchangeRateWithFallback step by step, with the same error text.
templates::RateLookup viewRateLookup(service::RateSource rates) {
    return [rates = std::move(rates)](
               const std::string& from, const std::string& to,
               const platform::Time& date) -> platform::Result<util::RateWithFallback> {
        auto historical = rates.convertHistorical(1.0, from, to, date);
        if (historical) return util::RateWithFallback{*historical, true};
        auto current = rates.convert(1.0, from, to);
        if (current) return util::RateWithFallback{*current, false};
        return platform::fail(
            fmt::format("both historical ({}) and current ({}) rate fetching failed",
                        historical.error().message, current.error().message));
    };
}

}  // namespace

TransactionCells transactionCells(const std::string& baseCurrency) {
    auto rates = std::make_shared<templates::RateLookup>(
        viewRateLookup(service::memoiseRates(service::currencyModule())));
    return TransactionCells{
        .price =
            [rates, baseCurrency](const model::Activity& a) {
                return templates::getConvertedPrice(a, baseCurrency, *rates);
            },
        .total =
            [rates, baseCurrency](const model::Activity& a) {
                return templates::getConvertedTotalWithFallbackInfo(a, baseCurrency, *rates);
            },
    };
}

void PortfolioDetailHandler(const http::Request& req, http::Response& res) {
    auto page = loadPortfolioPage(req, res);
    if (!page) return;
    const model::Portfolio& portfolio = page->portfolio;

    platform::logLine("DEBUG: Starting position calculation for portfolio {} with {} activities",
                      portfolio.ID, portfolio.Activities.size());

    // One view asks each rate once and fetches its charts side by side; the figures and the
    // log lines are those of the plain sequential calculation.
    service::RateSource rates = service::memoiseRates(service::currencyModule());
    service::PositionCalculator calculator(
        service::quoteServiceWithin(kViewQuoteDeadline), rates, platform::systemClock(),
        service::PositionCalculatorOptions{.quoteConcurrency = kQuoteConcurrency,
                                           .memoiseRates = false});
    service::PortfolioPositions computed;
    if (auto result = calculator.CalculatePositions(portfolio)) {
        computed = std::move(*result);
    } else {
        platform::logLine("Error calculating positions: {}", result.error().message);
        computed.summary.Currency = portfolio.BaseCurrency;
        computed.summary.LastUpdated = platform::systemClock().now();
    }

    platform::logLine("DEBUG: Position calculation completed. Found {} positions",
                      computed.positions.size());
    for (std::size_t i = 0; i < computed.positions.size(); ++i) {
        const model::Position& p = computed.positions[i];
        platform::logLine("DEBUG: Position {}: {} - Shares: {:.4f}, Open: {}", i + 1, p.Stock,
                          p.Shares, p.IsOpen());
    }
    platform::logLine("DEBUG: Position summary - Total Value: {:.2f}, Total Cost: {:.2f}",
                      computed.summary.TotalValue, computed.summary.TotalCostBasis);

    std::vector<model::Portfolio> portfolios = getUserPortfolios(page->session.username);
    answerPage(
        res, templates::PortfolioDetail(page->session.authenticated, page->session.username,
                                        std::move(page->portfolio), std::move(portfolios),
                                        std::move(computed.positions), std::move(computed.summary),
                                        viewRateLookup(std::move(rates))));
}

}  // namespace handler

// The full program's portfolio page: every view recomputes the positions and the summary from
// the stored activities.
#include <memory>

#include "internal/edition/full/full.h"
#include "internal/edition/full/templates/portfolio_detail.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/log.h"
#include "internal/service/position_calculator.h"
#include "internal/service/view_data.h"
#include "internal/web/templates/portfolio_detail.h"

namespace handler {

namespace {

// The rates the converted cells of the `shown` activities ask: each foreign one's at its date.
void addCellNeeds(const std::string& baseCurrency, const std::vector<const model::Activity*>& shown,
                  service::ViewNeeds& needs) {
    // An activity already in the base currency needs no rate. The key is the date's text, so
    // several activities in one currency on one day ask for the same rate.
    for (const model::Activity* a : shown)
        if (a->Currency != baseCurrency)
            needs.ratesOrToday.insert({a->Currency, baseCurrency, platform::dateText(a->Date)});
}

}  // namespace

// Gathers the outside data for the shown rows up front and returns functions that compute a cell
// on demand from what was gathered.
TransactionCells transactionCells(const model::Portfolio& portfolio,
                                  const model::ActivityPage& shown) {
    const std::string& baseCurrency = portfolio.BaseCurrency;
    service::ViewNeeds needs;
    std::vector<const model::Activity*> rows;
    for (const model::Activity& a : shown.rows) {
        // The pointers lead into shown.rows and serve only the addCellNeeds call below; none is
        // kept in the result.
        rows.push_back(&a);
        needs.splitHistories.insert(a.Stock);
    }
    addCellNeeds(baseCurrency, rows, needs);
    // Shared ownership, because the returned functions outlive this call: each holds a copy of
    // lookup, and with it the same gathered data, instead of a reference to a local.
    auto rates = std::make_shared<const service::ViewData>(service::gather(needs));
    auto lookup = [rates](const std::string& from, const std::string& to,
                          const platform::Time& date) {
        return rates->rateOrToday(from, to, date);
    };
    // baseCurrency is captured by value, which copies the string, so the cells don't depend on the
    // portfolio staying alive. The split book is built from splitBasis rather than from the shown
    // rows.
    return TransactionCells{
        .price =
            [lookup, baseCurrency](const model::Activity& a) {
                return templates::getConvertedPrice(a, baseCurrency, lookup);
            },
        .total =
            [lookup, baseCurrency](const model::Activity& a) {
                return templates::getConvertedTotalWithFallbackInfo(a, baseCurrency, lookup);
            },
        .splits = model::SplitBook(shown.splitBasis, rates->splits),
    };
}

// Turns positions into holdings and leaves the grouping to the allocation service. A position
// without a usable chart still counts, with its own currency and with instrument and exchange left
// empty.
std::vector<service::allocation::View> allocationViews(
    const std::vector<model::Position>& positions, const service::ViewData& data) {
    std::vector<service::allocation::Holding> holdings;
    for (const model::Position& p : positions) {
        // Written as a negated comparison so that a NaN value is dropped too, along with zero and
        // negative ones, which can't form a share of a whole.
        if (!p.IsOpen() || !(p.CurrentValue > 0)) continue;
        service::allocation::Holding h{.stock = p.Stock,
                                       .value = p.CurrentValue,
                                       .currency = p.Currency,
                                       .instrument = {},
                                       .exchange = {}};
        if (auto chart = data.chart(p.Stock); chart && !chart->Chart.Result.empty()) {
            const auto& meta = chart->Chart.Result.front().Meta;
            // The chart's currency replaces the position's only when the chart names one;
            // otherwise the value set above stays.
            if (!meta.Currency.empty()) h.currency = service::chartCurrency(*chart);
            h.instrument = meta.Instrument;
            h.exchange = meta.Exchange;
        }
        holdings.push_back(std::move(h));
    }
    return service::allocation::views(holdings);
}

// Runs in a fixed order: load the page, note every need, gather once, calculate, then render.
// Calculation and rendering both read from the same gathered data.
void PortfolioDetailHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    // The view's dozen log lines go out in one write.
    platform::LogBatch log;
    auto page = loadPortfolioPage(ctx, req, res);
    // Without a page there is nothing to compute, and the handler adds nothing to the response
    // itself.
    if (!page) return;
    const model::Portfolio& portfolio = page->portfolio;

    platform::logLine("DEBUG: Starting position calculation for portfolio {} with {} activities",
                      portfolio.ID, portfolio.Activities.size());

    // Everything the calculation and the page ask from outside is gathered first, side by side;
    // the figures and the log lines are those of the sequential calculation.
    service::ViewNeeds needs;
    service::PositionCalculator::addNeeds(portfolio, needs);
    // Adds to the same needs as the calculator, so one gather serves both. Only the recent
    // activities are asked for, since these are the rows whose cells are converted.
    addCellNeeds(portfolio.BaseCurrency, templates::recentActivities(portfolio.Activities), needs);
    const service::ViewData gathered = service::gather(needs);

    // Holds on to the gathered data for its figures, so gathered is declared before it and
    // outlives it.
    service::PositionCalculator calculator(gathered, ctx.clock);
    service::PortfolioPositions computed;
    // A failed calculation doesn't fail the request: the page is still rendered, with no
    // positions, and the summary gets its currency and time here because the calculator delivered
    // none.
    if (auto result = calculator.CalculatePositions(portfolio)) {
        computed = std::move(*result);
    } else {
        platform::logLine("Error calculating positions: {}", result.error().message);
        computed.summary.Currency = portfolio.BaseCurrency;
        computed.summary.LastUpdated = ctx.clock.now();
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

    // The full list of the user's portfolios goes to the page beside the one being shown.
    std::vector<model::Portfolio> portfolios =
        getUserPortfolios(ctx.database, page->session.username);
    // Built before the portfolio is handed on: the arguments are made in no fixed order.
    model::SplitBook splits(portfolio.Activities, gathered.splits);
    // Has to run before the call below, which moves computed.positions away. From that call on,
    // the portfolio reference also names a moved-from object and must not be read.
    auto allocation = allocationViews(computed.positions, gathered);
    answerPage(
        res, templates::PortfolioDetail(
                 page->session.authenticated, page->session.username, std::move(page->portfolio),
                 std::move(portfolios), std::move(computed.positions), std::move(computed.summary),
                 std::move(splits), std::move(computed.withoutPrice),
                 [&gathered](const std::string& from, const std::string& to,
                             const platform::Time& date) {
                     // Captured by reference, unlike the shared data in transactionCells: gathered
                     // is a local of this handler and lives until answerPage has returned. Keeping
                     // this function any longer would leave it dangling.
                     return gathered.rateOrToday(from, to, date);
                 },
                 std::move(allocation)));
}

}  // namespace handler

#pragma once
// Turns the stored activities of one portfolio into one position per stock and the portfolio's
// totals, every figure in the base currency. Runs on every view of a portfolio page; nothing it
// computes is kept.
//
// The calculator is a function of the activities, a clock and two sources (quotes and rates), so
// the arithmetic can be exercised with in-memory answers. The default wiring asks the quote
// service client and the currency module.
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "internal/model/activity.h"
#include "internal/model/portfolio.h"
#include "internal/model/position.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"
#include "internal/service/view_sources.h"
#include "internal/util/yahoo_utils.h"

namespace service {

// What one view of a portfolio shows: the kept positions, largest value first, and the totals.
struct PortfolioPositions {
    std::vector<model::Position> positions;
    model::PositionSummary summary;
};

// How one view asks its sources. The figures and log lines are the same with every choice.
struct PositionCalculatorOptions {
    // Chart requests of one view in flight at once. With 1 each chart is fetched when its stock
    // is computed; with more, all charts of the view are fetched before the calculation starts.
    std::size_t quoteConcurrency = 1;
    // Ask the rate source once per (from, to, date) within one view, failures included.
    bool memoiseRates = false;
};

// The quote service client as a quote source, every request with its own time-out.
QuoteSource quoteService();
// The quote service client as a quote source whose requests all end by one deadline, `budget`
// from now: a page view makes one, so that a hanging service holds it for one time-out only.
QuoteSource quoteServiceWithin(std::chrono::milliseconds budget);
// The currency module as a rate source.
RateSource currencyModule();

class PositionCalculator {
  public:
    using Options = PositionCalculatorOptions;

    // Quotes from the quote service client, rates from the currency module, the system clock.
    PositionCalculator();
    explicit PositionCalculator(Options options);
    PositionCalculator(QuoteSource quotes, RateSource rates,
                       const platform::Clock& clock = platform::systemClock(),
                       Options options = {});

    // The positions and summary of the portfolio's BaseCurrency and Activities. Never fails:
    // every failure of a source is absorbed by a fallback and logged on standard output.
    platform::Result<PortfolioPositions> CalculatePositions(
        const model::Portfolio& portfolio) const;

    // Activities by exact stock text, each list by date and, within a date, by id (the order of
    // entry), so that a purchase and a sale of one day count in the order they were recorded.
    static std::map<std::string, std::vector<model::Activity>> groupActivitiesByStock(
        const std::vector<model::Activity>& activities);

  private:
    // The sources one view asks: the calculator's own, or decorators of them for this view.
    // A stock's chart answer read as the full chart record, or the failure already worded as
    // the current-price warning shows it ("failed to fetch stock data: ...").
    using ChartSource =
        std::function<platform::Result<util::YahooChartResponse>(const std::string&)>;

    struct ViewSources {
        ChartSource charts;
        RateSource rates;
    };

    platform::Result<model::Position> calculateStockPosition(
        const ViewSources& sources, const std::string& stock,
        const std::vector<model::Activity>& activities, const std::string& baseCurrency) const;
    platform::Result<double> getCurrentPrice(const ViewSources& sources, const std::string& stock,
                                             const std::string& baseCurrency) const;
    platform::Result<double> convertToBaseCurrency(const ViewSources& sources, double amount,
                                                   const std::string& fromCurrency,
                                                   const std::string& toCurrency,
                                                   const platform::Time& date) const;

    QuoteSource quotes_;
    RateSource rates_;
    const platform::Clock* clock_;
    Options options_;
};

}  // namespace service

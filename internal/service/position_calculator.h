#pragma once
// Turns the stored activities of one portfolio into one position per stock and the portfolio's
// totals, every figure in the base currency. Runs on every view of a portfolio page; nothing it
// computes is kept.
//
// The calculation is a function of the activities, what the view gathered from outside (charts
// and rates, see view_data.h) and a clock: it never waits on a service itself, so its arithmetic
// is exercised with gathered data built in memory.
#include <map>
#include <string>
#include <vector>

#include "internal/model/activity.h"
#include "internal/model/pence.h"
#include "internal/model/portfolio.h"
#include "internal/model/position.h"
#include "internal/model/split_book.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"
#include "internal/service/view_data.h"

namespace service {

// The pence rule of every calculation (model/pence.h).
using model::inPounds;
using model::PricedActivity;

// What one view of a portfolio shows: the kept positions, largest value first, and the totals.
struct PortfolioPositions {
    std::vector<model::Position> positions;
    model::PositionSummary summary;
    // The splits counted, by stock: those after the stock's first purchase or sale.
    std::map<std::string, std::vector<model::Split>> splits;
    // The open positions without a current price, by symbol: valued at their average cost.
    std::vector<std::string> withoutPrice;
};

class PositionCalculator {
  public:
    // Computes from `data`, which must outlive the calculator; `clock` stamps LastUpdated.
    explicit PositionCalculator(const ViewData& data,
                                const platform::Clock& clock = platform::systemClock());

    // What CalculatePositions of `portfolio` asks from outside, added to `needs`.
    static void addNeeds(const model::Portfolio& portfolio, ViewNeeds& needs);

    // The positions and summary of the portfolio's BaseCurrency and Activities. Never fails:
    // every failure of a source is absorbed by a fallback and logged on standard output.
    platform::Result<PortfolioPositions> CalculatePositions(
        const model::Portfolio& portfolio) const;

    // Activities by exact stock text, each list by date and, within a date, by id (the order of
    // entry), so that a purchase and a sale of one day count in the order they were recorded.
    static std::map<std::string, std::vector<model::Activity>> groupActivitiesByStock(
        const std::vector<model::Activity>& activities);

  private:
    platform::Result<model::Position> calculateStockPosition(
        const std::string& stock, const std::vector<model::Activity>& activities,
        const std::string& baseCurrency, const model::SplitBook& splits, bool& priced) const;
    platform::Result<double> getCurrentPrice(const std::string& stock,
                                             const std::string& baseCurrency) const;
    // The rate from one currency to the other on the date's day; 1 for the same currency.
    platform::Result<double> rateToBase(const std::string& fromCurrency,
                                        const std::string& toCurrency,
                                        const platform::Time& date) const;

    const ViewData* data_;
    const platform::Clock* clock_;
};

}  // namespace service

/*
 * Values one portfolio from data gathered beforehand, so nothing here sends a request. Control
 * runs in two passes: addNeeds records the charts and rates the activities will ask for, and once
 * those are gathered, CalculatePositions groups the activities by stock, runs each group through a
 * cost book and adds up the totals. Both passes must derive the same currency and date text for an
 * activity, because a rate is found only under the exact key it was gathered by. A missing rate or
 * price does not stop the calculation; a stored figure or the average cost takes its place.
 */
#include "internal/service/position_calculator.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "internal/model/pence.h"
#include "internal/platform/log.h"
#include "internal/service/average_cost.h"

namespace service {

// Only the addresses are kept, so the clock, like the data, has to outlive the calculator.
PositionCalculator::PositionCalculator(const ViewData& data, const platform::Clock& clock)
    : data_(&data), clock_(&clock) {}

void PositionCalculator::addNeeds(const model::Portfolio& portfolio, ViewNeeds& needs) {
    const std::string& base = portfolio.BaseCurrency;
    for (const auto& activity : portfolio.Activities) {
        // Every activity registers its stock, splits and dividends included, because the chart is
        // read for each group whatever it holds. Bases collect in a set, so portfolios sharing a
        // stock share its chart.
        needs.stocks[activity.Stock].insert(base);
        if (activity.Type == model::kSplit) continue;  // no money, nothing to convert
        // The currency is taken after the pence rule, as calculateStockPosition does before it
        // asks for the rate. The stored code could name a key that the calculation never looks up.
        const std::string currency = inPounds(activity).currency;
        if (currency != base)
            needs.rates.insert(RateKey{currency, base, platform::dateText(activity.Date)});
    }
}

platform::Result<PortfolioPositions> PositionCalculator::CalculatePositions(
    const model::Portfolio& portfolio) const {
    const auto byStock = groupActivitiesByStock(portfolio.Activities);
    // Built once from the activities of all stocks, before the loop, since each stock's
    // calculation reads its split adjustments from it.
    const model::SplitBook splits(portfolio.Activities, data_->splits);

    PortfolioPositions out;
    out.splits = splits.allApplied();
    double totalValue = 0, totalCostBasis = 0, totalUnrealizedPL = 0, totalRealizedPL = 0,
           totalDividends = 0;
    for (const auto& [stock, activities] : byStock) {
        bool priced = true;
        auto position =
            calculateStockPosition(stock, activities, portfolio.BaseCurrency, splits, priced);
        if (!position) {
            platform::logLine("Error calculating position for {}: {}", stock,
                              position.error().message);
            continue;
        }
        // A stock with nothing but dividends (no purchase, no counted sale) is not listed, and
        // its dividends stay out of the totals.
        if (!position->IsOpen() && !(position->TotalBought > 0) && !(position->TotalSold > 0)) {
            continue;
        }
        // Reads the position before the move below empties it. The groups come from a map, so the
        // symbols are appended in ascending order.
        if (!priced && position->IsOpen()) out.withoutPrice.push_back(stock);
        totalValue += position->CurrentValue;
        totalCostBasis += position->TotalCostBasis;
        totalUnrealizedPL += position->UnrealizedPL;
        totalRealizedPL += position->RealizedPL;
        totalDividends += position->TotalDividends;
        out.positions.push_back(std::move(*position));
    }

    // Dividends here are already net of fee and tax activities. With a cost basis of 1000, 100
    // unrealized, 50 realized and 50 in dividends, the return is 200, or 20 %. Without a cost
    // basis the percentage is 0 instead of a division by zero.
    const double totalReturn = totalUnrealizedPL + totalRealizedPL + totalDividends;
    out.summary = model::PositionSummary{
        .TotalValue = totalValue,
        .TotalCostBasis = totalCostBasis,
        .TotalUnrealizedPL = totalUnrealizedPL,
        .TotalRealizedPL = totalRealizedPL,
        .TotalDividends = totalDividends,
        .TotalReturn = totalReturn,
        .TotalReturnPct = totalCostBasis > 0 ? totalReturn / totalCostBasis * 100 : 0,
        .Currency = portfolio.BaseCurrency,
        .LastUpdated = clock_->now(),
    };

    // Positions of equal value keep the map's order by symbol, so the page does not reshuffle them
    // between views.
    std::stable_sort(out.positions.begin(), out.positions.end(),
                     [](const model::Position& a, const model::Position& b) {
                         return a.CurrentValue > b.CurrentValue;
                     });
    return out;
}

std::map<std::string, std::vector<model::Activity>> PositionCalculator::groupActivitiesByStock(
    const std::vector<model::Activity>& activities) {
    std::map<std::string, std::vector<model::Activity>> byStock;
    for (const auto& activity : activities) byStock[activity.Stock].push_back(activity);
    for (auto& [stock, list] : byStock) {
        std::stable_sort(list.begin(), list.end(),
                         [](const model::Activity& a, const model::Activity& b) {
                             // Compares the full timestamp, so the id decides only between
                             // activities with the very same instant. The order matters because a
                             // sale is settled against what the book holds when it arrives.
                             if (a.Date.unixNanos != b.Date.unixNanos) {
                                 return a.Date.unixNanos < b.Date.unixNanos;
                             }
                             return a.ID < b.ID;
                         });
    }
    return byStock;
}

namespace {

// An activity's four figures in the base currency.
struct InBase {
    double amount, price, fee, taxes;
};

// Converts at `rate`, looked up once for the activity. A figure that cannot be converted stays as
// stored (the price as it stands, for a pence activity the undivided one); for the amount and the
// price that is logged.
InBase inBase(const model::Activity& activity, const std::string& activityCurrency,
              double activityPrice, const std::string& baseCurrency,
              const platform::Result<double>& rate, const std::string& stock) {
    // One failed rate fails all four conversions alike, so the figures of an activity are either
    // all converted or all left as stored.
    auto convert = [&](double value) -> platform::Result<double> {
        if (!rate) return std::unexpected(rate.error());
        return activityCurrency == baseCurrency ? value : value * *rate;
    };
    // Amount and price start as the stored values, which is what remains when their conversion
    // fails below.
    InBase out{activity.Amount, activity.Price, 0, 0};
    // Runs for purchases and sales too, though their amount is a share count; the caller uses this
    // result only for dividends, fees and taxes.
    if (auto converted = convert(activity.Amount))
        out.amount = *converted;
    else
        platform::logLine("Warning: Could not convert currency for {}: {}", stock,
                          converted.error().message);
    if (auto converted = convert(activityPrice))
        out.price = *converted;
    else
        platform::logLine("Warning: Could not convert price for {}: {}", stock,
                          converted.error().message);
    // Falls back without a log line; the same failed rate has already been reported for the amount
    // and the price.
    out.fee = convert(activity.Fee).value_or(activity.Fee);
    out.taxes = convert(activity.Taxes).value_or(activity.Taxes);
    return out;
}

}  // namespace

// Feeds the activities through the book in the order given, so they must arrive sorted as
// groupActivitiesByStock leaves them, then values what the book still holds. `priced` is only ever
// set to false here; the caller sets it to true beforehand.
platform::Result<model::Position> PositionCalculator::calculateStockPosition(
    const std::string& stock, const std::vector<model::Activity>& activities,
    const std::string& baseCurrency, const model::SplitBook& splits, bool& priced) const {
    model::Position position;
    position.Stock = stock;
    position.BaseCurrency = baseCurrency;
    position.LastUpdated = clock_->now();

    AverageCostBook book;
    double totalDividends = 0, totalBought = 0, totalSold = 0, realizedPL = 0;

    for (const auto& stored : activities) {
        // Purchases and sales before a split count in today's shares, as the closes do.
        const model::Activity activity = splits.counted(stored);
        const auto [activityCurrency, activityPrice] = inPounds(activity);
        // One rate for the activity's four figures, looked up once.
        const InBase c = inBase(activity, activityCurrency, activityPrice, baseCurrency,
                                rateToBase(activityCurrency, baseCurrency, activity.Date), stock);

        // For purchases and sales the amount is a number of shares and is never converted.
        const double shares = activity.Amount;
        if (activity.Type == model::kBuy) {
            // Each purchase overwrites this, so the position shows the currency of the latest one.
            position.Currency = activityCurrency;
            book.buy(shares, c.price, c.fee, c.taxes);
            totalBought += shares;
        } else if (activity.Type == model::kSell) {
            // A sale the book gives no result for adds neither to the realized result nor to the
            // shares sold.
            if (auto realised = book.sell(shares, c.price, c.fee, c.taxes)) {
                realizedPL += *realised;
                totalSold += shares;
            }
        } else if (activity.Type == model::kDividend) {
            totalDividends += c.amount;
        } else if (activity.Type == model::kFee || activity.Type == model::kTax) {
            // Standalone fees and taxes reduce the dividends: 50 received and 12 of tax leave 38.
            // The sum can turn negative.
            totalDividends -= c.amount;
        }
    }

    const double totalShares = book.shares, totalCostBasis = book.costBasis;
    const double averageCostPrice = book.averageCost();

    // Without a price the shares are valued at their average cost.
    double currentPrice = averageCostPrice;
    if (auto price = getCurrentPrice(stock, baseCurrency)) {
        currentPrice = *price;
    } else {
        priced = false;
        platform::logLine("Warning: Could not get current price for {}: {}", stock,
                          price.error().message);
    }

    position.Shares = totalShares;
    position.AverageCostPrice = averageCostPrice;
    position.TotalCostBasis = totalCostBasis;
    position.CurrentPrice = currentPrice;
    position.CurrentValue = currentPrice * totalShares;
    // For 10 shares at 12 with a cost basis of 100, the value is 120 and the unrealized gain 20,
    // or 20 %.
    position.UnrealizedPL = totalShares * currentPrice - totalCostBasis;
    position.UnrealizedPLPct =
        totalCostBasis > 0 ? position.UnrealizedPL / totalCostBasis * 100 : 0;
    position.TotalDividends = totalDividends;
    position.TotalBought = totalBought;
    position.TotalSold = totalSold;
    position.RealizedPL = realizedPL;
    return position;
}

// Fails only when the chart is missing or holds no usable close; a missing rate does not make it
// fail.
platform::Result<double> PositionCalculator::getCurrentPrice(
    const std::string& stock, const std::string& baseCurrency) const {
    auto chart = data_->chart(stock);
    if (!chart) return std::unexpected(chart.error());
    auto quote = latestQuote(*chart, stock);
    if (!quote) return std::unexpected(quote.error());

    if (quote->currency != baseCurrency) {
        // Uses the day fixed when gathering began, not the clock, because today's rates were
        // stored under that text.
        auto rate = data_->rate(quote->currency, baseCurrency, data_->today);
        if (!rate) {
            // The price then enters in the stock's own currency.
            platform::logLine("Warning: Could not convert price from {} to {}: {}", quote->currency,
                              baseCurrency, rate.error().message);
            // This counts as a price found, so the stock is not listed among those without one.
            return quote->price;
        }
        return quote->price * *rate;
    }
    return quote->price;
}

platform::Result<double> PositionCalculator::rateToBase(const std::string& fromCurrency,
                                                        const std::string& toCurrency,
                                                        const platform::Time& date) const {
    // Returns before the lookup, matching addNeeds, which gathers no rate for activities already
    // in the base currency.
    if (fromCurrency == toCurrency) return 1.0;
    return data_->rate(fromCurrency, toCurrency, platform::dateText(date));
}

}  // namespace service

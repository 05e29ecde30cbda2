#include "internal/service/position_calculator.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "internal/platform/log.h"
#include "internal/platform/worker_pool.h"
#include "internal/util/currency.h"
#include "internal/util/yahoo_utils.h"

namespace service {

namespace {

// Reads one fetched chart answer, wording a failure as the current-price warning shows it.
platform::Result<util::YahooChartResponse> readChart(const platform::Result<std::string>& body) {
    if (!body) return platform::wrap("failed to fetch stock data: ", body.error());
    auto chart = util::parseYahooChartResponse(*body);
    if (!chart) return platform::wrap("failed to parse stock data: ", chart.error());
    return chart;
}

}  // namespace

PositionCalculator::PositionCalculator() : PositionCalculator(Options{}) {}

QuoteSource quoteService() {
    return [](const std::string& stock) { return util::FetchYahooFinanceData(stock); };
}

QuoteSource quoteServiceWithin(std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    return QuoteSource(
        [deadline](const std::string& stock) {
            return util::FetchYahooFinanceDataWithin(stock, deadline);
        },
        [deadline](const std::vector<std::string>& stocks, std::size_t parallel,
                   const QuoteSource::ChartSink& done) {
            util::FetchYahooFinanceDataAllWithin(stocks, parallel, deadline, done);
        });
}

RateSource currencyModule() {
    return RateSource{
        .convertHistorical =
            [](double amount, const std::string& from, const std::string& to,
               const platform::Time& date) {
                return util::ConvertCurrencyHistorical(amount, from, to, date);
            },
        .convert = [](double amount, const std::string& from,
                      const std::string& to) { return util::ConvertCurrency(amount, from, to); },
    };
}

PositionCalculator::PositionCalculator(Options options)
    : PositionCalculator(quoteService(), currencyModule(), platform::systemClock(), options) {}

PositionCalculator::PositionCalculator(QuoteSource quotes, RateSource rates,
                                       const platform::Clock& clock, Options options)
    : quotes_(std::move(quotes)), rates_(std::move(rates)), clock_(&clock), options_(options) {}

platform::Result<PortfolioPositions> PositionCalculator::CalculatePositions(
    const model::Portfolio& portfolio) const {
    const auto byStock = groupActivitiesByStock(portfolio.Activities);

    const QuoteSource& quotes = quotes_;
    ViewSources sources{[quotes](const std::string& stock) { return readChart(quotes(stock)); },
                        options_.memoiseRates ? memoiseRates(rates_) : rates_};
    if (options_.quoteConcurrency > 1) {
        // Every chart of the view is fetched and read up front, several at a time; the
        // calculation below then finds them ready, in its own order. Each chart is read as soon
        // as it arrives, while the others are still on their way.
        std::vector<std::string> stocks;
        for (const auto& [stock, activities] : byStock) stocks.push_back(stock);
        std::vector<std::optional<platform::Result<util::YahooChartResponse>>> read(stocks.size());
        auto arrived = [&](std::size_t i, platform::Result<std::string> body) {
            read[i] = readChart(body);
        };
        if (quotes.all) {
            quotes.all(stocks, options_.quoteConcurrency, arrived);
        } else {
            platform::WorkerPool::shared().forEach(
                stocks.size(), options_.quoteConcurrency,
                [&](std::size_t i) { arrived(i, quotes(stocks[i])); });
        }
        auto ready =
            std::make_shared<std::map<std::string, platform::Result<util::YahooChartResponse>>>();
        for (std::size_t i = 0; i < stocks.size(); ++i)
            ready->emplace(stocks[i], std::move(*read[i]));
        sources.charts = [ready, quotes](const std::string& stock) {
            if (auto it = ready->find(stock); it != ready->end()) return it->second;
            return readChart(quotes(stock));
        };
    }

    PortfolioPositions out;
    double totalValue = 0, totalCostBasis = 0, totalUnrealizedPL = 0, totalRealizedPL = 0,
           totalDividends = 0;
    for (const auto& [stock, activities] : byStock) {
        auto position = calculateStockPosition(sources, stock, activities, portfolio.BaseCurrency);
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
        totalValue += position->CurrentValue;
        totalCostBasis += position->TotalCostBasis;
        totalUnrealizedPL += position->UnrealizedPL;
        totalRealizedPL += position->RealizedPL;
        totalDividends += position->TotalDividends;
        out.positions.push_back(std::move(*position));
    }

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
                             if (a.Date.unixNanos != b.Date.unixNanos) {
                                 return a.Date.unixNanos < b.Date.unixNanos;
                             }
                             return a.ID < b.ID;
                         });
    }
    return byStock;
}

platform::Result<model::Position> PositionCalculator::calculateStockPosition(
    const ViewSources& sources, const std::string& stock,
    const std::vector<model::Activity>& activities, const std::string& baseCurrency) const {
    model::Position position;
    position.Stock = stock;
    position.BaseCurrency = baseCurrency;
    position.LastUpdated = clock_->now();

    double totalShares = 0, totalCostBasis = 0, totalDividends = 0, totalBought = 0, totalSold = 0,
           realizedPL = 0;

    for (const auto& activity : activities) {
        // Pence are turned into pounds for the price only; amount, fee and taxes stay as stored.
        std::string activityCurrency = activity.Currency;
        double activityPrice = activity.Price;
        if (activityCurrency == "GBp") {
            activityCurrency = "GBP";
            activityPrice = activity.Price / 100;
        }
        auto convert = [&](double value) {
            return convertToBaseCurrency(sources, value, activityCurrency, baseCurrency,
                                         activity.Date);
        };

        double convertedAmount = activity.Amount;
        if (auto converted = convert(activity.Amount)) {
            convertedAmount = *converted;
        } else {
            platform::logLine("Warning: Could not convert currency for {}: {}", stock,
                              converted.error().message);
        }
        // The fallback is the stored price as it stands, for a pence activity the undivided one.
        double convertedPrice = activity.Price;
        if (auto converted = convert(activityPrice)) {
            convertedPrice = *converted;
        } else {
            platform::logLine("Warning: Could not convert price for {}: {}", stock,
                              converted.error().message);
        }
        const double convertedFee = convert(activity.Fee).value_or(activity.Fee);
        const double convertedTaxes = convert(activity.Taxes).value_or(activity.Taxes);

        // For purchases and sales the amount is a number of shares and is never converted.
        const double shares = activity.Amount;
        if (activity.Type == model::kBuy) {
            position.Currency = activityCurrency;
            totalShares += shares;
            totalCostBasis += shares * convertedPrice + convertedFee + convertedTaxes;
            totalBought += shares;
        } else if (activity.Type == model::kSell) {
            // Average-cost method; a sale while no shares are held is ignored entirely.
            if (totalShares > 0) {
                const double avgCostPerShare = totalCostBasis / totalShares;
                const double soldValue = shares * convertedPrice - convertedFee - convertedTaxes;
                realizedPL += soldValue - shares * avgCostPerShare;
                totalShares -= shares;
                totalSold += shares;
                totalCostBasis -= shares * avgCostPerShare;
            }
        } else if (activity.Type == model::kDividend) {
            totalDividends += convertedAmount;
        } else if (activity.Type == model::kFee || activity.Type == model::kTax) {
            totalDividends -= convertedAmount;
        }
    }

    const double averageCostPrice = totalShares > 0 ? totalCostBasis / totalShares : 0;

    // Without a price the shares are valued at their average cost.
    double currentPrice = averageCostPrice;
    if (auto price = getCurrentPrice(sources, stock, baseCurrency)) {
        currentPrice = *price;
    } else {
        platform::logLine("Warning: Could not get current price for {}: {}", stock,
                          price.error().message);
    }

    position.Shares = totalShares;
    position.AverageCostPrice = averageCostPrice;
    position.TotalCostBasis = totalCostBasis;
    position.CurrentPrice = currentPrice;
    position.CurrentValue = currentPrice * totalShares;
    position.UnrealizedPL = totalShares * currentPrice - totalCostBasis;
    position.UnrealizedPLPct =
        totalCostBasis > 0 ? position.UnrealizedPL / totalCostBasis * 100 : 0;
    position.TotalDividends = totalDividends;
    position.TotalBought = totalBought;
    position.TotalSold = totalSold;
    position.RealizedPL = realizedPL;
    return position;
}

platform::Result<double> PositionCalculator::getCurrentPrice(
    const ViewSources& sources, const std::string& stock, const std::string& baseCurrency) const {
    auto chart = sources.charts(stock);
    if (!chart) return std::unexpected(chart.error());

    const auto& results = chart->Chart.Result;
    if (results.empty()) return platform::fail(fmt::format("no data found for stock {}", stock));
    const auto& result = results.front();

    // The latest close that is not zero; trailing nulls (read as 0) mark days without a close.
    double latestPrice = 0;
    if (!result.Indicators.Quote.empty()) {
        const auto& closes = result.Indicators.Quote.front().Close;
        for (auto it = closes.rbegin(); it != closes.rend(); ++it) {
            if (*it != 0) {
                latestPrice = *it;
                break;
            }
        }
    }
    if (latestPrice == 0) {
        return platform::fail(fmt::format("no valid price found for stock {}", stock));
    }

    std::string stockCurrency = result.Meta.Currency.empty() ? "USD" : result.Meta.Currency;
    if (stockCurrency == "GBp") {
        stockCurrency = "GBP";
        latestPrice /= 100;
    }

    if (stockCurrency != baseCurrency) {
        auto converted = sources.rates.convert(latestPrice, stockCurrency, baseCurrency);
        if (!converted) {
            // The price then enters in the stock's own currency.
            platform::logLine("Warning: Could not convert price from {} to {}: {}", stockCurrency,
                              baseCurrency, converted.error().message);
            return latestPrice;
        }
        return *converted;
    }
    return latestPrice;
}

platform::Result<double> PositionCalculator::convertToBaseCurrency(
    const ViewSources& sources, double amount, const std::string& fromCurrency,
    const std::string& toCurrency, const platform::Time& date) const {
    if (fromCurrency == toCurrency) return amount;
    return sources.rates.convertHistorical(amount, fromCurrency, toCurrency, date);
}

}  // namespace service

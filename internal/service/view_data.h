#pragma once
// What a page view needs from outside, gathered before anything is computed. The view lists the
// charts and rates its calculation and its page will ask for (ViewNeeds), gather() fetches them
// side by side under the view's deadlines, and the computation then reads them (ViewData)
// without waiting. A view of several portfolios lists all their needs together, so that each
// chart and each rate is asked once.
#include <compare>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "internal/currency/currency.h"
#include "internal/currency/rate_series.h"
#include "internal/market/yahoo_utils.h"
#include "internal/model/pence.h"
#include "internal/model/split_book.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace service {

// The exchange rate of a currency pair on a calendar date ("2025-07-04"). Whichever part of a
// view asks for the rate of a pair on a date, it is this one key, so it is looked up once.
struct RateKey {
    std::string from;
    std::string to;
    std::string date;

    auto operator<=>(const RateKey&) const = default;
};

// What a view will ask from outside.
struct ViewNeeds {
    // Each stock with the base currencies its current price is converted into (at today's rate
    // of the chart's currency, which only the chart tells).
    std::map<std::string, std::set<std::string>> stocks;
    // Rates of a date.
    std::set<RateKey> rates;
    // Rates of a date for which today's rate of the pair stands in when the lookup fails (the
    // converted cells of the transaction list).
    std::set<RateKey> ratesOrToday;
    // Today's rates of currency pairs (from, to).
    std::set<std::pair<std::string, std::string>> todaysRates;

    // Daily rate series over one range of days: of the pairs named, and, with `ofCharts`, of
    // each stock's chart currency (pounds for pence) into each of its base currencies once the
    // chart is read. Only pairs of known currency codes are asked.
    struct Series {
        std::int64_t fromDay = 0;
        std::int64_t toDay = 0;
        std::set<std::pair<std::string, std::string>> pairs;
        bool ofCharts = false;
    };
    std::optional<Series> series;
    // Stocks whose split history is needed without their chart (every stock above gets its
    // split history too).
    std::set<std::string> splitHistories;
    // Stocks whose full-history chart (monthly closes) is needed beside the one-year chart.
    std::set<std::string> fullHistories;
};

// A chart answer read as the full chart record, or the failure as the current-price warning
// words it ("failed to fetch stock data: ...", "failed to parse stock data: ...").
platform::Result<util::YahooChartResponse> readChart(const platform::Result<std::string>& body);

// One unit of a chart's figures as the calculations read it: 0.01 "GBP" for a chart in pence,
// else 1 of the chart's currency ("USD" when it names none).
model::Money chartUnit(const util::YahooChartResponse& chart);
// The currency a chart's prices are read in: chartUnit's.
std::string chartCurrency(const util::YahooChartResponse& chart);

// A stock's latest close from its chart, in pounds for a chart in pence, with the chart's
// currency ("USD" when it names none).
struct LatestQuote {
    double price = 0;
    std::string currency;
};
// Fails with "no data found for stock %s" or "no valid price found for stock %s".
platform::Result<LatestQuote> latestQuote(const util::YahooChartResponse& chart,
                                          const std::string& stock);

// What a view gathered.
struct ViewData {
    // The date text of the view's today.
    std::string today;
    // Each stock's chart as read, or its failure worded as the current-price warning shows it
    // ("failed to fetch stock data: ...", "failed to parse stock data: ...").
    std::map<std::string, platform::Result<util::YahooChartResponse>> charts;
    // Each full-history chart asked, by stock, read, or the failure.
    std::map<std::string, platform::Result<util::YahooChartResponse>> histories;
    // Each rate looked up, or the error of its lookup.
    std::map<RateKey, platform::Result<double>> rates;
    // Each series asked, by its pair, or the error of its request.
    std::map<std::pair<std::string, std::string>, platform::Result<util::RateSeries>> series;
    // Each stock's split history as the quote service reported it, or the failure to get it.
    model::SplitBook::Reported splits;

    // The chart of `stock`. The computation never waits: a stock the view did not gather fails.
    platform::Result<util::YahooChartResponse> chart(const std::string& stock) const;
    // The full-history chart of `stock`, likewise.
    platform::Result<util::YahooChartResponse> history(const std::string& stock) const;
    // The rate of (from, to) on the date text `date`: 1 for equal codes, else as gathered; a
    // rate the view did not gather fails.
    platform::Result<double> rate(const std::string& from, const std::string& to,
                                  const std::string& date) const;
    // The series of (from, to); null when the view did not gather it or it could not be had.
    const util::RateSeries* seriesOf(const std::string& from, const std::string& to) const;
    // The rate of the date of `date`, else today's, as the transaction list shows it.
    platform::Result<util::RateWithFallback> rateOrToday(const std::string& from,
                                                         const std::string& to,
                                                         const platform::Time& date) const;
};

// Gathers everything `needs` lists, on the calling thread, side by side: the charts at most 8 at
// a time, all given up 15 s from now; the rates through the process-wide cache and the rate
// services with their fallbacks, and the rate series, at most 8 requests at a time together,
// all given up 20 s from now (a
// request cut by that deadline fails at its step of the lookup as a time-out would). Each rate
// is looked up once, a failure included; today's rate of each stock's chart currency into each
// of its base currencies once the chart is read, and today's rate of a pair in ratesOrToday
// whose lookup failed. Each stock's split history, and each full-history chart asked, comes
// beside the charts under their deadline (a split history from the process's day-long memory
// where it has one).
ViewData gather(const ViewNeeds& needs);

}  // namespace service

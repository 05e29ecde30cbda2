#pragma once
// A portfolio's performance over time, computed from what its view gathered: the activities with
// their money figures already in the base currency (each at its own date's rate) and the daily
// closes of its stocks in the base currency (each at that day's rate). Pure: no source is asked,
// no clock is read, so every figure can be checked against a hand-computed table.
//
// Conventions the figures share:
// - A day is a calendar day, counted from 1970-01-01. An activity on a day without trading counts
//   on the next trading day of the value line.
// - Purchases cost their shares times price plus fee and taxes; sales bring their shares times
//   price less fee and taxes; dividends bring their amount, fee and tax activities take theirs.
//   Sales follow the average-cost rule of the position calculator (a sale while nothing is held
//   is ignored).
// - The value of a day is the holdings after that day's activities times each stock's close of
//   that day, or its last earlier close where the day has none (a zero close counts as none), or
//   its average cost where it has no close up to that day.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/model/activity.h"

namespace service::performance {

using Day = std::int64_t;

// One activity, its money in the base currency.
struct BookedActivity {
    Day day = 0;
    std::uint64_t id = 0;  // orders the activities of one day as they were recorded
    std::string stock;
    model::ActivityType type;
    double shares = 0;  // the stored amount: shares for purchases and sales
    double price = 0;   // converted at the activity's date
    double fee = 0;
    double taxes = 0;
    double amount = 0;  // the stored amount converted: the money of dividends, fees and taxes
};

// A stock's closes in the base currency, by ascending day.
struct DailyCloses {
    std::string stock;
    std::vector<std::pair<Day, double>> closes;
};

struct Input {
    std::vector<BookedActivity> activities;
    std::vector<DailyCloses> closes;  // may begin with one close before the first day
    std::vector<Day> days;            // the trading days of the value line, ascending
    Day today = 0;
};

struct Point {
    Day day = 0;
    double value = 0;
    double invested = 0;  // purchases minus sale proceeds since the first activity
};

// A money flow as the investor sees it: negative into the portfolio, positive out of it.
struct CashFlow {
    Day day = 0;
    double amount = 0;
};

struct IrrFailure {
    enum class Reason {
        TooShort,     // all flows fall on one day: nothing to annualise
        OneSigned,    // nothing comes back, or nothing went in
        NoRoot,       // the flows change sign, but no rate between -100 % and the bound fits
        SeveralRoots  // more than one rate fits; `roots` names them
    };
    Reason reason;
    std::vector<double> roots;
};

// The annualised internal rate of return r of the flows: the sum of amount * (1 + r)^-(years
// since the first flow) is zero, a year being 365 days. Found by a scan for brackets, each solved
// by Newton steps kept inside it, to 1e-10, so it cannot diverge; flows of one day are summed
// first.
std::expected<double, IrrFailure> annualisedIrr(std::span<const CashFlow> flows);

// The figures of one range of the value line, which begins at the last day of the line on or
// before `from` (or its first day) and ends at its last day.
struct RangeFigures {
    std::string id;  // "1M", "3M", "6M", "YTD", "1J", "3J", "5J", "Max"
    Day from = 0;    // first calendar day the range asks for
    Day startDay = 0;
    Day endDay = 0;
    double startValue = 0;
    double endValue = 0;
    // End value less start value less what went in, plus what came out, within the range.
    double gain = 0;
    // Daily returns chain-linked with the flows taken out; nothing while nothing was held.
    std::optional<double> timeWeighted;
    // The start value as the first flow in, the end value as the last flow out.
    std::expected<double, IrrFailure> moneyWeighted =
        std::unexpected(IrrFailure{IrrFailure::Reason::TooShort, {}});
    // The largest fall of the time-weighted index from its previous peak, as a fraction.
    double maxDrawdown = 0;
};

struct Sale {
    Day day = 0;
    double shares = 0;
    double proceeds = 0;  // net of fee and taxes
    double cost = 0;      // shares times the average cost of the moment
    double realised = 0;
};

struct RealisedStock {
    std::string stock;
    std::vector<Sale> sales;
    double total = 0;
};

struct YearDividends {
    int year = 0;
    double amount = 0;  // dividends less fee and tax activities
};

// What one point of the value line received since the one before.
struct PointFlows {
    double purchases = 0;  // into the portfolio, fee and taxes included
    double proceeds = 0;   // out of it, net of fee and taxes
    double income = 0;     // dividends less fee and tax activities
    double bought = 0;     // the shares bought, at the close of the point they count on
    double net() const { return -purchases + proceeds + income; }
};

struct Performance {
    std::vector<Point> series;
    std::vector<PointFlows> flows;        // one for each point of the series
    std::vector<RangeFigures> ranges;     // those of kRangeIds; empty without a value line
    std::vector<RealisedStock> realised;  // stocks with counted sales, by symbol
    double realisedTotal = 0;
    std::vector<YearDividends> dividends;  // every year with activities, ascending
    // Stocks bought that have no close at all: the value line counts them at their average
    // cost, as the portfolio page does.
    std::vector<std::string> withoutCloses;
};

Performance compute(const Input& input);

// The ranges the page offers, in the order of its buttons.
inline constexpr std::string_view kRangeIds[] = {"1M", "3M", "6M", "YTD", "1J", "3J", "5J", "Max"};

// The first calendar day a range asks for, seen from `today`; "Max" asks for everything.
Day rangeStart(std::string_view id, Day today);

// The figures of a range of a value line with the flows it received (one for each point).
RangeFigures rangeFigures(std::string_view id, Day today, const std::vector<Point>& series,
                          const std::vector<PointFlows>& flows);

// The figures of every range of kRangeIds, in that order.
std::vector<RangeFigures> everyRange(Day today, const std::vector<Point>& series,
                                     const std::vector<PointFlows>& flows);

// The same money flows invested in a benchmark instead: on each point's day what went into the
// portfolio buys units of the benchmark at its close of that day, and what came out (sale
// proceeds, dividends) sells units, so the line answers "what if every euro had gone into the
// index on the same days". A day before the benchmark's first close uses that first close.
struct Benchmark {
    std::string symbol;
    std::vector<Point> series;  // on the days of the portfolio's line; `invested` is the same
    std::vector<RangeFigures> ranges;
};
// Nothing when the benchmark has no close or the portfolio no value line.
std::optional<Benchmark> benchmarkLine(const Performance& portfolio, const DailyCloses& benchmark,
                                       Day today);

// The day of a chart's time stamp (seconds since 1970) in the exchange's offset (seconds east of
// UTC); nothing when the two cannot be added, as with an offset near the ends of the range that
// no exchange has but a broken or hostile answer may send, or when the day lies beyond the years
// a date may take (platform::dayOfTimestamp).
std::optional<Day> exchangeDay(std::int64_t timestamp, std::int64_t gmtOffset);

}  // namespace service::performance

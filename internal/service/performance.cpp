#include "internal/service/performance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>

#include "internal/platform/time.h"
#include "internal/service/average_cost.h"

namespace service::performance {

namespace {

constexpr double kDaysPerYear = 365.0;
// The bracket search runs over g = ln(1 + r), evenly, so that rates near -100 % and rates of
// many thousand per cent are both reached: g in [-20, 20] covers r from -99.999999998 % to
// 4.85e8, which even a week annualised stays within unless it multiplied the money.
constexpr double kLowestLog = -20, kHighestLog = 20, kLogStep = 0.05;
constexpr double kRateTolerance = 1e-10;

std::vector<CashFlow> summedByDay(std::span<const CashFlow> flows) {
    std::map<Day, double> byDay;
    for (const auto& f : flows) byDay[f.day] += f.amount;
    std::vector<CashFlow> out;
    out.reserve(byDay.size());
    for (const auto& [day, amount] : byDay) out.push_back({day, amount});
    return out;
}

// The rate whose net present value changes sign between the rates lo and hi, to the tolerance.
// Newton's method on g = ln(1 + r), where the value is a sum of exponentials and so smooth and
// convex for flows of one sign change, kept inside the shrinking bracket: a step that would leave
// it, or that does not at least halve the one before, is a bisection step instead. That cannot
// diverge, and near the root it converges in a handful of steps where bisection needs some
// forty, each summing every flow.
double solveInBracket(std::span<const CashFlow> flows, double lo, double hi) {
    const Day first = flows.front().day;
    std::vector<double> years;
    years.reserve(flows.size());
    for (const auto& f : flows) years.push_back(double(f.day - first) / kDaysPerYear);
    struct ValueSlope {
        double value = 0, slope = 0;
    };
    auto at = [&](double g) {
        ValueSlope v;
        for (std::size_t i = 0; i < flows.size(); ++i) {
            const double term = flows[i].amount * std::exp(-g * years[i]);
            v.value += term;
            v.slope -= years[i] * term;
        }
        return v;
    };
    double gLo = std::log1p(lo), gHi = std::log1p(hi);
    // A bracket reaching down to -100 % exactly has no finite logarithm at its foot.
    if (!std::isfinite(gLo)) gLo = gHi - 2 * (kHighestLog - kLowestLog);
    const bool loNegative = at(gLo).value < 0;
    double g = gLo + (gHi - gLo) / 2;
    double stepBefore = gHi - gLo;
    for (int i = 0; i < 200; ++i) {
        const ValueSlope v = at(g);
        if (v.value == 0) return std::expm1(g);
        if ((v.value < 0) == loNegative)
            gLo = g;
        else
            gHi = g;
        double next = g - v.value / v.slope;
        if (!std::isfinite(next) || next <= gLo || next >= gHi ||
            std::abs(next - g) > stepBefore / 2)
            next = gLo + (gHi - gLo) / 2;
        stepBefore = std::abs(next - g);
        // The step in g, seen as a step in the rate: (1 + r) dg.
        if (stepBefore * std::exp(next) <= kRateTolerance * 0.01 ||
            (gHi - gLo) * std::exp(gHi) <= kRateTolerance * 0.01)
            return std::expm1(next);
        g = next;
    }
    return std::expm1(g);
}

// A rate below the scan's lowest, as near -100 % as it lies. Scaled by (1 + r)^T, T the years to
// the last flow, the flows' value has no term that overflows however close 1 + r comes to 0, and
// as it reaches 0 only the last flow is left: a root lies below the scan when the last flow's
// sign differs from the value at the scan's lowest rate. Searched over g = ln(1 + r) down to
// where every earlier term is below the smallest double.
std::optional<double> rootBelowScan(const std::vector<CashFlow>& summed, double valueAtLowest) {
    const double lastFlow = summed.back().amount;
    if (lastFlow == 0 || valueAtLowest == 0 || (lastFlow < 0) == (valueAtLowest < 0))
        return std::nullopt;
    const Day first = summed.front().day, last = summed.back().day;
    auto scaled = [&](double g) {
        double sum = 0;
        for (const auto& f : summed)
            sum += f.amount * std::exp(g * double(last - f.day) / kDaysPerYear);
        return sum;
    };
    Day gap = last - first;
    for (const auto& f : summed)
        if (f.day != last) gap = std::min(gap, last - f.day);
    double lo = -800.0 * kDaysPerYear / double(gap), hi = kLowestLog;
    const bool lowSign = scaled(lo) < 0;
    for (int i = 0; i < 200 && hi - lo > 1e-13; ++i) {
        const double mid = lo + (hi - lo) / 2;
        const double v = scaled(mid);
        if (v == 0) return std::expm1(mid);
        if ((v < 0) == lowSign)
            lo = mid;
        else
            hi = mid;
    }
    return std::expm1(lo + (hi - lo) / 2);
}

int yearOf(Day day) {
    return platform::civilFromDays(day).year;
}

// The same day `months` months earlier, or that month's last day where it is shorter.
Day monthsBefore(Day today, int months) {
    namespace chr = std::chrono;
    const chr::year_month_day d{chr::sys_days{chr::days{today}}};
    const chr::year_month month = d.year() / d.month() - chr::months{months};
    const chr::day day = std::min(d.day(), (month / chr::last).day());
    return chr::sys_days{month / day}.time_since_epoch().count();
}

// The activities by day, those of one day in the order they were recorded.
std::vector<const BookedActivity*> inRecordedOrder(const std::vector<BookedActivity>& activities) {
    std::vector<const BookedActivity*> order;
    order.reserve(activities.size());
    for (const auto& a : activities) order.push_back(&a);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return a->day != b->day ? a->day < b->day : a->id < b->id;
    });
    return order;
}

// A stock's closes walked along the value line: the close of the day it was last moved to, or
// its last earlier close that is not zero.
struct CloseWalk {
    const DailyCloses* closes;
    std::size_t next = 0;
    double last = 0;

    void moveTo(Day day) {
        const auto& list = closes->closes;
        while (next < list.size() && list[next].first <= day) {
            if (list[next].second != 0) last = list[next].second;
            ++next;
        }
    }
};

// One walk for each stock that has a close other than zero, by symbol.
std::map<std::string, CloseWalk, std::less<>> closeWalks(const std::vector<DailyCloses>& closes) {
    std::map<std::string, CloseWalk, std::less<>> walks;
    for (const auto& c : closes) {
        if (std::ranges::any_of(c.closes, [](const auto& dc) { return dc.second != 0; }))
            walks.insert_or_assign(c.stock, CloseWalk{&c});
    }
    return walks;
}

// The activities replayed in order along the value line: each point of the line is written once
// every activity before its day is booked, with the holdings' value at its closes and the flows
// it received since the point before.
class Replay {
  public:
    explicit Replay(const Input& input) : input_(input), walks_(closeWalks(input.closes)) {
        out_.series.reserve(input.days.size());
        flows_.reserve(input.days.size());
    }

    void apply(const BookedActivity& a) {
        while (nextDay_ < input_.days.size() && input_.days[nextDay_] < a.day) writePoint();
        dividends_[yearOf(a.day)];  // every year with activities gets its row
        AverageCostBook& book = books_[a.stock];
        if (a.type == model::kBuy) {
            buy(a, book);
        } else if (a.type == model::kSell) {
            sell(a, book);
        } else if (a.type == model::kDividend) {
            dividends_[yearOf(a.day)] += a.amount;
            pending_.income += a.amount;
        } else if (a.type == model::kFee || a.type == model::kTax) {
            dividends_[yearOf(a.day)] -= a.amount;
            pending_.income -= a.amount;
        }
    }

    // The points after the last activity, and the figures drawn from the whole line.
    Performance finish() && {
        while (nextDay_ < input_.days.size()) writePoint();
        for (const auto& stock : bought_) {
            if (!walks_.contains(stock)) out_.withoutCloses.push_back(stock);
        }
        for (auto& [stock, r] : realised_) out_.realised.push_back(std::move(r));
        for (const auto& [year, amount] : dividends_) out_.dividends.push_back({year, amount});
        if (!out_.series.empty()) {
            out_.ranges = everyRange(input_.today, out_.series, flows_);
        }
        out_.flows = std::move(flows_);
        return std::move(out_);
    }

  private:
    void buy(const BookedActivity& a, AverageCostBook& book) {
        book.buy(a.shares, a.price, a.fee, a.taxes);
        bought_.insert(a.stock);
        boughtShares_[a.stock] += a.shares;
        const double cost = a.shares * a.price + a.fee + a.taxes;
        invested_ += cost;
        pending_.purchases += cost;
    }

    void sell(const BookedActivity& a, AverageCostBook& book) {
        const double avgCost = book.averageCost();
        auto pl = book.sell(a.shares, a.price, a.fee, a.taxes);
        if (!pl) return;
        const double proceeds = a.shares * a.price - a.fee - a.taxes;
        invested_ -= proceeds;
        pending_.proceeds += proceeds;
        auto& r = realised_[a.stock];
        r.stock = a.stock;
        r.sales.push_back({a.day, a.shares, proceeds, a.shares * avgCost, *pl});
        r.total += *pl;
        out_.realisedTotal += *pl;
    }

    // A stock without a close up to the day reached is valued at its average cost, as the
    // portfolio page values a stock without a price, so that its purchase is not a loss.
    double priceOf(const std::string& stock, const AverageCostBook& book) const {
        auto walk = walks_.find(stock);
        return walk != walks_.end() && walk->second.last != 0 ? walk->second.last
                                                              : book.averageCost();
    }

    void writePoint() {
        const Day day = input_.days[nextDay_++];
        for (auto& [stock, walk] : walks_) walk.moveTo(day);
        double value = 0;
        for (const auto& [stock, book] : books_) value += book.shares * priceOf(stock, book);
        for (const auto& [stock, shares] : boughtShares_)
            pending_.bought += shares * priceOf(stock, books_[stock]);
        boughtShares_.clear();
        out_.series.push_back({day, value, invested_});
        flows_.push_back(pending_);
        pending_ = {};
    }

    const Input& input_;
    // Each stock with closes walks its own list along the value line.
    std::map<std::string, CloseWalk, std::less<>> walks_;
    std::map<std::string, AverageCostBook, std::less<>> books_;
    std::map<std::string, RealisedStock, std::less<>> realised_;
    std::map<int, double> dividends_;
    std::set<std::string, std::less<>> bought_;
    // Shares bought since the last point, by stock: they join the line at its close.
    std::map<std::string, double, std::less<>> boughtShares_;
    double invested_ = 0;
    PointFlows pending_;
    std::vector<PointFlows> flows_;
    std::size_t nextDay_ = 0;
    Performance out_;
};

}  // namespace

RangeFigures rangeFigures(std::string_view id, Day today, const std::vector<Point>& series,
                          const std::vector<PointFlows>& flows) {
    RangeFigures r;
    r.id = std::string(id);
    r.from = rangeStart(id, today);
    std::size_t b = 0;
    while (b + 1 < series.size() && series[b + 1].day <= r.from) ++b;
    const std::size_t e = series.size() - 1;
    r.startDay = series[b].day;
    r.endDay = series[e].day;
    r.startValue = series[b].value;
    r.endValue = series[e].value;

    std::vector<CashFlow> cash;
    if (r.startValue != 0) cash.push_back({r.startDay, -r.startValue});
    double gain = r.endValue - r.startValue;
    double index = 1, peak = 1;
    bool held = false;
    for (std::size_t i = b + 1; i <= e; ++i) {
        const PointFlows& f = flows[i];
        gain += f.net();
        if (f.net() != 0) cash.push_back({series[i].day, f.net()});
        // What was held moves by itself up to the close; a purchase then joins at the close,
        // so that a top-up does not share in the move, and what it cost beyond the close's
        // value (its fee, a price above the close) is a loss of all the money then at work.
        // So no flow, however large against the holding, takes the day beyond what the holding
        // did and what the purchase lost.
        const double before = series[i - 1].value;
        const double kept = series[i].value - f.bought;     // the earlier holding at the close
        if (!(before > 0) && !(f.purchases > 0)) continue;  // nothing held, nothing put in
        double dayGrowth = before > 0 ? (kept + f.proceeds + f.income) / before : 1;
        if (f.purchases > 0) {
            const double atWork = (before > 0 ? kept : 0) + f.purchases;
            dayGrowth *= (atWork - f.purchases + f.bought) / atWork;
        }
        held = true;
        index *= dayGrowth;
        peak = std::max(peak, index);
        r.maxDrawdown = std::max(r.maxDrawdown, 1 - index / peak);
    }
    cash.push_back({r.endDay, r.endValue});
    r.gain = gain;
    if (held) r.timeWeighted = index - 1;
    r.moneyWeighted = annualisedIrr(cash);
    return r;
}

std::vector<RangeFigures> everyRange(Day today, const std::vector<Point>& series,
                                     const std::vector<PointFlows>& flows) {
    // Ranges that reach back to the line's first point ("3J", "5J" and "Max" of a line of a
    // year) have the same figures: they are computed once and only named apart.
    std::vector<RangeFigures> out;
    for (auto id : kRangeIds) {
        const Day from = rangeStart(id, today);
        if (!out.empty() && series.size() > 1 && from <= series.front().day &&
            out.back().startDay == series.front().day) {
            RangeFigures same = out.back();
            same.id = std::string(id);
            same.from = from;
            out.push_back(std::move(same));
            continue;
        }
        out.push_back(rangeFigures(id, today, series, flows));
    }
    return out;
}

std::expected<double, IrrFailure> annualisedIrr(std::span<const CashFlow> flows) {
    using Reason = IrrFailure::Reason;
    const auto summed = summedByDay(flows);
    if (summed.size() < 2 || summed.front().day == summed.back().day)
        return std::unexpected(IrrFailure{Reason::TooShort, {}});
    const bool anyIn = std::ranges::any_of(summed, [](const CashFlow& f) { return f.amount < 0; });
    const bool anyOut = std::ranges::any_of(summed, [](const CashFlow& f) { return f.amount > 0; });
    if (!anyIn || !anyOut) return std::unexpected(IrrFailure{Reason::OneSigned, {}});

    const Day first = summed.front().day;
    auto npv = [&](double rate) {
        const double logGrowth = std::log1p(rate);
        double sum = 0;
        for (const auto& f : summed)
            sum += f.amount * std::exp(-logGrowth * double(f.day - first) / kDaysPerYear);
        return sum;
    };

    // The scan walks the grid with one multiplication per flow and step: each flow's term at
    // the next point is its term at this one times exp(-step * years).
    std::vector<double> term, factor;
    term.reserve(summed.size());
    factor.reserve(summed.size());
    for (const auto& f : summed) {
        const double years = double(f.day - first) / kDaysPerYear;
        term.push_back(f.amount * std::exp(-kLowestLog * years));
        factor.push_back(std::exp(-kLogStep * years));
    }
    // Flows over more than about 35 years overflow the first term; they are scanned exactly.
    const bool incremental = std::ranges::all_of(term, [](double t) { return std::isfinite(t); });
    // Four running sums instead of one: the additions of a step no longer wait for each other
    // (bench_performance_page, 1,000 activities over five years with a benchmark, sixteen
    // solves: the page's computation 2.9 -> 2.0 ms). The order of the additions changes a sum
    // only in its last bits; a root is then found from the exact value.
    auto advanced = [&](double rate) {
        if (!incremental) return npv(rate);
        double s[4] = {0, 0, 0, 0};
        const std::size_t n = term.size();
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (std::size_t j = 0; j < 4; ++j) s[j] += term[i + j] *= factor[i + j];
        for (; i < n; ++i) s[0] += term[i] *= factor[i];
        return (s[0] + s[1]) + (s[2] + s[3]);
    };

    std::vector<double> roots;
    double prevRate = std::expm1(kLowestLog);
    double prevValue = incremental ? std::accumulate(term.begin(), term.end(), 0.0) : npv(prevRate);
    if (auto below = rootBelowScan(summed, prevValue)) roots.push_back(*below);
    if (prevValue == 0) roots.push_back(prevRate);
    const int steps = int(std::lround((kHighestLog - kLowestLog) / kLogStep));
    for (int k = 1; k <= steps; ++k) {
        const double rate = std::expm1(kLowestLog + k * kLogStep);
        const double value = advanced(rate);
        if (value == 0)
            roots.push_back(rate);
        else if (prevValue != 0 && (value < 0) != (prevValue < 0))
            roots.push_back(solveInBracket(summed, prevRate, rate));
        prevRate = rate;
        prevValue = value;
    }
    if (roots.empty()) return std::unexpected(IrrFailure{Reason::NoRoot, {}});
    if (roots.size() > 1) return std::unexpected(IrrFailure{Reason::SeveralRoots, roots});
    return roots.front();
}

Day rangeStart(std::string_view id, Day today) {
    if (id == "1M") return monthsBefore(today, 1);
    if (id == "3M") return monthsBefore(today, 3);
    if (id == "6M") return monthsBefore(today, 6);
    if (id == "YTD") return platform::daysFromCivil(yearOf(today), 1, 1) - 1;
    if (id == "3J") return monthsBefore(today, 36);
    if (id == "5J") return monthsBefore(today, 60);
    if (id == "Max") return platform::daysFromCivil(platform::kFirstYear, 1, 1);
    return monthsBefore(today, 12);
}

Performance compute(const Input& input) {
    Replay replay(input);
    for (const BookedActivity* a : inRecordedOrder(input.activities)) replay.apply(*a);
    return std::move(replay).finish();
}

std::optional<Benchmark> benchmarkLine(const Performance& portfolio, const DailyCloses& benchmark,
                                       Day today) {
    std::vector<std::pair<Day, double>> closes;
    for (const auto& c : benchmark.closes)
        if (c.second > 0) closes.push_back(c);
    if (closes.empty() || portfolio.series.empty()) return std::nullopt;

    Benchmark out;
    out.symbol = benchmark.stock;
    out.series.reserve(portfolio.series.size());
    std::size_t next = 0;
    // The same flows, but each purchase buys the benchmark at exactly its close, so what it
    // bought is worth what it cost: no fee or price above the close is lost there.
    std::vector<PointFlows> flows = portfolio.flows;
    double close = closes.front().second, units = 0;
    for (std::size_t i = 0; i < portfolio.series.size(); ++i) {
        const Point& p = portfolio.series[i];
        while (next < closes.size() && closes[next].first <= p.day) close = closes[next++].second;
        PointFlows& f = flows[i];
        f.bought = f.purchases;
        units += (f.purchases - f.proceeds - f.income) / close;
        out.series.push_back({p.day, units * close, p.invested});
    }
    out.ranges = everyRange(today, out.series, flows);
    return out;
}

std::optional<Day> exchangeDay(std::int64_t timestamp, std::int64_t gmtOffset) {
    return platform::dayOfTimestamp(timestamp, gmtOffset);
}

}  // namespace service::performance

#include "internal/service/performance.h"

#include <algorithm>
#include <cmath>
#include <map>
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

using DayFlows = PointFlows;

std::vector<CashFlow> summedByDay(std::span<const CashFlow> flows) {
    std::map<Day, double> byDay;
    for (const auto& f : flows) byDay[f.day] += f.amount;
    std::vector<CashFlow> out;
    out.reserve(byDay.size());
    for (const auto& [day, amount] : byDay) out.push_back({day, amount});
    return out;
}

// The rate r whose net present value changes sign between lo and hi, to the tolerance.
double bisect(const auto& npv, double lo, double hi) {
    double fLo = npv(lo);
    for (int i = 0; i < 200 && hi - lo > kRateTolerance * 0.01; ++i) {
        const double mid = lo + (hi - lo) / 2;
        const double fMid = npv(mid);
        if (fMid == 0) return mid;
        if ((fMid < 0) == (fLo < 0)) {
            lo = mid;
            fLo = fMid;
        } else {
            hi = mid;
        }
    }
    return lo + (hi - lo) / 2;
}

int yearOf(Day day) {
    return platform::civilFromDays(day).year;
}

Day monthsBefore(Day today, int months) {
    auto d = platform::civilFromDays(today);
    int m = d.month - 1 - months;
    int y = d.year + (m < 0 ? (m - 11) / 12 : m / 12);
    m = ((m % 12) + 12) % 12 + 1;
    return platform::daysFromCivil(y, m, std::min(d.day, platform::daysInMonth(y, m)));
}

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
        const DayFlows& f = flows[i];
        gain += f.net();
        if (f.net() != 0) cash.push_back({series[i].day, f.net()});
        // A flow counts at the end of its day, at that day's close, so that a top-up does not
        // share in the day's move; only where nothing was held the day before does the money put
        // in start the day. Either way a purchase's fee is that day's loss.
        const double before = series[i - 1].value;
        const double after = series[i].value + f.proceeds + f.income;
        if (!(before > 0) && !(f.purchases > 0)) continue;  // nothing held, nothing put in
        const double dayGrowth = before > 0 ? (after - f.purchases) / before : after / f.purchases;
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
    auto scanned = [&](double rate) {
        if (!incremental) return npv(rate);
        double sum = 0;
        for (double t : term) sum += t;
        return sum;
    };

    std::vector<double> roots;
    double prevRate = std::expm1(kLowestLog);
    double prevValue = scanned(prevRate);
    if (prevValue == 0) roots.push_back(prevRate);
    const int steps = int(std::lround((kHighestLog - kLowestLog) / kLogStep));
    for (int k = 1; k <= steps; ++k) {
        for (std::size_t i = 0; i < term.size(); ++i) term[i] *= factor[i];
        const double rate = std::expm1(kLowestLog + k * kLogStep);
        const double value = scanned(rate);
        if (value == 0)
            roots.push_back(rate);
        else if (prevValue != 0 && (value < 0) != (prevValue < 0))
            roots.push_back(bisect(npv, prevRate, rate));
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
    Performance out;

    std::vector<const BookedActivity*> order;
    order.reserve(input.activities.size());
    for (const auto& a : input.activities) order.push_back(&a);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return a->day != b->day ? a->day < b->day : a->id < b->id;
    });

    // Each stock with closes walks its own list along the value line.
    struct Walk {
        const DailyCloses* closes;
        std::size_t next = 0;
        double last = 0;
    };
    std::map<std::string, Walk, std::less<>> walks;
    for (const auto& c : input.closes) {
        if (std::ranges::any_of(c.closes, [](const auto& dc) { return dc.second != 0; }))
            walks.insert_or_assign(c.stock, Walk{&c});
    }

    std::map<std::string, AverageCostBook, std::less<>> books;
    std::map<std::string, RealisedStock, std::less<>> realised;
    std::map<int, double> dividends;
    std::set<std::string, std::less<>> bought;
    double invested = 0;
    DayFlows pending;
    std::vector<DayFlows> flows;
    out.series.reserve(input.days.size());
    flows.reserve(input.days.size());

    std::size_t nextDay = 0;
    auto emitPoint = [&] {
        const Day day = input.days[nextDay++];
        double value = 0;
        for (auto& [stock, walk] : walks) {
            const auto& list = walk.closes->closes;
            while (walk.next < list.size() && list[walk.next].first <= day) {
                if (list[walk.next].second != 0) walk.last = list[walk.next].second;
                ++walk.next;
            }
            if (auto book = books.find(stock); book != books.end())
                value += book->second.shares * walk.last;
        }
        out.series.push_back({day, value, invested});
        flows.push_back(pending);
        pending = {};
    };

    for (const BookedActivity* a : order) {
        while (nextDay < input.days.size() && input.days[nextDay] < a->day) emitPoint();
        dividends[yearOf(a->day)];  // every year with activities gets its row
        AverageCostBook& book = books[a->stock];
        if (a->type == model::kBuy) {
            book.buy(a->shares, a->price, a->fee, a->taxes);
            bought.insert(a->stock);
            const double cost = a->shares * a->price + a->fee + a->taxes;
            invested += cost;
            pending.purchases += cost;
        } else if (a->type == model::kSell) {
            const double avgCost = book.averageCost();
            if (auto pl = book.sell(a->shares, a->price, a->fee, a->taxes)) {
                const double proceeds = a->shares * a->price - a->fee - a->taxes;
                invested -= proceeds;
                pending.proceeds += proceeds;
                auto& r = realised[a->stock];
                r.stock = a->stock;
                r.sales.push_back({a->day, a->shares, proceeds, a->shares * avgCost, *pl});
                r.total += *pl;
                out.realisedTotal += *pl;
            }
        } else if (a->type == model::kDividend) {
            dividends[yearOf(a->day)] += a->amount;
            pending.income += a->amount;
        } else if (a->type == model::kFee || a->type == model::kTax) {
            dividends[yearOf(a->day)] -= a->amount;
            pending.income -= a->amount;
        }
    }
    while (nextDay < input.days.size()) emitPoint();

    for (const auto& stock : bought) {
        if (!walks.contains(stock)) out.withoutCloses.push_back(stock);
    }
    for (auto& [stock, r] : realised) out.realised.push_back(std::move(r));
    for (const auto& [year, amount] : dividends) out.dividends.push_back({year, amount});
    if (!out.series.empty()) {
        for (auto id : kRangeIds)
            out.ranges.push_back(rangeFigures(id, input.today, out.series, flows));
    }
    out.flows = std::move(flows);
    return out;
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
    double close = closes.front().second, units = 0;
    for (std::size_t i = 0; i < portfolio.series.size(); ++i) {
        const Point& p = portfolio.series[i];
        while (next < closes.size() && closes[next].first <= p.day) close = closes[next++].second;
        const PointFlows& f = portfolio.flows[i];
        units += (f.purchases - f.proceeds - f.income) / close;
        out.series.push_back({p.day, units * close, p.invested});
    }
    for (auto id : kRangeIds)
        out.ranges.push_back(rangeFigures(id, today, out.series, portfolio.flows));
    return out;
}

}  // namespace service::performance

// The performance page gathers like the portfolio page (the charts of its stocks and the rate of
// every activity's date, side by side), with one daily rate series per foreign currency in the
// same batch; then it computes without waiting.
#include "internal/edition/full/performance.h"

#include <map>
#include <set>

#include "internal/config/config.h"
#include "internal/currency/rate_series.h"
#include "internal/edition/full/templates/performance.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/service/performance.h"
#include "internal/service/position_calculator.h"
#include "internal/service/view_data.h"

namespace handler {

namespace {

namespace perf = service::performance;

// The series begins a week before the year, so that its first days (a weekend, a holiday) find
// an earlier rate.
constexpr perf::Day kSeriesLeadDays = 7;

perf::Day dayOf(const platform::Time& t) {
    const auto d = platform::civil(t).date;
    return platform::daysFromCivil(d.year, d.month, d.day);
}

// The activity's money in the base currency at the rate of its date, with the calculator's
// fallbacks: a price in pence becomes pounds; without a rate every figure enters unconverted,
// the price as stored.
perf::BookedActivity booked(const model::Activity& a, const std::string& base,
                            const service::ViewData& data) {
    const auto [currency, price] = service::inPounds(a);
    perf::BookedActivity b{.day = dayOf(a.Date),
                           .id = a.ID,
                           .stock = a.Stock,
                           .type = a.Type,
                           .shares = a.Amount,
                           .price = a.Price,
                           .fee = a.Fee,
                           .taxes = a.Taxes,
                           .amount = a.Amount};
    if (auto rate = data.rate(currency, base, platform::dateText(a.Date))) {
        b.price = price * *rate;
        b.fee = a.Fee * *rate;
        b.taxes = a.Taxes * *rate;
        b.amount = a.Amount * *rate;
    }
    return b;
}

struct Closes {
    std::vector<perf::DailyCloses> closes;
    std::set<perf::Day> days;
    templates::PerformanceNotes notes;
};

// Each stock's closes of the year in the base currency: at that day's rate from the series of
// the chart's currency, else at today's rate, else unconverted; a null close stays 0 (none).
Closes closesInBase(const std::set<std::string>& stocks, const std::string& base,
                    const service::ViewData& data, perf::Day firstDay, perf::Day lastDay) {
    Closes out;
    std::set<std::string> atToday, unconverted;
    for (const std::string& stock : stocks) {
        auto chart = data.chart(stock);
        if (!chart || chart->Chart.Result.empty()) continue;
        const auto& result = chart->Chart.Result.front();
        if (result.Indicators.Quote.empty()) continue;
        const auto& close = result.Indicators.Quote.front().Close;
        const model::Money perUnit = service::chartUnit(*chart);
        const std::string& currency = perUnit.currency;
        const double unit = perUnit.amount;
        const util::RateSeries* daily = nullptr;
        std::optional<double> today;
        if (currency != base) {
            daily = data.seriesOf(currency, base);
            if (auto r = data.rate(currency, base, data.today)) today = *r;
            if (!daily) (today ? atToday : unconverted).insert(currency);
        }
        perf::DailyCloses dc{.stock = stock, .closes = {}};
        auto inBase = [&](perf::Day day, double value) {
            double rate = 1;
            if (currency != base) {
                auto onDay = daily ? daily->on(day) : std::nullopt;
                rate = onDay ? *onDay : today.value_or(1);
            }
            return value * unit * rate;
        };
        // The last close before the range carries into its first days, which may have none (an
        // exchange holiday); it is no day of the line itself.
        std::optional<std::size_t> earlier;
        perf::Day earlierDay = 0;
        for (std::size_t i = 0; i < result.Timestamp.size() && i < close.size(); ++i) {
            const auto day = perf::exchangeDay(result.Timestamp[i], result.Meta.GMTOffset);
            if (!day) continue;
            if (*day < firstDay) {
                if (close[i] != 0) {
                    earlier = i;
                    earlierDay = *day;
                }
                continue;
            }
            if (*day > lastDay) continue;
            if (earlier) {
                dc.closes.emplace_back(earlierDay, inBase(earlierDay, close[*earlier]));
                earlier.reset();
            }
            dc.closes.emplace_back(*day, inBase(*day, close[i]));
            out.days.insert(*day);
        }
        out.closes.push_back(std::move(dc));
    }
    out.notes.atTodaysRate.assign(atToday.begin(), atToday.end());
    out.notes.unconverted.assign(unconverted.begin(), unconverted.end());
    return out;
}

}  // namespace

void PortfolioPerformanceHandler(const app::Context& ctx, const http::Request& req,
                                 http::Response& res) {
    auto page = loadPortfolioPageFromQuery(ctx, req, res, "PortfolioPerformanceHandler");
    if (!page) return;
    const model::Portfolio& portfolio = page->portfolio;
    const std::string& base = portfolio.BaseCurrency;

    const perf::Day today = dayOf(config::current().clock->now());
    const perf::Day firstDay = perf::rangeStart("1J", today);
    // The series of the activities' currencies, and of each chart's currency once the chart
    // has told it, come with the rest of the view's outside data.
    service::ViewNeeds needs;
    service::PositionCalculator::addNeeds(portfolio, needs);
    needs.series = service::ViewNeeds::Series{
        .fromDay = firstDay - kSeriesLeadDays, .toDay = today, .pairs = {}, .ofCharts = true};
    std::set<std::string> stocks;
    for (const model::Activity& a : portfolio.Activities) {
        stocks.insert(a.Stock);
        if (a.Type == model::kSplit) continue;
        needs.series->pairs.emplace(service::inPounds(a).currency, base);
    }
    const service::ViewData gathered = service::gather(needs);

    Closes closes = closesInBase(stocks, base, gathered, firstDay, today);
    perf::Input input{.activities = {},
                      .closes = std::move(closes.closes),
                      .days = {closes.days.begin(), closes.days.end()},
                      .today = today};
    input.activities.reserve(portfolio.Activities.size());
    // Shares bought before a split count in today's shares, as the split-adjusted closes do.
    const model::SplitBook splits(portfolio.Activities, gathered.splits);
    for (const model::Activity& a : portfolio.Activities)
        input.activities.push_back(booked(splits.counted(a), base, gathered));

    std::vector<model::Portfolio> portfolios =
        getUserPortfolios(ctx.database, page->session.username);
    answerPage(res,
               templates::PortfolioPerformance(page->session.authenticated, page->session.username,
                                               std::move(page->portfolio), std::move(portfolios),
                                               perf::compute(input), std::move(closes.notes)));
}

}  // namespace handler

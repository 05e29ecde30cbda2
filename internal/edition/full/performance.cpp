// The performance page gathers like the portfolio page (the charts of its stocks and the rate of
// every activity's date, side by side), with one daily rate series per foreign currency in the
// same batch; then it computes without waiting.
#include "internal/edition/full/performance.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "internal/config/config.h"
#include "internal/currency/rate_series.h"
#include "internal/db/database.h"
#include "internal/edition/full/templates/performance.h"
#include "internal/handler/own_data.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/log.h"
#include "internal/service/performance.h"
#include "internal/service/position_calculator.h"
#include "internal/service/view_data.h"

namespace handler {

namespace {

namespace perf = service::performance;

// The series begins a week before the year, so that its first days (a weekend, a holiday) find
// an earlier rate.
constexpr perf::Day kSeriesLeadDays = 7;

constexpr const char* kDefaultBenchmark = "^GSPC";

// A symbol as the quote service spells them ("^GSPC", "URTH", "SAP.DE", "EURUSD=X").
bool validBenchmark(std::string_view symbol) {
    return !symbol.empty() && symbol.size() <= 20 &&
           std::ranges::all_of(symbol, [](unsigned char c) {
               return std::isalnum(c) || c == '^' || c == '.' || c == '-' || c == '=' || c == '_';
           });
}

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

// A chart's closes by the exchange's day, in its own currency; a time stamp that names no day is
// left out.
std::vector<std::pair<perf::Day, double>> chartCloses(const util::YahooChartResponse& chart) {
    std::vector<std::pair<perf::Day, double>> out;
    if (chart.Chart.Result.empty()) return out;
    const auto& result = chart.Chart.Result.front();
    if (result.Indicators.Quote.empty()) return out;
    const auto& close = result.Indicators.Quote.front().Close;
    for (std::size_t i = 0; i < result.Timestamp.size() && i < close.size(); ++i)
        if (const auto day = perf::exchangeDay(result.Timestamp[i], result.Meta.GMTOffset))
            out.emplace_back(*day, close[i]);
    return out;
}

// Each stock's closes in the base currency: those of the one-year chart day by day, and before
// its first day those of the full-history chart month by month, where the view gathered one.
// Each close is converted at that day's rate from the series of the chart's currency, else at
// today's rate, else unconverted; a null close stays 0 (none).
Closes closesInBase(const std::set<std::string>& stocks, const std::string& base,
                    const service::ViewData& data, perf::Day firstDay, perf::Day lastDay) {
    Closes out;
    std::set<std::string> atToday, unconverted;
    for (const std::string& stock : stocks) {
        auto chart = data.chart(stock);
        auto history = data.history(stock);
        const bool hasYear = chart && !chart->Chart.Result.empty();
        const bool hasHistory = history && !history->Chart.Result.empty();
        if (!hasYear && !hasHistory) continue;
        const util::YahooChartResponse& named = hasYear ? *chart : *history;
        std::vector<std::pair<perf::Day, double>> closes;
        if (hasYear) closes = chartCloses(*chart);
        if (hasHistory) {
            const perf::Day daily = closes.empty() ? lastDay + 1 : closes.front().first;
            std::vector<std::pair<perf::Day, double>> older = chartCloses(*history);
            std::erase_if(older, [&](const auto& c) { return c.first >= daily; });
            closes.insert(closes.begin(), older.begin(), older.end());
        }
        if (closes.empty()) continue;
        const model::Money perUnit = service::chartUnit(named);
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
        std::optional<std::pair<perf::Day, double>> earlier;
        for (const auto& [day, close] : closes) {
            if (day < firstDay) {
                if (close != 0) earlier.emplace(day, close);
                continue;
            }
            if (day > lastDay) continue;
            if (earlier) {
                dc.closes.emplace_back(earlier->first, inBase(earlier->first, earlier->second));
                earlier.reset();
            }
            dc.closes.emplace_back(day, inBase(day, close));
            out.days.insert(day);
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

    // The benchmark chosen last for this portfolio, else the default; a failed lookup costs only
    // the choice, not the page.
    std::string benchmark = kDefaultBenchmark;
    if (auto stored = ctx.database.benchmarkOf(portfolio.ID); !stored)
        platform::logLine("Warning: benchmark of portfolio {} not read: {}", portfolio.ID,
                          stored.error().message);
    else if (validBenchmark(*stored))
        benchmark = std::move(*stored);

    const perf::Day today = dayOf(config::current().clock->now());
    const perf::Day yearAgo = perf::rangeStart("1J", today);
    // The line begins a year ago, or with the first activity where that lies further back.
    perf::Day firstDay = yearAgo;
    for (const model::Activity& a : portfolio.Activities)
        firstDay = std::min(firstDay, dayOf(a.Date));
    // The series of the activities' currencies, and of each chart's currency (the benchmark's
    // included) once the chart has told it, come with the rest of the view's outside data.
    service::ViewNeeds needs;
    service::PositionCalculator::addNeeds(portfolio, needs);
    needs.stocks[benchmark].insert(base);
    needs.series = service::ViewNeeds::Series{
        .fromDay = firstDay - kSeriesLeadDays, .toDay = today, .pairs = {}, .ofCharts = true};
    std::set<std::string> stocks;
    for (const model::Activity& a : portfolio.Activities) {
        stocks.insert(a.Stock);
        if (a.Type == model::kSplit) continue;
        needs.series->pairs.emplace(service::inPounds(a).currency, base);
    }
    // Beyond a year only the monthly full-history charts reach.
    const bool monthlyBefore = firstDay < yearAgo;
    if (monthlyBefore) {
        needs.fullHistories = stocks;
        needs.fullHistories.insert(benchmark);
    }
    const service::ViewData gathered = service::gather(needs);

    Closes closes = closesInBase(stocks, base, gathered, firstDay, today);
    Closes index = closesInBase({benchmark}, base, gathered, firstDay, today);
    perf::Input input{.activities = {},
                      .closes = std::move(closes.closes),
                      .days = {closes.days.begin(), closes.days.end()},
                      .today = today};
    input.activities.reserve(portfolio.Activities.size());
    // Shares bought before a split count in today's shares, as the split-adjusted closes do. The
    // benchmark line is drawn from the money flows alone, which a split leaves as they were.
    const model::SplitBook splits(portfolio.Activities, gathered.splits);
    for (const model::Activity& a : portfolio.Activities)
        input.activities.push_back(booked(splits.counted(a), base, gathered));

    perf::Performance performance = perf::compute(input);
    std::optional<perf::Benchmark> line;
    if (!index.closes.empty()) line = perf::benchmarkLine(performance, index.closes.front(), today);
    if (!line) closes.notes.benchmarkMissing = true;
    closes.notes.monthlyBefore = monthlyBefore;

    std::vector<model::Portfolio> portfolios =
        getUserPortfolios(ctx.database, page->session.username);
    answerPage(res,
               templates::PortfolioPerformance(
                   page->session.authenticated, page->session.username, std::move(page->portfolio),
                   std::move(portfolios), std::move(performance), std::move(closes.notes),
                   templates::BenchmarkChoice{.symbol = benchmark, .line = std::move(line)}));
}

void ChooseBenchmarkHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    auto own = ownPortfolio(ctx, req, res, "POST", "ChooseBenchmarkHandler",
                            http::formValue(req, "portfolio_id"), false);
    if (!own) return;
    const std::string symbol = http::formValue(req, "benchmark");
    if (!validBenchmark(symbol))
        return http::errorAnswer(res, http::kStatusBadRequest, "Ungültiges Vergleichssymbol");
    if (auto saved = ctx.database.saveBenchmark(own->portfolio.ID, symbol); !saved) {
        platform::logLine("Error saving benchmark: {}", saved.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Speichern des Vergleichs");
    }
    http::redirect(res, "/portfolio/performance?id=" + std::to_string(own->portfolio.ID));
}

}  // namespace handler

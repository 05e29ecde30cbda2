// The performance page gathers like the portfolio page (the charts of its stocks and the rate of
// every activity's date, side by side), and beside that one daily rate series per foreign
// currency; then it computes without waiting.
#include "internal/edition/full/performance.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <system_error>

#include "internal/config/config.h"
#include "internal/currency/rate_series.h"
#include "internal/edition/full/templates/performance.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/market/yahoo_utils.h"
#include "internal/platform/url.h"
#include "internal/service/performance.h"
#include "internal/service/position_calculator.h"
#include "internal/service/view_data.h"

namespace handler {

namespace {

namespace perf = service::performance;

// The series requests of a view end by the same deadline as its other rate requests.
constexpr std::chrono::seconds kSeriesDeadline{20};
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

// The benchmark is remembered per portfolio in a cookie of the performance page's own.
std::string benchmarkCookie(std::uint64_t portfolioId) {
    return "quillmere_benchmark_" + std::to_string(portfolioId);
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

// Only whether the series could be had matters to the page, not why not.
using SeriesFuture = std::shared_future<std::optional<util::RateSeries>>;

// Starts the series request of a pair beside the rest of the view; where no thread can be had
// it is made when it is first waited for.
SeriesFuture startSeries(const std::string& from, const std::string& to, perf::Day fromDay,
                         perf::Day toDay, std::chrono::steady_clock::time_point deadline) {
    auto fetch = [=] {
        const config::Config& c = config::current();
        auto s = util::GetRateSeries(c.fallbackRateBaseUrl, from, to, fromDay, toDay, deadline,
                                     *c.clock);
        return s ? std::optional(std::move(*s)) : std::nullopt;
    };
    try {
        return std::async(std::launch::async, fetch).share();
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, fetch).share();
    }
}

// The full-history chart of a stock (monthly closes), read, or nothing.
using HistoryFuture = std::shared_future<std::optional<util::YahooChartResponse>>;

// Starts the full-history request of a symbol beside the rest of the view, as startSeries does.
HistoryFuture startHistory(const std::string& stock) {
    auto fetch = [stock] {
        auto chart = service::readChart(util::FetchYahooFinanceDataMax(stock));
        return chart ? std::optional(std::move(*chart)) : std::nullopt;
    };
    try {
        return std::async(std::launch::async, fetch).share();
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, fetch).share();
    }
}

struct Closes {
    std::vector<perf::DailyCloses> closes;
    std::set<perf::Day> days;
    templates::PerformanceNotes notes;
};

// A chart's closes by day as the chart gives them, in its own currency.
std::vector<std::pair<perf::Day, double>> chartCloses(const util::ChartResult& result) {
    std::vector<std::pair<perf::Day, double>> out;
    if (result.Indicators.Quote.empty()) return out;
    const auto& close = result.Indicators.Quote.front().Close;
    for (std::size_t i = 0; i < result.Timestamp.size() && i < close.size(); ++i)
        out.emplace_back((result.Timestamp[i] + result.Meta.GMTOffset) / 86400, close[i]);
    return out;
}

// Each stock's closes in the base currency: those of the one-year chart day by day, and before
// its first day those of the full-history chart month by month. Each close is converted at that
// day's rate from the series of the chart's currency, else at today's rate, else unconverted; a
// null close stays 0 (none).
Closes closesInBase(const std::set<std::string>& stocks, const std::string& base,
                    const service::ViewData& data, std::map<std::string, HistoryFuture>& histories,
                    std::map<std::string, SeriesFuture>& series, perf::Day firstDay,
                    perf::Day lastDay, std::chrono::steady_clock::time_point deadline) {
    Closes out;
    std::set<std::string> atToday, unconverted;
    for (const std::string& stock : stocks) {
        auto chart = data.chart(stock);
        const util::YahooChartResponse* history = nullptr;
        if (auto it = histories.find(stock); it != histories.end() && it->second.get())
            history = &*it->second.get();
        const util::ChartResult* yearResult =
            chart && !chart->Chart.Result.empty() ? &chart->Chart.Result.front() : nullptr;
        const util::ChartResult* historyResult =
            history && !history->Chart.Result.empty() ? &history->Chart.Result.front() : nullptr;
        if (!yearResult && !historyResult) continue;
        const util::ChartResult& result = yearResult ? *yearResult : *historyResult;
        std::vector<std::pair<perf::Day, double>> closes = chartCloses(result);
        if (yearResult && historyResult) {
            const perf::Day daily = closes.empty() ? lastDay + 1 : closes.front().first;
            std::vector<std::pair<perf::Day, double>> older;
            for (const auto& c : chartCloses(*historyResult))
                if (c.first < daily) older.push_back(c);
            closes.insert(closes.begin(), older.begin(), older.end());
        }
        if (closes.empty()) continue;
        std::string currency = result.Meta.Currency.empty() ? "USD" : result.Meta.Currency;
        double unit = 1;
        if (currency == "GBp") {
            currency = "GBP";
            unit = 0.01;
        }
        const util::RateSeries* daily = nullptr;
        std::optional<double> today;
        if (currency != base) {
            auto it = series.find(currency);
            if (it == series.end())
                it = series
                         .emplace(currency, startSeries(currency, base, firstDay - kSeriesLeadDays,
                                                        lastDay, deadline))
                         .first;
            if (const auto& s = it->second.get()) daily = &*s;
            if (auto r = data.rate(currency, base, data.today)) today = *r;
            if (!daily) (today ? atToday : unconverted).insert(currency);
        }
        perf::DailyCloses dc{.stock = stock, .closes = {}};
        for (const auto& [day, close] : closes) {
            if (day < firstDay || day > lastDay) continue;
            double rate = 1;
            if (currency != base) {
                auto onDay = daily ? daily->on(day) : std::nullopt;
                rate = onDay ? *onDay : today.value_or(1);
            }
            dc.closes.emplace_back(day, close * unit * rate);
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
    auto page = loadPortfolioPageFromQuery(req, res, "PortfolioPerformanceHandler");
    if (!page) return;
    const model::Portfolio& portfolio = page->portfolio;
    const std::string& base = portfolio.BaseCurrency;

    // The benchmark asked for, else the one chosen last for this portfolio, else the default.
    const std::string cookieName = benchmarkCookie(portfolio.ID);
    std::string benchmark = http::queryValue(req, "benchmark");
    const bool chosen = !benchmark.empty();
    if (chosen && !validBenchmark(benchmark))
        return http::errorAnswer(res, 400, "Ungültiges Vergleichssymbol");
    if (!chosen) {
        auto remembered = http::cookieValue(req, cookieName);
        benchmark = remembered ? http::percentDecode(*remembered) : "";
        if (!validBenchmark(benchmark)) benchmark = kDefaultBenchmark;
    }

    const perf::Day today = dayOf(ctx.clock.now());
    // The line begins a year ago, or with the first activity where that lies further back.
    perf::Day firstDay = perf::rangeStart("1J", today);
    for (const model::Activity& a : portfolio.Activities)
        firstDay = std::min(firstDay, dayOf(a.Date));
    const auto deadline = std::chrono::steady_clock::now() + kSeriesDeadline;

    // The series of the activities' currencies start at once; a chart in yet another currency
    // starts its own once the chart has told it.
    std::map<std::string, SeriesFuture> series;
    std::set<std::string> stocks;
    for (const model::Activity& a : portfolio.Activities) {
        stocks.insert(a.Stock);
        const std::string currency = service::inPounds(a).currency;
        if (currency != base && !series.contains(currency))
            series.emplace(
                currency, startSeries(currency, base, firstDay - kSeriesLeadDays, today, deadline));
    }
    // Beyond a year only the monthly full-history charts reach; they are asked beside the rest.
    std::map<std::string, HistoryFuture> histories;
    if (firstDay < perf::rangeStart("1J", today)) {
        for (const std::string& stock : stocks) histories.emplace(stock, startHistory(stock));
        histories.emplace(benchmark, startHistory(benchmark));
    }
    service::ViewNeeds needs;
    service::PositionCalculator::addNeeds(portfolio, needs);
    needs.stocks[benchmark].insert(base);
    const service::ViewData gathered = service::gather(needs);

    Closes closes =
        closesInBase(stocks, base, gathered, histories, series, firstDay, today, deadline);
    Closes index =
        closesInBase({benchmark}, base, gathered, histories, series, firstDay, today, deadline);
    perf::Input input{.activities = {},
                      .closes = std::move(closes.closes),
                      .days = {closes.days.begin(), closes.days.end()},
                      .today = today};
    input.activities.reserve(portfolio.Activities.size());
    for (const model::Activity& a : portfolio.Activities)
        input.activities.push_back(booked(a, base, gathered));
    for (auto& [currency, s] : series) s.wait();  // none outlives the view
    for (auto& [stock, h] : histories) h.wait();

    perf::Performance performance = perf::compute(input);
    std::optional<perf::Benchmark> line;
    if (!index.closes.empty()) line = perf::benchmarkLine(performance, index.closes.front(), today);
    if (!line) closes.notes.benchmarkMissing = true;
    closes.notes.monthlyBefore = firstDay < perf::rangeStart("1J", today);

    if (chosen)
        res.addHeader("Set-Cookie", cookieName + "=" + http::encodeQueryValue(benchmark) +
                                        "; Path=/portfolio/performance; Max-Age=31536000; "
                                        "HttpOnly; SameSite=Lax");
    std::vector<model::Portfolio> portfolios = getUserPortfolios(page->session.username);
    answerPage(res,
               templates::PortfolioPerformance(
                   page->session.authenticated, page->session.username, std::move(page->portfolio),
                   std::move(portfolios), std::move(performance), std::move(closes.notes),
                   templates::BenchmarkChoice{.symbol = benchmark, .line = std::move(line)}));
}

}  // namespace handler

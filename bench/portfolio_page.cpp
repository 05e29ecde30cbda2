// How the portfolio page scales with the number of activities (10 to 10,000 over 20 symbols).
//
// Table 1, in process: the position calculation and the page rendering exactly as the detail
// handler wires them (charts prefetched 8 at a time, rates remembered per view), with quote and
// rate sources answering from memory. Target: 1,000 activities under 5 ms, growth no faster
// than linear.
//
// Table 2, end to end: GET of the page through the real server core on loopback, with fake quote
// and rate services (HTTP servers on loopback in this process, answering at once), with a warm rate
// cache (a repeated view) and a cold one (the first view after a restart, or after the rates
// expired). The outbound wait is measured by making the view's outbound requests again from the
// bench right after each view, through the same client code, in the same order and with the
// same concurrency.
//
//     bench_portfolio_page [iterations-scale]
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_service.h"
#include "browser_session.h"
#include "internal/currency/currency.h"
#include "internal/edition/full/full.h"
#include "internal/edition/full/templates/portfolio_detail.h"
#include "internal/market/yahoo_utils.h"
#include "internal/model/portfolio.h"
#include "internal/platform/html.h"
#include "internal/platform/time.h"
#include "internal/service/position_calculator.h"
#include "internal/service/view_data.h"
#include "internal/web/templates/portfolio_detail.h"
#include "test_server.h"
#include "timing.h"
#include "year_chart.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms;
constexpr int kSymbols = 20;
constexpr int kDays = 365;
const std::vector<int> kSizes = {10, 100, 1000, 10000};

std::string symbol(int i) {
    return fmt::format("SYM{:02d}", i);
}

platform::Time dayOf(int i) {
    return *platform::midnightUTC(platform::civilFromDays(platform::daysFromCivil(2024, 7, 1) + i));
}

// n activities over the 20 symbols (10 activities reach only 10 of them): every other symbol
// trades in USD, the rest in the base currency EUR; mostly purchases, some sales and dividends,
// dates spread over a year.
std::vector<model::Activity> makeActivities(int n) {
    std::vector<model::Activity> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        model::Activity a;
        a.ID = static_cast<std::uint64_t>(i + 1);
        a.PortfolioID = 1;
        const int s = i % kSymbols;
        a.Stock = symbol(s);
        a.Type = i % 10 == 7 ? "SELL" : i % 10 == 9 ? "DIVIDEND" : "BUY";
        a.Amount = a.Type == "DIVIDEND" ? 12.5 : 1 + i % 7;
        a.Price = 50 + s * 3 + (i % 13) * 0.25;
        a.Currency = s % 2 ? "USD" : "EUR";
        a.Date = dayOf((i * 7) % kDays);
        a.Note = "bench";
        out.push_back(std::move(a));
    }
    return out;
}

std::map<std::string, std::string> makeCharts() {
    std::map<std::string, std::string> charts;
    for (int s = 0; s < kSymbols; ++s)
        charts[symbol(s)] = benchdata::yearChart(s % 2 ? "USD" : "EUR", 100 + s);
    return charts;
}

// ---- Table 1: in process ------------------------------------------------------------------

struct InProcessRow {
    int activities;
    std::size_t stocks;
    double calcMs, chartReadingMs, renderMs, totalMs;
};

InProcessRow measureInProcess(int n, int scale) {
    model::Portfolio portfolio;
    portfolio.ID = 1;
    portfolio.Name = "Bench";
    portfolio.BaseCurrency = "EUR";
    portfolio.CreatedAt = *platform::midnightUTC({2024, 7, 1});
    portfolio.Activities = makeActivities(n);
    std::vector<model::Portfolio> sidebar(5, portfolio);
    for (auto& p : sidebar) p.Activities.clear();

    const std::map<std::string, std::string> charts = makeCharts();

    std::vector<double> calc, reading, render, total;
    std::size_t stocks = 0;
    const int iterations = std::max(5, scale * (n >= 10000 ? 20 : 200));
    for (int it = 0; it < iterations + 3; ++it) {
        const auto t0 = Clock::now();
        // What the view gathers, answered from memory: its charts as read, its rates.
        service::ViewNeeds needs;
        service::PositionCalculator::addNeeds(portfolio, needs);
        service::ViewData data;
        data.today = platform::dateText(platform::systemClock().now());
        for (const auto& [stock, bases] : needs.stocks)
            data.charts.emplace(stock, service::readChart(charts.at(stock)));
        const auto t1 = Clock::now();
        for (const auto& key : needs.rates) {
            auto day = platform::parseDateText(key.date);
            data.rates.emplace(
                key, 0.9 + static_cast<double>(
                               platform::daysFromCivil(day->year, day->month, day->day) % 30) *
                               0.001);
        }
        data.rates.emplace(service::RateKey{"USD", "EUR", data.today}, 0.92);
        service::PositionCalculator calculator(data);
        auto computed = calculator.CalculatePositions(portfolio);
        const auto t2 = Clock::now();
        auto allocation = handler::allocationViews(computed->positions, data);
        auto page = html::renderToString(templates::PortfolioDetail(
            true, "anna", portfolio, sidebar, std::move(computed->positions),
            std::move(computed->summary), model::SplitBook(portfolio.Activities, data.splits),
            std::vector<std::string>{},
            [&data](const std::string& from, const std::string& to, const platform::Time& date) {
                return data.rateOrToday(from, to, date);
            },
            std::move(allocation)));
        const auto t3 = Clock::now();
        if (!page) {
            std::fprintf(stderr, "render failed: %s\n", page.error().message.c_str());
            std::exit(1);
        }

        if (it < 3) continue;  // warm-up
        reading.push_back(ms(t1 - t0));
        calc.push_back(ms(t2 - t0));
        render.push_back(ms(t3 - t2));
        total.push_back(ms(t3 - t0));
        stocks = needs.stocks.size();
    }
    return {n, stocks, median(calc), median(reading), median(render), median(total)};
}

// ---- Table 2: end to end ------------------------------------------------------------------

// The fakes of this benchmark are bench::BenchService (bench_service.h).
using bench::BenchService;

struct EndToEndRow {
    int activities;
    double warmMs, warmOutboundMs;
    std::size_t warmRequests, warmReplayed;
    double coldMs, coldOutboundMs;
    std::size_t coldRequests, coldReplayed;
};

// Stores the activities in statements of 500 rows, one transaction each.
void storeActivities(db::Database& db, std::uint64_t portfolioId,
                     const std::vector<model::Activity>& activities) {
    const std::string now = platform::formatStorage(platform::systemClock().now());
    for (std::size_t from = 0; from < activities.size(); from += 500) {
        std::string sql =
            "INSERT INTO activities (portfolio_id, stock, type, amount, price, converted_price, "
            "fee, taxes, currency, date, note, created_at, updated_at) VALUES ";
        std::vector<db::Value> args;
        for (std::size_t i = from; i < std::min(activities.size(), from + 500); ++i) {
            const auto& a = activities[i];
            sql += i == from ? "(?,?,?,?,?,0,0,0,?,?,?,?,?)" : ",(?,?,?,?,?,0,0,0,?,?,?,?,?)";
            for (db::Value v : {db::Value(portfolioId), db::Value(a.Stock), db::Value(a.Type),
                                db::Value(a.Amount), db::Value(a.Price), db::Value(a.Currency),
                                db::Value(platform::formatStorage(a.Date)), db::Value(a.Note),
                                db::Value(now), db::Value(now)})
                args.push_back(std::move(v));
        }
        if (auto r = db.exec(sql, args); !r) {
            std::fprintf(stderr, "storing failed: %s\n", r.error().message.c_str());
            std::exit(1);
        }
    }
}

EndToEndRow measureEndToEnd(int n, int scale) {
    std::map<std::string, std::string> chartPaths, ratePaths;
    for (const auto& [stock, chart] : makeCharts())
        chartPaths["/v8/finance/chart/" + stock] = chart;
    for (int d = 0; d < kDays; ++d)
        ratePaths["/v4/historical/USD/" + platform::dateText(dayOf(d))] =
            R"({"base":"USD","rates":{"EUR":0.91}})";
    ratePaths["/v4/latest/USD"] = R"({"base":"USD","rates":{"EUR":0.92}})";
    BenchService quotes(std::move(chartPaths)), rates(std::move(ratePaths)), fallback({});
    auto asked = [&] { return quotes.asked() + rates.asked() + fallback.asked(); };
    auto clearAsked = [&] {
        quotes.clearAsked();
        rates.clearAsked();
        fallback.clearAsked();
    };

    app::Settings settings;
    settings.quoteBaseUrl = quotes.baseUrl();
    settings.rateBaseUrl = rates.baseUrl();
    settings.fallbackRateBaseUrl = fallback.baseUrl();
    testsupport::TestServer server(settings);
    testsupport::BrowserSession anna("127.0.0.1", server.port());
    if (!anna.signIn("anna")) std::exit(1);
    auto created = anna.post("/portfolio/create", {{"name", "Bench"}, {"base_currency", "EUR"}});
    if (!created || created->status != 303) std::exit(1);
    const std::uint64_t id = std::stoull(
        created->get_header_value("Location").substr(std::string("/portfolio/").size()));
    const std::vector<model::Activity> activities = makeActivities(n);
    storeActivities(server.db(), id, activities);
    const std::string path = "/portfolio/" + std::to_string(id);

    auto view = [&](bool cold, std::vector<double>& pageMs, std::size_t& requests) {
        if (cold) util::ClearCache();
        clearAsked();
        const auto t0 = Clock::now();
        auto r = anna.get(path);
        const auto t1 = Clock::now();
        if (!r || r->status != 200) {
            std::fprintf(stderr, "page failed\n");
            std::exit(1);
        }
        pageMs.push_back(ms(t1 - t0));
        requests = asked();
    };

    // The outbound requests of one view, made again through the same gathering the view uses
    // (charts and rates side by side, 8 of each at a time).
    model::Portfolio asStored;
    asStored.BaseCurrency = "EUR";
    asStored.Activities = activities;
    service::ViewNeeds needs;
    service::PositionCalculator::addNeeds(asStored, needs);
    for (const model::Activity* a : templates::recentActivities(asStored.Activities))
        if (a->Currency != "EUR")
            needs.ratesOrToday.insert({a->Currency, "EUR", platform::dateText(a->Date)});
    auto replay = [&](bool cold, std::vector<double>& outboundMs, std::size_t& requests) {
        if (cold) util::ClearCache();
        clearAsked();
        const auto t0 = Clock::now();
        (void)service::gather(needs);
        outboundMs.push_back(ms(Clock::now() - t0));
        requests = asked();
    };

    EndToEndRow row{n, 0, 0, 0, 0, 0, 0, 0, 0};
    const int iterations = std::max(3, scale * (n >= 10000 ? 5 : 20));
    std::vector<double> page, outbound;
    view(false, page, row.warmRequests);  // fills the rate cache
    page.clear();
    for (int i = 0; i < iterations; ++i) {
        view(false, page, row.warmRequests);
        replay(false, outbound, row.warmReplayed);
    }
    row.warmMs = median(page);
    row.warmOutboundMs = median(outbound);
    page.clear();
    outbound.clear();
    for (int i = 0; i < iterations; ++i) {
        view(true, page, row.coldRequests);
        replay(true, outbound, row.coldReplayed);
    }
    row.coldMs = median(page);
    row.coldOutboundMs = median(outbound);
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    std::vector<InProcessRow> inProcess;
    for (int n : kSizes) inProcess.push_back(measureInProcess(n, scale));

    std::vector<EndToEndRow> endToEnd;
    {
        // The server's diagnostic lines (the DEBUG lines of every view) go to a file.
        testsupport::StdoutCapture quiet;
        for (int n : kSizes) endToEnd.push_back(measureEndToEnd(n, scale));
    }

    std::printf("In process: calculating and rendering the portfolio page (medians)\n\n");
    std::printf(
        "| activities | stocks | calculate ms | render ms | total ms | "
        "of it reading the charts ms |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|\n");
    for (const auto& r : inProcess)
        std::printf("| %d | %zu | %.3f | %.3f | %.3f | %.3f |\n", r.activities, r.stocks, r.calcMs,
                    r.renderMs, r.totalMs, r.chartReadingMs);

    std::printf(
        "\nEnd to end: GET /portfolio/<id> through the server, fake services on "
        "loopback (medians)\n\n");
    std::printf(
        "| activities | warm cache: page ms | requests/view | outbound wait ms | share "
        "| cold cache: page ms | requests/view | outbound wait ms | share |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const auto& r : endToEnd)
        std::printf("| %d | %.2f | %zu | %.2f | %.0f%% | %.2f | %zu | %.2f | %.0f%% |\n",
                    r.activities, r.warmMs, r.warmRequests, r.warmOutboundMs,
                    100 * r.warmOutboundMs / r.warmMs, r.coldMs, r.coldRequests, r.coldOutboundMs,
                    100 * r.coldOutboundMs / r.coldMs);
    for (const auto& r : endToEnd)
        if (r.warmReplayed != r.warmRequests || r.coldReplayed != r.coldRequests)
            std::printf(
                "\nnote: %d activities: the replay made %zu/%zu requests, the view "
                "%zu/%zu\n",
                r.activities, r.warmReplayed, r.coldReplayed, r.warmRequests, r.coldRequests);
    return 0;
}

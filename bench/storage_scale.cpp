// What the pages that read many rows cost as the file fills with other users' data: the
// overview of one user with 150 activities over three portfolios, the history page (page 1 and
// a filtered page) and the dashboard of a user with 10,000 activities, each with 0, 10,000 and
// 100,000 activities of other users in the file. Through the real server core on loopback, with
// fake quote and rate services answering at once; one client, one request after the other.
// Target: flat in the other users' rows; the history page of 10,000 activities under 2 ms.
//
//     bench_storage_scale [iterations] | grep '^|'   # default 20; medians in ms and CPU ms per
//                                                    # request (the server logs to stdout too)
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_service.h"
#include "browser_session.h"
#include "made_up_rows.h"
#include "test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSymbols = 10;
constexpr bench::RowShape kRows{
    .symbols = kSymbols, .sellEvery = 9, .largestAmount = 3, .currency = "EUR"};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double cpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

std::string chart() {
    std::string ts, closes;
    for (int i = 0; i < 250; ++i) {
        ts += fmt::format("{}{}", i ? "," : "", 1735689600 + i * 86400);
        closes += fmt::format("{}{}", i ? "," : "", 100 + i % 7);
    }
    return fmt::format(
        R"({{"chart":{{"result":[{{"meta":{{"currency":"EUR","regularMarketPrice":101}},)"
        R"("timestamp":[{}],"indicators":{{"quote":[{{"close":[{}]}}]}}}}],"error":null}}}})",
        ts, closes);
}

// Gives the signed-up user `portfolios` portfolios holding `each` activities apiece; their ids.
std::vector<std::uint64_t> stock(db::Database& db, const std::string& name, int portfolios,
                                 int each) {
    auto u = db.firstUser({"username = ?", {name}});
    if (!u) std::exit(1);
    std::vector<std::uint64_t> ids;
    std::vector<model::Activity> rows;
    for (int p = 0; p < portfolios; ++p) {
        model::Portfolio portfolio;
        portfolio.UserID = u->ID;
        portfolio.Name = fmt::format("Depot {}", p + 1);
        portfolio.BaseCurrency = "EUR";
        if (!db.insert(portfolio)) std::exit(1);
        ids.push_back(portfolio.ID);
        for (int i = 0; i < each; ++i)
            rows.push_back(bench::madeUpActivity(portfolio.ID, i, kRows));
    }
    if (!rows.empty() && !db.insertAll(rows)) std::exit(1);
    return ids;
}

struct Figures {
    double ms = 0, cpu = 0;
};

Figures measure(testsupport::BrowserSession& who, const std::string& path, int iterations) {
    std::vector<double> times;
    (void)who.get(path);  // the caches filled
    const double cpu0 = cpuMs();
    for (int i = 0; i < iterations; ++i) {
        const auto t0 = Clock::now();
        auto r = who.get(path);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!r || r->status != 200) {
            std::fprintf(stderr, "%s failed\n", path.c_str());
            std::exit(1);
        }
    }
    return {median(times), (cpuMs() - cpu0) / iterations};
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::map<std::string, std::string> charts;
    for (int s = 0; s < kSymbols; ++s) charts[fmt::format("/v8/finance/chart/SYM{}", s)] = chart();
    bench::BenchService quotes(std::move(charts)), rates({});

    std::printf(
        "| other users' activities | overview (150) ms | history page 1 (10,000) ms | "
        "history filtered, page 3 ms | dashboard (10,000) ms | CPU ms per request "
        "(overview / history / filtered / dashboard) |\n|---:|---:|---:|---:|---:|---|\n");
    for (int others : {0, 10000, 100000}) {
        app::Settings settings;
        settings.quoteBaseUrl = quotes.baseUrl();
        settings.rateBaseUrl = rates.baseUrl();
        settings.fallbackRateBaseUrl = rates.baseUrl();
        testsupport::TestServer server(settings);
        auto& db = server.db();
        testsupport::BrowserSession bert("127.0.0.1", server.port());
        testsupport::BrowserSession anna("127.0.0.1", server.port());
        testsupport::BrowserSession carlSession("127.0.0.1", server.port());
        if (!bert.signIn("bert") || !anna.signIn("anna") || !carlSession.signIn("carl"))
            std::exit(1);
        if (others > 0) (void)stock(db, "bert", 20, others / 20);
        (void)stock(db, "anna", 3, 50);
        const auto carl = stock(db, "carl", 1, 10000);
        const std::string history = "/portfolio/transactions?id=" + std::to_string(carl[0]);
        const Figures overview = measure(anna, "/portfolio", iterations);
        const Figures page1 = measure(carlSession, history, iterations);
        const Figures filtered =
            measure(carlSession, history + "&stock=SYM3&type=BUY&page=3", iterations);
        const Figures dashboard = measure(carlSession, "/", iterations);
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.2f / %.2f / %.2f / %.2f |\n", others,
                    overview.ms, page1.ms, filtered.ms, dashboard.ms, overview.cpu, page1.cpu,
                    filtered.cpu, dashboard.cpu);
        std::fflush(stdout);
    }
    return 0;
}

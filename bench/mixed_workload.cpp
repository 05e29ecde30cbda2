// The mixed workload of many signed-in users on each storage engine: 64 clients on loopback, each
// request drawn at random as 45 % dashboards, 45 % portfolio pages and 10 % new transactions,
// through the real server core, against the SQLite file and, when an address is given, against
// an empty PostgreSQL database. The quote service is a fake on loopback that answers at once, and
// every activity trades in the portfolio's currency, so no rate is fetched.
//
//     bench_mixed_workload [seconds] [users] [postgresql-uri]     # default 10 s, 200 users
//
// Each user has 3 portfolios of 50 activities over 5 symbols (200 users: 600 portfolios, 30,000
// activities). For PostgreSQL, a throw-away server will do:
//     bash tests/postgresql/cluster.sh start /tmp/pg
//     psql "$(cat /tmp/pg/url)/postgres" -c 'CREATE DATABASE bench'
//     build/bench/bench_mixed_workload 10 200 "$(cat /tmp/pg/url)/bench"
// Prints one Markdown row per engine: requests per second, the p50 and p99 of each kind in ms,
// and the requests that failed (any answer but 200 and, for a post, 303).
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "bench_service.h"
#include "internal/app/entry.h"
#include "internal/handler/session_info.h"
#include "internal/session/session.h"
#include "made_up_rows.h"
#include "test_server.h"
#include "year_chart.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr int kClients = 64;
constexpr int kPortfoliosEach = 3;
constexpr int kActivitiesEach = 50;
constexpr int kSymbols = 5;
constexpr bench::RowShape kRows{
    .symbols = kSymbols, .sellEvery = 7, .largestAmount = 5, .currency = "USD"};

struct Account {
    std::string cookie;
    std::vector<std::uint64_t> portfolios;
};

enum Kind { Dashboard, Detail, Insert, kKinds };
constexpr const char* kKindNames[] = {"dashboard", "detail", "insert"};

struct Tally {
    std::vector<double> ms[kKinds];
    std::size_t failed = 0;
};

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

std::vector<Account> seed(const testsupport::TestServer& server, int users) {
    db::Database& d = server.db();
    std::vector<Account> out;
    for (int u = 0; u < users; ++u) {
        model::User user;
        user.Username = fmt::format("user{}", u);
        user.Email = user.Username + "@example.org";
        user.Password = "$2a$10$invalidinvalidinvalidinvalidinvalidinvalidinvalidinval";
        if (!d.insert(user)) std::exit(1);
        Account a;
        a.cookie =
            fmt::format("{}={}", session::kCookieName,
                        server.context()
                            .sessions.encode(session::kCookieName, handler::signedInValues(user))
                            .value_or(""));
        for (int p = 0; p < kPortfoliosEach; ++p) {
            model::Portfolio portfolio;
            portfolio.UserID = user.ID;
            portfolio.Name = fmt::format("Depot {}", p + 1);
            portfolio.BaseCurrency = "USD";
            if (!d.insert(portfolio)) std::exit(1);
            std::vector<model::Activity> activities;
            for (int i = 0; i < kActivitiesEach; ++i)
                activities.push_back(bench::madeUpActivity(portfolio.ID, i, kRows));
            if (!d.insertAll(activities)) std::exit(1);
            a.portfolios.push_back(portfolio.ID);
        }
        out.push_back(std::move(a));
    }
    return out;
}

void run(const char* engine, const std::string& databaseUrl, int seconds, int users,
         const std::string& quotes) {
    app::Settings settings;
    settings.quoteBaseUrl = quotes;
    settings.rateBaseUrl = quotes;
    settings.fallbackRateBaseUrl = quotes;
    settings.databaseUrl = databaseUrl;
    testsupport::TestServer server(settings);
    auto accounts = seed(server, users);

    std::atomic<bool> stop{false};
    std::vector<Tally> tallies(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client http("127.0.0.1", server.port());
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);  // a post's head and body go out at once
            http.set_read_timeout(30, 0);
            std::mt19937 random(static_cast<unsigned>(c));
            Tally& t = tallies[static_cast<std::size_t>(c)];
            while (!stop) {
                const Account& a = accounts[random() % accounts.size()];
                std::uint64_t portfolio = a.portfolios[random() % a.portfolios.size()];
                httplib::Headers headers{{"Cookie", a.cookie}};
                unsigned draw = random() % 100;
                Kind kind = draw < 45 ? Dashboard : draw < 90 ? Detail : Insert;
                auto start = Steady::now();
                int expected = kind == Insert ? 303 : 200;
                auto r = kind == Dashboard ? http.Get("/", headers)
                         : kind == Detail
                             ? http.Get(fmt::format("/portfolio/{}", portfolio), headers)
                             : http.Post("/portfolio/transaction", headers,
                                         fmt::format("portfolio_id={}&type=BUY&stock=SYM1&"
                                                     "amount=1&price=100&date=2025-07-01&"
                                                     "note=bench",
                                                     portfolio),
                                         "application/x-www-form-urlencoded");
                double ms =
                    std::chrono::duration<double, std::milli>(Steady::now() - start).count();
                if (!r || r->status != expected) ++t.failed;
                t.ms[kind].push_back(ms);
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : clients) t.join();

    Tally all;
    for (auto& t : tallies) {
        all.failed += t.failed;
        for (int k = 0; k < kKinds; ++k)
            all.ms[k].insert(all.ms[k].end(), t.ms[k].begin(), t.ms[k].end());
    }
    std::size_t total = 0;
    std::string cells;
    for (int k = 0; k < kKinds; ++k) {
        total += all.ms[k].size();
        cells += fmt::format(" {:.1f} / {:.1f} |", percentile(all.ms[k], 0.5),
                             percentile(all.ms[k], 0.99));
    }
    std::printf("| %s | %.0f |%s %zu |\n", engine, static_cast<double>(total) / seconds,
                cells.c_str(), all.failed);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    int users = argc > 2 ? std::atoi(argv[2]) : 200;
    std::string postgres = argc > 3 ? argv[3] : "";
    app::tuneProcessForServing();

    std::map<std::string, std::string> charts;
    for (int s = 0; s < kSymbols; ++s)
        charts[fmt::format("/v8/finance/chart/SYM{}", s)] = benchdata::yearChart("USD", 100 + s);
    // The server keeps up to 8 connections to it for each view in flight.
    bench::BenchService quotes(charts, std::chrono::milliseconds(0), 8 * kClients + 64);

    std::printf("%d clients, %d s, %d users, %d portfolios, %d activities\n\n", kClients, seconds,
                users, users * kPortfoliosEach, users * kPortfoliosEach * kActivitiesEach);
    std::printf(
        "| engine | requests/s | %s p50 / p99 ms | %s p50 / p99 ms | %s p50 / p99 ms | "
        "failed |\n|---|---|---|---|---|---|\n",
        kKindNames[0], kKindNames[1], kKindNames[2]);
    run("SQLite", "", seconds, users, quotes.baseUrl());
    if (!postgres.empty()) run("PostgreSQL", postgres, seconds, users, quotes.baseUrl());
    return 0;
}

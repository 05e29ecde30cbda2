// How a portfolio view behaves when the outside services are slow, hang or fail, through the
// real server on loopback:
//   1. quote service answering after 200 ms, portfolios of 1, 5 and 10 stocks
//      (target: 10 stocks under 2 x 200 ms);
//   2. quote service hanging, 1, 10 and 20 stocks (target: the page within 16 s);
//   3. 20 foreign-currency activities against a rate service answering 500: outbound rate
//      requests per view (each (currency, date) once, failures included, and today's rate once).
//
//     bench_outside_services [views-per-size]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_service.h"
#include "internal/currency/currency.h"
#include "internal/handler/db.h"
#include "internal/session/session.h"
#include "test_server.h"
#include "timing.h"
#include "visitor.h"

namespace {

using Steady = bench::Clock;
using bench::median;
using bench::msSince;
using namespace std::chrono_literals;

const char* kChart =
    R"({"chart":{"result":[{"meta":{"currency":"EUR"},"indicators":{"quote":[{"close":[10,11]}]}}]}})";

struct Site {
    testsupport::FakeService quotes, rates;
    std::unique_ptr<testsupport::TestServer> server;
    std::unique_ptr<testsupport::Visitor> owner;

    Site() {
        quotes.answerUnscripted({200, kChart});
        rates.answerUnscripted({200, R"({"rates":{"EUR":0.9,"USD":1}})"});
        app::Settings s;
        s.quoteBaseUrl = quotes.baseUrl();
        s.rateBaseUrl = rates.baseUrl();
        s.fallbackRateBaseUrl = rates.baseUrl();
        server = std::make_unique<testsupport::TestServer>(s);
        owner = std::make_unique<testsupport::Visitor>("127.0.0.1", server->port());
        owner->signUpAndLogIn("bench");
    }

    // A new portfolio of `stocks` symbols, one purchase each, in the given currency.
    std::string portfolio(int stocks, const std::string& currency, const std::string& base) {
        auto created = owner->post("/portfolio/create", {{"name", "B"}, {"base_currency", base}});
        std::string path = created->get_header_value("Location");
        std::string id = path.substr(path.rfind('/') + 1);
        for (int i = 0; i < stocks; ++i)
            (void)server->db().exec(
                "INSERT INTO activities (portfolio_id, stock, type, amount, price, currency, date) "
                "VALUES (?, ?, 'BUY', 1, 10, ?, ?)",
                {id, fmt::format("S{}-{}", id, i), currency,
                 fmt::format("2025-03-{:02d} 00:00:00+00:00", 1 + i % 28)});
        return path;
    }

    double view(const std::string& path) {
        auto start = Steady::now();
        auto r = owner->get(path);
        double t = msSince(start);
        if (!r || r->status != 200) std::fprintf(stderr, "view of %s failed\n", path.c_str());
        return t;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int views = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The server's diagnostics would drown the tables.
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    auto say = [](const std::string& s) { std::fputs(s.c_str(), stderr); };

    {
        Site site;
        site.quotes.answerUnscripted(testsupport::FakeAnswer(200, kChart).withDelay(200ms));
        say("| stocks | page ms (quote service 200 ms) |\n|---|---|\n");
        for (int stocks : {1, 5, 10}) {
            std::string path = site.portfolio(stocks, "EUR", "EUR");
            std::vector<double> t;
            for (int i = 0; i < views; ++i) t.push_back(site.view(path));
            say(fmt::format("| {} | {:.0f} |\n", stocks, median(t)));
        }
    }
    {
        Site site;
        site.quotes.answerUnscripted(testsupport::FakeAnswer(200, "{}").hanging());
        say("\n| stocks | page ms (quote service hanging) |\n|---|---|\n");
        for (int stocks : {1, 10, 20}) {
            std::string path = site.portfolio(stocks, "EUR", "EUR");
            say(fmt::format("| {} | {:.0f} |\n", stocks, site.view(path)));
        }
    }
    {
        Site site;
        site.rates.answerUnscripted({500, "down", "text/plain"});
        std::string path = site.portfolio(20, "USD", "EUR");
        site.rates.clearRequests();
        site.view(path);
        std::size_t page = site.rates.requests().size();

        say(
            fmt::format("\nrate service answering 500, 20 USD activities in a EUR portfolio:\n"
                        "| what | rate requests |\n|---|---|\n"
                        "| whole page view (calculation and transaction list) | {} |\n",
                        page));
    }
    return 0;
}

// A server for load benchmarks: the real server core on a given port, fake quote and rate
// services answering instantly, and a user with five portfolios, one of them holding 50
// activities over 10 symbols. Prints one line "port=... cookie=... portfolio=..." and serves
// until SIGTERM or SIGINT.
//
// The fake services run in a child process of their own, which ends with this one: the memory,
// threads and CPU time read from /proc for this process's id are then the server's alone, not
// those of the thousands of outbound connections the fakes answer under load.
//
//     bench_serve_fixture [port] [activities] [symbols]
#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "internal/app/entry.h"
#include "internal/handler/db.h"
#include "internal/handler/session_info.h"
#include "internal/platform/http_server.h"
#include "internal/session/session.h"
#include "test_server.h"

namespace {

std::string chartAnswer(const std::string& currency) {
    std::string closes, stamps;
    for (int i = 0; i < 250; ++i) {
        closes += fmt::format("{}{:.2f}", i ? "," : "", 100 + i * 0.1);
        stamps += fmt::format("{}{}", i ? "," : "", 1720000000 + i * 86400);
    }
    return fmt::format(
        R"({{"chart":{{"result":[{{"meta":{{"currency":"{}","symbol":"X","regularMarketPrice":125.0,)"
        R"("longName":"Bench Corp"}},"timestamp":[{}],"indicators":{{"quote":[{{"close":[{}]}}]}}}}],)"
        R"("error":null}}}})",
        currency, stamps, closes);
}

// A stand-in for an outside service that answers every path at once with one body, on kept-alive
// connections, so that it never is the bottleneck of a load test. It runs on the same listener
// as the server under test.
class InstantService {
  public:
    explicit InstantService(std::string body)
        : body_(std::move(body)),
          server_(http::Router({{"/", [this](const http::Request&, http::Response& res) {
                                     res.status = 200;
                                     res.setBody(body_, "application/json");
                                 }}})) {
        port_ = server_.bind("127.0.0.1", 0).value_or(0);
        thread_ = std::thread([this] { (void)server_.serve(); });
    }
    ~InstantService() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

  private:
    std::string body_;
    http::Server server_;
    std::thread thread_;
    int port_ = 0;
};

std::string baseUrl(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

// Starts the fake quote and rate services in a child process that serves until this process
// ends; their ports, or nothing when they could not be started.
std::optional<std::pair<int, int>> startServicesApart() {
    int ports[2];
    if (::pipe(ports) != 0) return std::nullopt;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(ports[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) std::_Exit(0);
        InstantService quotes(chartAnswer("USD"));
        InstantService rates(
            R"({"base":"USD","date":"2025-07-01","rates":{"EUR":0.92,"USD":1,"GBP":0.79}})");
        const int both[2] = {quotes.port(), rates.port()};
        (void)!::write(ports[1], both, sizeof both);
        ::close(ports[1]);
        while (true) ::pause();
    }
    ::close(ports[1]);
    int both[2] = {0, 0};
    const bool read = ::read(ports[0], both, sizeof both) == static_cast<ssize_t>(sizeof both);
    ::close(ports[0]);
    if (!read || both[0] == 0 || both[1] == 0) return std::nullopt;
    return std::pair{both[0], both[1]};
}

}  // namespace

int main(int argc, char** argv) {
    int port = argc > 1 ? std::atoi(argv[1]) : 0;
    int activities = argc > 2 ? std::atoi(argv[2]) : 50;
    int symbols = argc > 3 ? std::atoi(argv[3]) : 10;
    // The process as app runs it.
    app::tuneProcessForServing();

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Before any thread of this process exists: the child is forked from one thread only.
    auto services = startServicesApart();
    if (!services) {
        std::fprintf(stderr, "the fake services did not start\n");
        return 1;
    }
    app::Settings settings;
    settings.quoteBaseUrl = baseUrl(services->first);
    settings.rateBaseUrl = baseUrl(services->second);
    settings.fallbackRateBaseUrl = baseUrl(services->second);

    std::string dir = testsupport::makeTempDir("quillmere-bench") + "/data";
    app::Options options;
    options.port = port;
    options.host = "127.0.0.1";
    options.dataDir = dir;
    auto core = app::Application::start(edition::full(), settings, options);
    if (!core) {
        std::fprintf(stderr, "%s\n", core.error().message.c_str());
        return 1;
    }

    auto& db = *handler::DB;
    model::User user;
    user.Username = "bench";
    user.Email = "bench@example.org";
    user.Password = "$2a$10$invalidinvalidinvalidinvalidinvalidinvalidinvalidinval";
    (void)db.insert(user);
    std::uint64_t detailId = 0;
    for (int i = 0; i < 5; ++i) {
        model::Portfolio p;
        p.UserID = user.ID;
        p.Name = fmt::format("Depot {}", i + 1);
        p.BaseCurrency = "EUR";
        (void)db.insert(p);
        if (i == 0) detailId = p.ID;
    }
    for (int i = 0; i < activities; ++i) {
        model::Activity a;
        a.PortfolioID = detailId;
        a.Stock = fmt::format("SYM{}", i % symbols);
        a.Type = i % 7 == 6 ? "SELL" : (i % 11 == 10 ? "DIVIDEND" : "BUY");
        a.Amount = 1 + i % 5;
        a.Price = 90 + i % 20;
        a.Currency = i % 2 ? "USD" : "EUR";
        a.Date = *platform::midnightUTC({2025, 1 + i % 12, 1 + i % 28});
        (void)db.insert(a);
    }
    auto cookie =
        (*core)->context().sessions.encode(session::kCookieName, handler::signedInValues(user));

    std::cout << "port=" << (*core)->port() << " cookie=" << session::kCookieName << "="
              << cookie.value_or("") << " portfolio=" << detailId << std::endl;

    app::handBackMemoryWhenQuiet((*core)->listener());
    std::thread watcher([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        (*core)->stop();
    });
    (void)(*core)->serve();
    watcher.join();
    return 0;
}

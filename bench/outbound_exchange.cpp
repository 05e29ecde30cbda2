// What one outbound exchange costs the thread that makes it: batches of 10 GETs, 8 at a time, of
// a one-year chart answer (about 16 KB) from a service on loopback that answers at once, as a
// portfolio view asks its charts. Three ways, each over the same warm connections:
//
//   batch        the program's own client (platform::httpclient::Batch), as the view uses it;
//   bare         libcurl alone with the same options, the easy handles and their options set up
//                once and kept with one multi handle;
//   bare+setup   the same, but every exchange resets its handle and sets the options again.
//
// Printed: the calling thread's CPU time per exchange (CLOCK_THREAD_CPUTIME_ID; the service runs
// on other threads, so its work is not counted) and the wall time per batch, medians of rounds.
//
//     bench_outbound_exchange [batches-per-round]     # default 200, 9 rounds
//
// For instruction counts a loaded machine does not move:
//     valgrind --tool=callgrind --toggle-collect='*runBatch*' bench_outbound_exchange 20
//     valgrind --tool=callgrind --toggle-collect='*runBare*' bench_outbound_exchange 20
// and divide by the exchanges made (10 per batch, over rounds and the warm-up).
#include <curl/curl.h>
#include <fmt/format.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "internal/platform/http_client.h"
#include "internal/platform/http_server.h"
#include "timing.h"
#include "year_chart.h"

namespace {

namespace hc = platform::httpclient;
constexpr int kPerBatch = 10;
constexpr int kParallel = 8;
constexpr int kRounds = 9;
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/15.1 Safari/605.1.15";

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

std::vector<std::string> urls(int port) {
    std::vector<std::string> out;
    for (int i = 0; i < kPerBatch; ++i)
        out.push_back(fmt::format("http://127.0.0.1:{}/v8/finance/chart/SYM{}?range=1y&interval=1d",
                                  port, i));
    return out;
}

// Bytes received, so that a failing exchange shows.
[[gnu::noinline]] std::size_t runBatch(const std::vector<std::string>& targets) {
    std::size_t bytes = 0;
    hc::Batch batch;
    auto& lane = batch.lane(kParallel, std::chrono::steady_clock::now() + std::chrono::seconds(15));
    for (const auto& url : targets)
        batch.add(lane,
                  hc::Job{hc::Request{url, hc::GetOptions{.userAgent = kUserAgent,
                                                          .timeout = std::chrono::seconds(15)}},
                          [&bytes](hc::Outcome o) -> std::optional<hc::Request> {
                              if (o && o->status == 200) bytes += o->body.size();
                              return std::nullopt;
                          }});
    batch.run();
    return bytes;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}
std::size_t ignoreHeader(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// libcurl alone: the client's options, on handles kept across batches.
struct Bare {
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> easy;
    std::vector<std::string> bodies;
    std::vector<std::string> targets;

    explicit Bare(std::vector<std::string> t) : bodies(t.size()), targets(std::move(t)) {
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 16L);
        for (std::size_t i = 0; i < targets.size(); ++i) easy.push_back(curl_easy_init());
        for (std::size_t i = 0; i < targets.size(); ++i) configure(i);
    }
    ~Bare() {
        for (CURL* h : easy) curl_easy_cleanup(h);
        curl_multi_cleanup(multi);
    }
    void configure(std::size_t i) {
        CURL* h = easy[i];
        curl_easy_setopt(h, CURLOPT_URL, targets[i].c_str());
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 15000L);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ignoreHeader);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &bodies[i]);
    }
};

[[gnu::noinline]] std::size_t runBare(Bare& b, bool setUpEach) {
    std::size_t next = 0, running = 0, bytes = 0;
    auto start = [&] {
        while (running < kParallel && next < b.easy.size()) {
            if (setUpEach) {
                curl_easy_reset(b.easy[next]);
                b.configure(next);
            }
            b.bodies[next].clear();
            curl_multi_add_handle(b.multi, b.easy[next]);
            ++next;
            ++running;
        }
    };
    start();
    while (running > 0) {
        int still = 0;
        curl_multi_perform(b.multi, &still);
        int queued = 0;
        while (CURLMsg* m = curl_multi_info_read(b.multi, &queued)) {
            if (m->msg != CURLMSG_DONE) continue;
            long code = 0;
            curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &code);
            for (std::size_t i = 0; i < b.easy.size(); ++i)
                if (b.easy[i] == m->easy_handle && code == 200) bytes += b.bodies[i].size();
            curl_multi_remove_handle(b.multi, m->easy_handle);
            --running;
        }
        start();
        if (running > 0 && static_cast<std::size_t>(still) == running)
            curl_multi_poll(b.multi, nullptr, 0, 1000, nullptr);
    }
    return bytes;
}

struct Figures {
    double cpuUsPerExchange;
    double wallMsPerBatch;
};

template <class Run>
Figures measure(int batches, Run run, std::size_t expected) {
    for (int i = 0; i < 20; ++i) run();  // warm connections and caches
    std::vector<double> cpu, wall;
    for (int r = 0; r < kRounds; ++r) {
        const double c0 = threadCpuUs();
        const auto w0 = bench::Clock::now();
        for (int i = 0; i < batches; ++i)
            if (std::size_t got = run(); got != expected) {
                std::fprintf(stderr, "a batch received %zu bytes, not %zu\n", got, expected);
                std::exit(1);
            }
        cpu.push_back((threadCpuUs() - c0) / (batches * kPerBatch));
        wall.push_back(bench::msSince(w0) / batches);
    }
    return {bench::median(cpu), bench::median(wall)};
}

}  // namespace

int main(int argc, char** argv) {
    const int batches = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string chart = benchdata::yearChart("USD", 100);
    http::Server service(http::Router({{"/", [&chart](const http::Request&, http::Response& res) {
                                            res.status = 200;
                                            res.setBody(chart, "application/json");
                                        }}}));
    const int port = service.bind("127.0.0.1", 0).value_or(0);
    std::thread serving([&] { (void)service.serve(); });
    const auto targets = urls(port);
    const std::size_t expected = chart.size() * kPerBatch;

    Bare bare(targets);
    const Figures ours = measure(
        batches, [&] { return runBatch(targets); }, expected);
    const Figures plain = measure(
        batches, [&] { return runBare(bare, false); }, expected);
    const Figures setUp = measure(
        batches, [&] { return runBare(bare, true); }, expected);

    std::printf("| client | CPU µs per exchange (calling thread) | wall ms per batch of %d |\n",
                kPerBatch);
    std::printf("|---|---|---|\n");
    std::printf("| batch (the program's client) | %.1f | %.3f |\n", ours.cpuUsPerExchange,
                ours.wallMsPerBatch);
    std::printf("| bare libcurl, handles set up once | %.1f | %.3f |\n", plain.cpuUsPerExchange,
                plain.wallMsPerBatch);
    std::printf("| bare libcurl, options set per exchange | %.1f | %.3f |\n",
                setUp.cpuUsPerExchange, setUp.wallMsPerBatch);
    service.stop();
    serving.join();
    return 0;
}

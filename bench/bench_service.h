#pragma once
// The fake outside services of the benchmarks: a loopback HTTP server answering GET requests
// from a table, as a real service would. Unlike the test fakes it keeps connections alive,
// listens with a full backlog (a backlog of 5 turns a burst of 8 connects into 1 s SYN retries),
// serves many requests at once, and answers with a content type that cpp-httplib does not
// compress (for a JSON type it would compress every answer with brotli at its highest quality
// for curl's Accept-Encoding, about 20 ms per chart, which no real service spends).
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace bench {

class BenchService : public httplib::Server {
  public:
    // Answers each request target of `answers` ("/path?query" as sent), else each path, with
    // its body after `delay`; anything else 404. Each
    // kept-alive connection holds one of `threads` until it has been idle for a second, so a
    // load with many clients needs more of them than their number of connections.
    explicit BenchService(std::map<std::string, std::string> answers,
                          std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                          std::size_t threads = 64)
        : answers_(std::move(answers)), delay_(delay) {
        new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            asked_.fetch_add(1);
            const int now = inFlight_.fetch_add(1) + 1;
            int seen = mostInFlight_.load();
            while (now > seen && !mostInFlight_.compare_exchange_weak(seen, now)) {
            }
            if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
            inFlight_.fetch_sub(1);
            auto it = answers_.find(req.target);
            if (it == answers_.end()) it = answers_.find(req.path);
            if (it == answers_.end()) {
                res.status = 404;
                res.set_content("not scripted", "text/plain");
                return;
            }
            res.set_content(it->second, "application/x-bench");
        });
        set_tcp_nodelay(true);
        set_keep_alive_timeout(1);
        port_ = bind_to_any_port("127.0.0.1");
        if (port_ <= 0) std::exit(1);
        ::listen(svr_sock_, SOMAXCONN);
        thread_ = std::thread([this] { listen_after_bind(); });
        while (!is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BenchService() {
        stop();
        thread_.join();
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::size_t asked() const { return asked_.load(); }
    // The most requests that were being answered at the same moment since clearAsked().
    int mostInFlight() const { return mostInFlight_.load(); }
    void clearAsked() {
        asked_.store(0);
        mostInFlight_.store(0);
    }

  private:
    const std::map<std::string, std::string> answers_;
    const std::chrono::milliseconds delay_;
    std::atomic<std::size_t> asked_{0};
    std::atomic<int> inFlight_{0};
    std::atomic<int> mostInFlight_{0};
    int port_ = 0;
    std::thread thread_;
};

}  // namespace bench

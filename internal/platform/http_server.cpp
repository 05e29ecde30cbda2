#include "internal/platform/http_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace http {

namespace {

// Every request thread allocates and frees its buffers (answers of tens of kilobytes, outbound
// bodies) in an allocator arena of its own. By default glibc hands each arena's freed top back
// to the kernel at 128 KiB, and every such madvise flushes the TLBs of all cores: under load
// that was one twentieth of the CPU time. Keeping up to 32 MiB per arena stops the churn; the
// memory stays reusable for the next request.
void keepFreedMemoryForReuse() {
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_TRIM_THRESHOLD, 32 << 20); });
}

// A task queue that gives every accepted connection a thread of its own; shutdown waits for
// all of them, so in-flight requests finish before the server returns.
class ThreadPerConnection final : public httplib::TaskQueue {
  public:
    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            ++active_;
        }
        std::thread([this, fn = std::move(fn)] {
            fn();
            std::lock_guard lock(mutex_);
            if (--active_ == 0) idle_.notify_all();
        }).detach();
    }

    void shutdown() override {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return active_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t active_ = 0;
};

// httplib reports a failed bind without its cause; probing the same address tells it.
std::string bindError(const std::string& host, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::string cause = "bind failed";
    if (fd >= 0) {
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        if (!host.empty() && host != "0.0.0.0") ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::string text = std::strerror(errno);
            if (!text.empty()) text[0] = static_cast<char>(std::tolower(text[0]));
            cause = "bind: " + text;
        }
        ::close(fd);
    }
    std::string shown = host == "0.0.0.0" ? "" : host;
    return fmt::format("listen tcp {}:{}: {}", shown, port, cause);
}

}  // namespace

// The library listens with a backlog of 5, which turns a burst of visitors into seconds of
// SYN retries; listening again on the bound socket raises it.
class Listener final : public httplib::Server {
  public:
    void widenBacklog(int backlog) {
        socket_t sock = svr_sock_;
        if (sock != INVALID_SOCKET) ::listen(sock, backlog);
    }
};

struct Server::Impl {
    Listener server;
    Router router;
    std::atomic<bool> serving{false};
    std::atomic<bool> stopRequested{false};

    explicit Impl(Router r) : router(std::move(r)) {}
};

Server::Server(Router router, ServerLimits limits)
    : impl_(std::make_unique<Impl>(std::move(router))) {
    keepFreedMemoryForReuse();
    auto& s = impl_->server;
    s.new_task_queue = []() -> httplib::TaskQueue* { return new ThreadPerConnection(); };
    s.set_read_timeout(limits.readTimeoutSeconds, 0);
    s.set_keep_alive_timeout(limits.keepAliveTimeoutSeconds);
    // A kept-alive connection serves any number of requests (the library's default is 5).
    s.set_keep_alive_max_count(std::numeric_limits<int>::max());
    // Headers and body go out in separate writes; without this, Nagle's algorithm and delayed
    // acknowledgements add ~40 ms to every answer on a kept-alive connection.
    s.set_tcp_nodelay(true);
    s.set_write_timeout(limits.writeTimeoutSeconds, 0);
    s.set_payload_max_length(limits.maxBodyBytes);
    // Address reuse only: the library's default also sets SO_REUSEPORT, which would let a
    // second instance bind the same port instead of stopping with the bind error.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Every request goes through our router, whatever its method. The library reads a body
    // only for requests that reach a method handler, so each method gets a catch-all one.
    auto dispatch = [this](const Request& req, Response& res) {
        // The library compresses text answers for clients that accept it, brotli at its highest
        // quality first: 22 ms for a 13 KB page that takes 0.5 ms to build, on every browser
        // request. Answers go out as they are; the request object is the library's own,
        // modifiable one, handed to handlers as const.
        const_cast<Request&>(req).headers.erase("Accept-Encoding");
        impl_->router.dispatch(req, res);
    };
    const std::string any = ".*";
    s.Get(any, dispatch);  // also HEAD
    s.Post(any, dispatch);
    s.Put(any, dispatch);
    s.Patch(any, dispatch);
    s.Delete(any, dispatch);
    s.Options(any, dispatch);
    s.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
        errorAnswer(res, 500, "Interner Fehler");
    });
}

Server::~Server() = default;

platform::Result<int> Server::bind(const std::string& host, int port) {
    if (port == 0) {
        int p = impl_->server.bind_to_any_port(host);
        if (p <= 0) return platform::fail(bindError(host, 0));
        port_ = p;
    } else {
        if (!impl_->server.bind_to_port(host, port)) return platform::fail(bindError(host, port));
        port_ = port;
    }
    impl_->server.widenBacklog(SOMAXCONN);
    return port_;
}

platform::Result<void> Server::serve() {
    impl_->serving = true;
    if (impl_->stopRequested) {
        impl_->serving = false;
        return {};
    }
    bool ok = impl_->server.listen_after_bind();
    impl_->serving = false;
    if (!ok) return platform::fail(fmt::format("serving on port {} ended with an error", port_));
    return {};
}

void Server::stop() {
    // A stop that comes before serve() has started listening must not be lost: serve() either
    // sees the request and returns at once, or is waited for until it listens.
    impl_->stopRequested = true;
    while (impl_->serving && !impl_->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->server.stop();
}

}  // namespace http

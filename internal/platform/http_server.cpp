#include "internal/platform/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "internal/platform/address_shares.h"

namespace http {

namespace {

// "listen tcp :8080: bind: address already in use"; an empty host stands for every address.
std::string bindError(const std::string& host, int port, const char* step, int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(text[0]));
    std::string shown = host == "0.0.0.0" ? "" : host;
    return fmt::format("listen tcp {}:{}: {}: {}", shown, port, step, text);
}

// Answered by the accepting thread itself, without waiting, to a visitor who cannot be served
// now: beyond the connection cap, or when no thread is to be had.
void answerBusy(int fd) {
    constexpr std::string_view text =
        "Server ausgelastet, bitte versuchen Sie es gleich noch einmal\n";
    constexpr std::string_view answer =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "X-Content-Type-Options: nosniff\r\nContent-Length: 62\r\nConnection: close\r\n\r\n"
        "Server ausgelastet, bitte versuchen Sie es gleich noch einmal\n";
    static_assert(text.size() == 62 && answer.ends_with(text));
    (void)!::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // What the client sent already is read and dropped, so that closing does not reset the
    // connection before the answer is read.
    ::shutdown(fd, SHUT_WR);
    char drop[4096];
    while (::recv(fd, drop, sizeof drop, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

}  // namespace

// One accepted connection as the server sees it: whether it waits for a next request, so that a
// stop can end it then. Each has its own lock; the server's list of them changes only when a
// connection opens or closes.
class Slot final : public ConnectionHost {
  public:
    Slot(int fd, const std::atomic<bool>& stopping, std::atomic<std::uint64_t>& arrivals,
         UnsentAnswers& unsent)
        : fd_(fd), stopping_(stopping), arrivals_(arrivals), unsent_(unsent) {}

    bool enterIdle() override {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        idle_ = true;
        return true;
    }
    void leaveIdle() override {
        arrivals_.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        idle_ = false;
    }
    bool stopping() const override { return stopping_; }
    UnsentAnswers& unsentAnswers() override { return unsent_; }

    // Called after the stop flag is set: a waiting connection wakes and ends; a busy one sees
    // the flag once its request is answered.
    void endIfIdle() {
        std::lock_guard lock(mutex_);
        if (idle_) ::shutdown(fd_, SHUT_RDWR);
    }

  private:
    int fd_;
    const std::atomic<bool>& stopping_;
    std::atomic<std::uint64_t>& arrivals_;
    UnsentAnswers& unsent_;
    std::mutex mutex_;
    bool idle_ = false;
};

struct Server::Impl {
    Router router;
    ServerLimits limits;
    int listenFd = -1;
    int wake[2] = {-1, -1};  // a byte in it ends the accept loop
    std::atomic<bool> stopping{false};
    // Counts new connections and requests that ended a keep-alive wait: how whenQuiet tells
    // activity from quiet.
    std::atomic<std::uint64_t> arrivals{0};
    std::chrono::milliseconds quiet{0};
    std::function<void()> onQuiet;

    std::mutex mutex;
    std::condition_variable allClosed;
    std::set<Slot*> open;
    AddressShares shares;
    UnsentAnswers unsent;

    Impl(Router r, ServerLimits l)
        : router(std::move(r)),
          limits(l),
          shares(l.maxConnectionsPerAddress),
          unsent(l.maxUnsentBytes, l.maxUnsentBytesPerConnection, l.unsentBytesAlwaysLetOut) {
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    }
    ~Impl() {
        for (int fd : {listenFd, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }

    void start(int fd, const sockaddr_in& from) {
        int yes = 1;
        // Answers go out in one write each; Nagle's algorithm would only hold them back.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        bool full;
        {
            std::lock_guard lock(mutex);
            full = open.size() >= limits.maxConnections;
        }
        if (full) {
            answerBusy(fd);
            return;
        }
        Peer peer;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text)) peer.address = text;
        peer.port = ntohs(from.sin_port);
        if (!shares.take(peer.address)) {
            answerBusy(fd);
            return;
        }
        std::unique_ptr<Slot> slot;
        try {
            arrivals.fetch_add(1, std::memory_order_relaxed);
            slot = std::make_unique<Slot>(fd, stopping, arrivals, unsent);
            {
                std::lock_guard lock(mutex);
                open.insert(slot.get());
            }
            std::thread([this, fd, peer = std::move(peer), slot = slot.get()] {
                // Nothing thrown while serving one visitor may end the process: std::bad_alloc
                // under a memory limit or a failing answer stream closes this connection only.
                try {
                    Connection(fd, peer, router, limits, *slot).serve();
                } catch (...) {
                }
                shares.giveBack(peer.address);
                closed(fd, slot);
            }).detach();
            (void)slot.release();  // the thread owns it now
        } catch (const std::exception&) {
            // No thread or memory to be had: the visitor may try again.
            if (slot) forget(slot.release());
            shares.giveBack(peer.address);
            answerBusy(fd);
        }
    }

    void closed(int fd, Slot* slot) {
        forget(slot);
        ::close(fd);
    }

    void forget(Slot* slot) {
        {
            std::lock_guard lock(mutex);
            open.erase(slot);
            if (open.empty()) allClosed.notify_all();
        }
        delete slot;
    }
};

Server::Server(Router router, ServerLimits limits)
    : impl_(std::make_unique<Impl>(std::move(router), limits)) {}

Server::~Server() = default;

platform::Result<int> Server::bind(const std::string& host, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!host.empty() && host != "0.0.0.0" &&
        ::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &addr.sin_addr) != 1)
        return platform::fail(bindError(host, port, "lookup", EINVAL));

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return platform::fail(bindError(host, port, "socket", errno));
    // Address reuse only: SO_REUSEPORT would let a second instance bind the same port instead
    // of stopping with the bind error.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int error = errno;
        ::close(fd);
        return platform::fail(bindError(host, port, "bind", error));
    }
    // A full backlog: a burst of visitors must not wait for SYN retries.
    if (::listen(fd, SOMAXCONN) != 0) {
        int error = errno;
        ::close(fd);
        return platform::fail(bindError(host, port, "listen", error));
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    impl_->listenFd = fd;
    port_ = ntohs(addr.sin_port);
    return port_;
}

platform::Result<void> Server::serve() {
    Impl& s = *impl_;
    if (s.listenFd < 0) return platform::fail("serve before a successful bind");
    platform::Result<void> result;
    // The quiet action's bookkeeping: the arrivals seen at the last look, since when they have
    // not changed, and whether there was activity since the action last ran.
    std::uint64_t seen = s.arrivals.load(std::memory_order_relaxed);
    auto unchangedSince = std::chrono::steady_clock::now();
    bool active = true;
    while (true) {
        pollfd fds[2] = {{s.listenFd, POLLIN, 0}, {s.wake[0], POLLIN, 0}};
        // With a quiet action the loop looks at the arrivals four times a second.
        int timeout = s.onQuiet ? 250 : s.wake[0] >= 0 ? -1 : 100;
        int ready = ::poll(fds, s.wake[0] >= 0 ? 2 : 1, timeout);
        if (s.stopping) break;
        if (s.onQuiet) {
            auto now = std::chrono::steady_clock::now();
            std::uint64_t arrived = s.arrivals.load(std::memory_order_relaxed);
            if (arrived != seen) {
                seen = arrived;
                unchangedSince = now;
                active = true;
            } else if (active && now - unchangedSince >= s.quiet) {
                active = false;
                s.onQuiet();
            }
        }
        if (ready <= 0) continue;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int fd = ::accept4(s.listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));  // let some close
            continue;
        }
        s.start(fd, from);
    }
    ::close(s.listenFd);
    s.listenFd = -1;
    std::unique_lock lock(s.mutex);
    s.allClosed.wait(lock, [&] { return s.open.empty(); });
    return result;
}

void Server::whenQuiet(std::chrono::milliseconds quiet, std::function<void()> action) {
    impl_->quiet = quiet;
    impl_->onQuiet = std::move(action);
}

void Server::stop() {
    Impl& s = *impl_;
    s.stopping = true;
    {
        // Connections waiting for a next request end now; those in a request finish it.
        std::lock_guard lock(s.mutex);
        for (Slot* slot : s.open) slot->endIfIdle();
    }
    if (s.wake[1] >= 0) (void)!::write(s.wake[1], "x", 1);
}

}  // namespace http

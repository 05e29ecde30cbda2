#include "internal/platform/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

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

// An open connection; whether a worker holds it is the loop's to know.
struct Slot {
    Slot(int fd, Peer peer, const Router& router, const ServerLimits& limits, UnsentAnswers& unsent,
         Connection::Clock::time_point now)
        : address(peer.address), conn(fd, std::move(peer), router, limits, unsent, now) {}
    std::string address;  // whose share of the connection cap it takes
    Connection conn;
    bool onWorker = false;
    bool awaitsWrite = false;  // armed for writing, not reading
};

// The threads that serve requests read in full. They are started as work arrives, up to the
// limit; a request beyond them waits in the queue for the next free one. Those beyond a few end
// after some seconds without work: each keeps its stack and its allocator cache, which after a
// burst of a thousand views came to several hundred megabytes.
class Workers {
  public:
    static constexpr std::size_t kKeepWarm = 8;
    static constexpr std::chrono::seconds kIdleLife{5};

    Workers(std::size_t most, std::function<void(Slot*)> serve)
        : most_(std::max<std::size_t>(1, most)), serve_(std::move(serve)) {}
    ~Workers() { join(); }

    // False when not even one thread could be started: the request cannot be served.
    bool add(Slot* slot) {
        std::unique_lock lock(mutex_);
        queue_.push_back(slot);
        queued_.store(queue_.size(), std::memory_order_relaxed);
        if (waiting_ < queue_.size() && live_ < most_) {
            try {
                std::thread([this] { run(); }).detach();
                ++live_;
            } catch (const std::exception&) {
                if (live_ == 0) {
                    queue_.pop_back();
                    queued_.store(queue_.size(), std::memory_order_relaxed);
                    return false;
                }
            }
        }
        lock.unlock();
        ready_.notify_one();
        return true;
    }

    // Whether requests wait for a thread.
    bool backlog() const { return queued_.load(std::memory_order_relaxed) > 0; }

    // Once the queue is empty, ends every thread and waits until they are gone.
    void join() {
        std::unique_lock lock(mutex_);
        ending_ = true;
        ready_.notify_all();
        gone_.wait(lock, [&] { return live_ == 0; });
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            ++waiting_;
            const bool woken =
                ready_.wait_for(lock, kIdleLife, [&] { return !queue_.empty() || ending_; });
            --waiting_;
            if (queue_.empty()) {
                if (ending_ || (!woken && live_ > kKeepWarm)) break;
                continue;
            }
            Slot* slot = queue_.front();
            queue_.pop_front();
            queued_.store(queue_.size(), std::memory_order_relaxed);
            lock.unlock();
            serve_(slot);
            lock.lock();
        }
        // The last touch of this object: join() returns only once the lock is given up.
        if (--live_ == 0) gone_.notify_all();
    }

    const std::size_t most_;
    const std::function<void(Slot*)> serve_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable gone_;
    std::deque<Slot*> queue_;
    std::atomic<std::size_t> queued_{0};
    std::size_t live_ = 0;
    std::size_t waiting_ = 0;
    bool ending_ = false;
};

struct Server::Impl {
    using Clock = Connection::Clock;
    using Next = Connection::Next;

    Router router;
    ServerLimits limits;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;  // an eventfd: stop() and workers giving up a connection wake the loop
    std::atomic<bool> stopping{false};
    std::chrono::milliseconds quiet{0};
    std::function<void()> onQuiet;

    // The loop's own: every open connection.
    std::unordered_set<Slot*> open;
    // Connections workers are done with, with what each waits for next: the loop arms or
    // closes them.
    std::mutex returnedMutex;
    std::vector<std::pair<Slot*, Connection::Next>> returned;
    AddressShares shares;
    UnsentAnswers unsent;
    Workers workers;

    Impl(Router r, ServerLimits l)
        : router(std::move(r)),
          limits(l),
          shares(l.maxConnectionsPerAddress),
          unsent(l.maxUnsentBytes, l.maxUnsentBytesPerConnection, l.unsentBytesAlwaysLetOut),
          workers(limits.workerThreads, [this](Slot* slot) { serveOnWorker(slot); }) {
        epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (epollFd >= 0 && wakeFd >= 0) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.ptr = nullptr;  // the wake descriptor
            ::epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &ev);
        }
    }
    ~Impl() {
        workers.join();
        for (Slot* slot : open) {
            ::close(slot->conn.fd());
            delete slot;
        }
        for (int fd : {listenFd, epollFd, wakeFd})
            if (fd >= 0) ::close(fd);
    }

    void wake() {
        std::uint64_t one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
    }

    // Waits for the event the connection needs next; a connection is armed for one event at a
    // time, so that whoever takes that event holds the connection alone.
    bool arm(Slot* slot, Next next, int op = EPOLL_CTL_MOD) {
        slot->awaitsWrite = next == Next::Write;
        epoll_event ev{};
        ev.events = (next == Next::Write ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT;
        ev.data.ptr = slot;
        return ::epoll_ctl(epollFd, op, slot->conn.fd(), &ev) == 0;
    }

    // On the loop, for a connection it holds.
    void apply(Slot* slot, Next next) {
        switch (next) {
            case Next::Read:
            case Next::Write:
                if (stopping && slot->conn.idle()) break;
                if (arm(slot, next)) return;
                break;
            case Next::Work:
                slot->onWorker = true;
                if (workers.add(slot)) return;
                slot->onWorker = false;
                break;
            case Next::Close:
                break;
        }
        close(slot);
    }

    void close(Slot* slot) {
        open.erase(slot);
        shares.giveBack(slot->address);
        ::close(slot->conn.fd());  // which also takes it out of the epoll set
        delete slot;
    }

    void serveOnWorker(Slot* slot) {
        Next next = Next::Close;
        // Nothing thrown while serving one visitor may end the process: std::bad_alloc under a
        // memory limit or a failing answer stream closes this connection only.
        try {
            next = slot->conn.work(stopping);
            while (next == Next::Work || (next == Next::Read && linger(*slot, next))) {
                if (next == Next::Work) next = slot->conn.work(stopping);
            }
        } catch (...) {
            next = Next::Close;
        }
        bool first;
        {
            std::lock_guard lock(returnedMutex);
            first = returned.empty();
            returned.emplace_back(slot, next);
        }
        if (first) wake();
    }

    // A visitor who just had an answer mostly asks again at once (a page's next request, a
    // client keeping its connection busy). Waiting a moment for that on the worker saves the
    // round through the loop, and a connection that stays busy keeps its thread as long as no
    // other request waits for one. False: back to the loop, which waits for the next request.
    // True: `next` says what came of it.
    bool linger(Slot& slot, Next& next) {
        constexpr auto kLinger = std::chrono::milliseconds(20);
        if (stopping || workers.backlog()) return false;
        const auto now = Clock::now();
        const auto until = std::min(now + kLinger, slot.conn.deadline());
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        pollfd p{slot.conn.fd(), POLLIN, 0};
        const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        if (ready < 0) return false;
        if (ready == 0) {
            if (Clock::now() < slot.conn.deadline()) return false;
            next = slot.conn.expired(Clock::now());
            return true;
        }
        next = slot.conn.readable(Clock::now());
        return true;
    }

    // On the loop: takes back what the workers are done with.
    void takeReturned() {
        std::vector<std::pair<Slot*, Next>> back;
        {
            std::lock_guard lock(returnedMutex);
            back.swap(returned);
        }
        for (auto [slot, next] : back) {
            slot->onWorker = false;
            apply(slot, next);
        }
    }

    void accept(Clock::time_point now, std::uint64_t& arrivals) {
        // A bounded number per round, so that a flood of connects does not starve the others.
        for (int i = 0; i < 256; ++i) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &len,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // let some close
                return;
            }
            int yes = 1;
            // Answers go out in one write each; Nagle's algorithm would only hold them back.
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            if (open.size() >= limits.maxConnections) {
                answerBusy(fd);
                continue;
            }
            Peer peer;
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text)) peer.address = text;
            peer.port = ntohs(from.sin_port);
            if (!shares.take(peer.address)) {
                answerBusy(fd);
                continue;
            }
            ++arrivals;
            Slot* slot = nullptr;
            try {
                slot = new Slot(fd, peer, router, limits, unsent, now);
                open.insert(slot);
            } catch (const std::exception&) {
                // No memory to be had: the visitor may try again.
                if (slot) open.erase(slot);
                delete slot;
                shares.giveBack(peer.address);
                answerBusy(fd);
                continue;
            }
            if (!arm(slot, Next::Read, EPOLL_CTL_ADD)) close(slot);
        }
    }

    // Ends the connections whose deadline has passed, and when stopping the idle ones.
    void sweep(Clock::time_point now) {
        std::vector<std::pair<Slot*, Next>> due;
        for (Slot* slot : open) {
            if (slot->onWorker) continue;
            if (stopping && slot->conn.idle())
                due.emplace_back(slot, Next::Close);
            else if (slot->conn.deadline() <= now)
                due.emplace_back(slot, Next::Close);
        }
        for (auto [slot, next] : due) {
            if (!(stopping && slot->conn.idle()))
                next = guarded([&] { return slot->conn.expired(now); });
            apply(slot, next);
        }
    }

    static Next guarded(const auto& step) {
        try {
            return step();
        } catch (...) {
            return Next::Close;
        }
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

    // Non-blocking: the event loop accepts until none is waiting.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
    using Clock = Connection::Clock;
    Impl& s = *impl_;
    if (s.listenFd < 0) return platform::fail("serve before a successful bind");
    if (s.epollFd < 0 || s.wakeFd < 0) return platform::fail("serve: epoll: no event queue");
    {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &s.listenFd;
        ::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, s.listenFd, &ev);
    }
    // The quiet action's bookkeeping: new connections and requests seen at the last look, since
    // when they have not changed, and whether there was activity since the action last ran.
    std::uint64_t arrivals = 0, seen = 0;
    auto unchangedSince = Clock::now();
    bool active = true;
    bool listening = true;
    // Deadlines are looked at ten times a second: the time-outs are whole seconds.
    constexpr auto kSweepEvery = std::chrono::milliseconds(100);
    auto lastSweep = Clock::now();
    std::vector<epoll_event> events(256);
    while (true) {
        if (s.stopping && listening) {
            ::epoll_ctl(s.epollFd, EPOLL_CTL_DEL, s.listenFd, nullptr);
            ::close(s.listenFd);
            s.listenFd = -1;
            listening = false;
            s.sweep(Clock::now());  // the idle connections end at once
        }
        if (!listening && s.open.empty()) break;
        const int timeout = s.open.empty() && !s.onQuiet ? -1 : 100;
        int ready =
            ::epoll_wait(s.epollFd, events.data(), static_cast<int>(events.size()), timeout);
        const auto now = Clock::now();
        for (int i = 0; i < ready; ++i) {
            void* tag = events[static_cast<std::size_t>(i)].data.ptr;
            if (tag == nullptr) {
                std::uint64_t count;
                (void)!::read(s.wakeFd, &count, sizeof count);
                s.takeReturned();
                continue;
            }
            if (tag == &s.listenFd) {
                if (listening) s.accept(now, arrivals);
                continue;
            }
            auto* slot = static_cast<Slot*>(tag);
            const bool wasIdle = slot->conn.idle();
            // An error or hang-up comes as either; the call finds out.
            Connection::Next next = Impl::guarded([&] {
                return slot->awaitsWrite ? slot->conn.writable(now) : slot->conn.readable(now);
            });
            if (wasIdle && !slot->conn.idle()) ++arrivals;
            s.apply(slot, next);
        }
        if (now - lastSweep >= kSweepEvery) {
            lastSweep = now;
            s.sweep(now);
        }
        if (s.onQuiet) {
            if (arrivals != seen) {
                seen = arrivals;
                unchangedSince = now;
                active = true;
            } else if (active && now - unchangedSince >= s.quiet) {
                active = false;
                s.onQuiet();
            }
        }
    }
    s.workers.join();
    return {};
}

void Server::whenQuiet(std::chrono::milliseconds quiet, std::function<void()> action) {
    impl_->quiet = quiet;
    impl_->onQuiet = std::move(action);
}

void Server::stop() {
    // The loop ends the connections waiting for a next request; those in a request finish it.
    impl_->stopping = true;
    impl_->wake();
}

}  // namespace http

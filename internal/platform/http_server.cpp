#include "internal/platform/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

namespace http {

namespace {

// Settings of the whole process that serving many visitors at once needs.
void tuneProcessForServing() {
    // Every request thread allocates and frees its buffers (answers of tens of kilobytes,
    // outbound bodies) in an allocator arena of its own. By default glibc hands each arena's
    // freed top back to the kernel at 128 KiB, and every such madvise flushes the TLBs of all
    // cores: under load that was one twentieth of the CPU time. Keeping up to 32 MiB per arena
    // stops the churn; the memory stays reusable for the next request.
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_TRIM_THRESHOLD, 32 << 20); });
    // Each portfolio view holds up to 8 outbound connections besides its visitor's. With the
    // usual soft limit of 1,024 descriptors, 300 concurrent views already failed every chart
    // request; the hard limit is what the system allows this process.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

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
    Slot(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    bool enterIdle() override {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        idle_ = true;
        return true;
    }
    void leaveIdle() override {
        std::lock_guard lock(mutex_);
        idle_ = false;
    }
    bool stopping() const override { return stopping_; }

    // Called after the stop flag is set: a waiting connection wakes and ends; a busy one sees
    // the flag once its request is answered.
    void endIfIdle() {
        std::lock_guard lock(mutex_);
        if (idle_) ::shutdown(fd_, SHUT_RDWR);
    }

  private:
    int fd_;
    const std::atomic<bool>& stopping_;
    std::mutex mutex_;
    bool idle_ = false;
};

struct Server::Impl {
    Router router;
    ServerLimits limits;
    int listenFd = -1;
    int wake[2] = {-1, -1};  // a byte in it ends the accept loop
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::condition_variable allClosed;
    std::set<Slot*> open;

    Impl(Router r, ServerLimits l) : router(std::move(r)), limits(l) {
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
        std::unique_ptr<Slot> slot;
        try {
            Peer peer;
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text)) peer.address = text;
            peer.port = ntohs(from.sin_port);
            slot = std::make_unique<Slot>(fd, stopping);
            {
                std::lock_guard lock(mutex);
                open.insert(slot.get());
            }
            std::thread([this, fd, peer = std::move(peer), slot = slot.get()] {
                serveConnection(fd, peer, router, limits, *slot);
                closed(fd, slot);
            }).detach();
            (void)slot.release();  // the thread owns it now
        } catch (const std::exception&) {
            // No thread or memory to be had: the visitor may try again.
            if (slot) forget(slot.release());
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
    : impl_(std::make_unique<Impl>(std::move(router), limits)) {
    tuneProcessForServing();
}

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
    while (true) {
        pollfd fds[2] = {{s.listenFd, POLLIN, 0}, {s.wake[0], POLLIN, 0}};
        int ready = ::poll(fds, s.wake[0] >= 0 ? 2 : 1, s.wake[0] >= 0 ? -1 : 100);
        if (s.stopping) break;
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

/*
 * Plays a client against one server connection inside a single process and parses what comes back.
 * exchange joins the two by a socket pair: a client thread sends the input, ends its sending side
 * and collects the answers, while the calling thread steps the connection until it asks to be
 * closed. Closing the server's end is what lets the client finish, so it has to come before the
 * join. firstAnswer then reads collected bytes strictly and aborts on bad framing.
 */
#include "exchange.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace fuzzing {

namespace {

// Drives one connection as the server's event loop and a worker would, on this thread.
void serve(int fd, const http::Router& router, const http::ServerLimits& limits) {
    using Clock = http::Connection::Clock;
    using Next = http::Connection::Next;
    const std::atomic<bool> stopping{false};
    http::UnsentAnswers unsent(limits.maxUnsentBytes, limits.maxUnsentBytesPerConnection,
                               limits.unsentBytesAlwaysLetOut);
    http::Connection conn(fd, http::Peer{"127.0.0.1", 40000}, router, limits, unsent, Clock::now());
    Next next = Next::Read;
    while (next != Next::Close) {
        if (next == Next::Work) {
            next = conn.work(stopping);
            continue;
        }
        // Rounded up, so 0.3 ms left becomes a wait of 1 ms. Rounding down would give 0 and call
        // expired before the deadline is reached.
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(conn.deadline() - Clock::now()).count();
        pollfd p{fd, static_cast<short>(next == Next::Write ? POLLOUT : POLLIN), 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0)
            next = conn.expired(Clock::now());
        else
            next = next == Next::Write ? conn.writable(Clock::now()) : conn.readable(Clock::now());
    }
}

// Does not return, so firstAnswer can go on using a parsed value right after the check that would
// have failed.
[[noreturn]] void malformed(const char* what, std::string_view written) {
    std::fprintf(stderr, "malformed answer (%s): %.*s\n", what,
                 static_cast<int>(std::min<std::size_t>(written.size(), 2000)), written.data());
    std::abort();
}

// The name must match in case as well. The search starts behind the first line end, which skips
// the status line; a missing field and an empty one both give an empty view. The result points
// into head.
std::string_view headerValue(std::string_view head, std::string_view name) {
    std::size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string_view::npos) {
        pos += 2;
        // The last field has no line end, because the caller cuts head before the blank line; the
        // count is then huge and substr stops at the end of head.
        std::string_view line = head.substr(pos, head.find("\r\n", pos) - pos);
        if (line.size() > name.size() && line[name.size()] == ':' &&
            line.substr(0, name.size()) == name) {
            std::string_view v = line.substr(name.size() + 1);
            while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
            return v;
        }
    }
    return {};
}

}  // namespace

std::string exchange(const http::Router& router, std::string_view clientBytes,
                     const http::ServerLimits& limits) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    // Room for every input and its answers, so that neither side waits on the other's reading.
    int room = 4 << 20;
    for (int fd : fds) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    std::string written;
    std::thread client([&] {
        std::string_view rest = clientBytes;
        while (!rest.empty()) {
            // Without MSG_NOSIGNAL, sending to an end the server has closed would raise SIGPIPE
            // and kill the fuzzer instead of returning an error.
            ssize_t n = ::send(fds[1], rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0) break;  // the server closed early: it refused what it had read
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        ::shutdown(fds[1], SHUT_WR);
        char buf[16 << 10];
        while (true) {
            ssize_t n = ::recv(fds[1], buf, sizeof buf, 0);
            if (n <= 0) break;
            written.append(buf, static_cast<std::size_t>(n));
        }
    });
    // The client thread alone appends to written until the join, so the string may be read only
    // after it.
    serve(fds[0], router, limits);
    ::close(fds[0]);
    client.join();
    ::close(fds[1]);
    return written;
}

bool firstAnswer(std::string_view written, bool headRequest, Answer& out) {
    if (written.empty()) return false;
    std::size_t headEnd = written.find("\r\n\r\n");
    if (!written.starts_with("HTTP/1.1 ") || headEnd == std::string_view::npos ||
        written.size() < 12)
        malformed("status line", written);
    out.head = std::string(written.substr(0, headEnd));
    // The three bytes behind "HTTP/1.1 " must all be digits of the code: "20 " stops early and is
    // malformed.
    auto [end, ec] = std::from_chars(written.data() + 9, written.data() + 12, out.status);
    if (ec != std::errc{} || end != written.data() + 12 || out.status < 100 || out.status > 599)
        malformed("status code", written);
    std::string_view rest = written.substr(headEnd + 4);
    out.body.clear();
    // These answers carry no body whatever their fields say, so the fields are not consulted and
    // the body stays empty.
    if (headRequest || out.status < 200 || out.status == 204 || out.status == 304) return true;
    std::string_view length = headerValue(out.head, "Content-Length");
    if (!length.empty()) {
        std::size_t n = 0;
        auto [e, c] = std::from_chars(length.data(), length.data() + length.size(), n);
        if (c != std::errc{} || e != length.data() + length.size()) malformed("length", written);
        if (rest.size() < n) malformed("short body", written);
        out.body = std::string(rest.substr(0, n));
        return true;
    }
    if (headerValue(out.head, "Transfer-Encoding") != "chunked") malformed("no framing", written);
    // For "5\r\nhello\r\n0\r\n\r\n" the size line takes 3 bytes, the data with its line end 7, and
    // the next size of 0 ends the body as "hello".
    while (true) {
        std::size_t eol = rest.find("\r\n");
        if (eol == std::string_view::npos) malformed("chunk size", written);
        std::size_t n = 0;
        // The number must fill the whole line, so a chunk extension in an answer counts as
        // malformed.
        auto [e, c] = std::from_chars(rest.data(), rest.data() + eol, n, 16);
        if (c != std::errc{} || e != rest.data() + eol) malformed("chunk size", written);
        rest.remove_prefix(eol + 2);
        if (n == 0) return true;
        if (rest.size() < n + 2 || rest.substr(n, 2) != "\r\n") malformed("chunk data", written);
        out.body.append(rest.substr(0, n));
        rest.remove_prefix(n + 2);
    }
}

}  // namespace fuzzing

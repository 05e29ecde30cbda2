// Clients that hold the server's resources on purpose: more connections than it takes, a body
// trickled in, a client that never reads its answers, and one connection trying to exhaust the
// memory of a process under an address-space limit.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_service.h"
#include "internal/platform/http.h"
#include "process.h"
#include "raw_socket.h"
#include "running_listener.h"
#include "test_server.h"

using namespace std::chrono_literals;
using testsupport::connectLoopback;
using testsupport::talk;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kGet = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
const std::string kGetAndClose = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// Seconds from now until the server closes `fd` (it resets the connection, with the client's
// requests still unread), or -1 after `limit`.
double secondsUntilClosed(int fd, std::chrono::seconds limit) {
    auto start = Clock::now();
    while (Clock::now() - start < limit) {
        pollfd p{fd, 0, 0};  // only errors and hang-ups, not the answers waiting to be read
        if (::poll(&p, 1, 200) == 1 && (p.revents & (POLLERR | POLLHUP)))
            return std::chrono::duration<double>(Clock::now() - start).count();
    }
    return -1;
}

}  // namespace

TEST(HostileClients, ConnectionsBeyondTheCapAreAnsweredBusyWhileTheOthersAreServed) {
    http::ServerLimits limits;
    limits.maxConnections = 20;
    testsupport::RunningListener r(
        {{"/", [](const http::Request&, http::Response& res) { http::htmlAnswer(res, "served"); }}},
        limits);
    std::vector<int> held;
    for (std::size_t i = 0; i < limits.maxConnections; ++i)
        held.push_back(connectLoopback(r.port(), 5));
    // Accepted in the order they connected: these come after the twenty held ones.
    for (int i = 0; i < 5; ++i) {
        std::string busy = talk(r.port(), kGetAndClose);
        EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << busy;
        EXPECT_NE(busy.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
        EXPECT_TRUE(
            busy.ends_with("\r\n\r\nServer ausgelastet, bitte versuchen Sie es gleich noch "
                           "einmal\n"))
            << busy;
    }
    // Those admitted are served meanwhile.
    for (int fd : held) {
        (void)::send(fd, kGetAndClose.data(), kGetAndClose.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(readAll(fd).ends_with("served"));
        ::close(fd);
    }
    // Once they have gone, new visitors are served again.
    std::string again;
    for (int attempt = 0; attempt < 50 && !again.ends_with("served"); ++attempt) {
        again = talk(r.port(), kGetAndClose);
        if (!again.ends_with("served")) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(again.ends_with("served")) << again;
}

TEST(HostileClients, OneAddressFillsOnlyItsShareOfTheCap) {
    http::ServerLimits limits;
    limits.maxConnections = 100;
    limits.maxConnectionsPerAddress = 10;
    testsupport::RunningListener r(
        {{"/", [](const http::Request&, http::Response& res) { http::htmlAnswer(res, "served"); }}},
        limits);
    std::vector<int> held;
    for (std::size_t i = 0; i < limits.maxConnectionsPerAddress; ++i)
        held.push_back(connectLoopback(r.port(), 5));
    for (int i = 0; i < 3; ++i) {
        std::string busy = talk(r.port(), kGetAndClose);
        EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << busy;
    }
    // Another client is let in while the first holds its share.
    for (const char* other : {"127.0.0.2", "127.0.0.3"})
        EXPECT_TRUE(talk(r.port(), kGetAndClose, false, other).ends_with("served")) << other;
    // One of the held ones closes: its address has room for one again.
    ::close(held.back());
    held.pop_back();
    std::string again;
    for (int attempt = 0; attempt < 50 && !again.ends_with("served"); ++attempt) {
        again = talk(r.port(), kGetAndClose);
        if (!again.ends_with("served")) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(again.ends_with("served")) << again;
    for (int fd : held) ::close(fd);
}

// Clients that never read hold their answers only up to the total of unsent bytes; beyond it a
// large answer is refused at once, while small pages are still sent.
TEST(HostileClients, AnswersNobodyReadsHoldNoMoreThanTheUnsentTotal) {
    http::ServerLimits limits;
    // Answers larger than the kernel's socket buffers take in, so that they wait in the server.
    limits.maxUnsentBytes = 20 << 20;
    limits.maxUnsentBytesPerConnection = 12 << 20;
    limits.unsentBytesAlwaysLetOut = 64 << 10;
    const std::string large(8 << 20, 'x');
    testsupport::RunningListener r(
        {{"/large",
          [&](const http::Request&, http::Response& res) { res.setBody(large, "text/plain"); }},
         {"/huge", [&](const http::Request&,
                       http::Response& res) { res.setBody(large + large, "text/plain"); }},
         {"/", [](const http::Request&, http::Response& res) { http::htmlAnswer(res, "served"); }}},
        limits);
    const std::string askLarge = "GET /large HTTP/1.1\r\nHost: x\r\n\r\n";
    // Two answers of 8 MiB wait in the server: a small receive buffer, never read.
    std::vector<int> unread;
    for (int i = 0; i < 2; ++i) {
        const int fd = testsupport::connectUnread(r.port(), askLarge);
        ASSERT_GE(fd, 0);
        unread.push_back(fd);
        std::this_thread::sleep_for(100ms);  // its answer begins before the next one asks
    }
    // The total is taken: the next large answer is refused, a small page is not.
    std::string refused =
        talk(r.port(), "GET /large HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 503 Service Unavailable\r\n"))
        << refused.substr(0, 200);
    EXPECT_TRUE(talk(r.port(), kGetAndClose).ends_with("served"));
    // Larger than one connection may hold: refused whatever the rest.
    for (int fd : unread) ::close(fd);
    std::string huge;
    for (int attempt = 0; attempt < 50; ++attempt) {
        huge = talk(r.port(), "GET /huge HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        if (huge.starts_with("HTTP/1.1 503")) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(huge.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << huge.substr(0, 200);
    // With the held answers given up, a large one goes out again.
    std::string again;
    for (int attempt = 0; attempt < 50 && !again.ends_with(large); ++attempt) {
        again = talk(r.port(), "GET /large HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        if (!again.ends_with(large)) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(again.ends_with(large)) << again.substr(0, 200);
}

TEST(HostileClients, ATrickledBodyIsCutAtSixtySecondsAndAClientThatNeverReadsAtThirty) {
    testsupport::TestServer server;  // the production limits

    // A body of 1,000 bytes sent one byte per second: each byte comes in time, the body not.
    double bodyCutAfter = -1;
    std::string bodyAnswer;
    std::thread trickler([&] {
        int fd = connectLoopback(server.port(), 90);
        std::string head =
            "POST /user/login HTTP/1.1\r\nHost: x\r\nContent-Type: "
            "application/x-www-form-urlencoded\r\nContent-Length: 1000\r\n\r\n";
        (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        auto start = Clock::now();
        std::atomic<bool> answered{false};
        std::thread bytes([&] {
            for (int i = 0; i < 1000 && !answered; ++i) {
                if (::send(fd, "a", 1, MSG_NOSIGNAL) != 1) break;
                for (int w = 0; w < 10 && !answered; ++w) std::this_thread::sleep_for(100ms);
            }
        });
        bodyAnswer = readAll(fd);
        bodyCutAfter = std::chrono::duration<double>(Clock::now() - start).count();
        answered = true;
        bytes.join();
        ::close(fd);
    });

    // Pipelined requests for pages, none of the answers read: the server's writes stall once
    // the socket buffers are full, and it reads no further request while they do.
    int fd = connectLoopback(server.port(), 5);
    ASSERT_GE(fd, 0);
    std::thread sender([&] {
        std::string many;
        for (int i = 0; i < 200; ++i) many += kGet;
        for (int round = 0; round < 100; ++round)
            if (::send(fd, many.data(), many.size(), MSG_NOSIGNAL) <= 0) break;
    });
    double writeCutAfter = secondsUntilClosed(fd, 60s);
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
    EXPECT_GE(writeCutAfter, 29.0);
    EXPECT_LE(writeCutAfter, 40.0);

    trickler.join();
    EXPECT_TRUE(bodyAnswer.starts_with("HTTP/1.1 408 Request Timeout\r\n")) << bodyAnswer;
    EXPECT_GE(bodyCutAfter, 59.0);
    EXPECT_LE(bodyCutAfter, 66.0);
    EXPECT_EQ(server.client()->Get("/")->status, 200);
}

TEST(HostileClients, AProcessUnderAnAddressSpaceLimitSurvivesAnAttemptToExhaustItsMemory) {
    testsupport::FakeService quotes, rates;
    std::string dir = testsupport::makeTempDir();
    // Enough for the program and a few dozen connection threads, far less than the attack sends.
    constexpr rlim_t kAddressSpace = 1536ull << 20;
    testsupport::Process app(testsupport::builtProgram("app"), dir,
                             {{"QUILLMERE_QUOTE_BASE_URL", quotes.baseUrl()},
                              {"QUILLMERE_RATE_BASE_URL", rates.baseUrl()},
                              {"QUILLMERE_FALLBACK_RATE_BASE_URL", rates.baseUrl()}},
                             [] {
                                 rlimit as{kAddressSpace, kAddressSpace};
                                 ::setrlimit(RLIMIT_AS, &as);
                             });
    ASSERT_TRUE(app.waitForOutput("Server läuft auf", 10s)) << app.err();
    auto servedHome = [] {
        std::string out = talk(8080, kGetAndClose);
        return out.starts_with("HTTP/1.1 200 OK\r\n");
    };
    for (int i = 0; i < 100 && !servedHome(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(servedHome());

    // Held connections hold no thread: under the limit every one of them is admitted, where a
    // thread for each ran out of stacks and answered the later ones busy.
    std::vector<int> held;
    for (int i = 0; i < 400; ++i) held.push_back(connectLoopback(8080, 5));
    std::this_thread::sleep_for(300ms);
    int busy = 0, silent = 0;
    for (int fd : held) {
        char status[13] = {};
        if (::recv(fd, status, 12, MSG_DONTWAIT) == 12 && std::string(status) == "HTTP/1.1 503")
            ++busy;
        else
            ++silent;  // admitted, waiting for its request
        ::close(fd);
    }
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(silent, 400);
    for (int i = 0; i < 100 && !servedHome(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(servedHome());

    // 2 GB of chunk framing around one data byte per chunk.
    int fd = connectLoopback(8080, 30);
    std::string head = "POST /user/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::string piece;
    while (piece.size() < (1 << 20)) piece += "1;x=" + std::string(4000, 'e') + "\r\na\r\n";
    std::size_t sent = 0;
    while (sent < (2ull << 30)) {
        ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string answer = readAll(fd);
    ::close(fd);
    EXPECT_LT(sent, 2ull << 30) << "the server stopped reading";
    EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 413 ")) << answer.substr(0, 100);

    EXPECT_TRUE(servedHome()) << app.err();
    EXPECT_FALSE(app.wait(0ms)) << "the process ended: " << app.err();
}

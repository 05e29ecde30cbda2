// The listener and router through real sockets: canonical-path redirects, any method reaching
// the handler, and many waiting requests not holding up a new one.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/socket.h>
#include <unistd.h>
#include <atomic>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "raw_socket.h"
#include "running_listener.h"

namespace {

using Running = testsupport::RunningListener;

// The returned handler answers with its name and the request method, so a body such as "detail
// GET" proves both which route matched and which method arrived. The name is captured by value
// because the handler outlives this call.
http::Handler echo(std::string name) {
    return [name](const http::Request& req, http::Response& res) {
        http::htmlAnswer(res, name + " " + req.method);
    };
}

}  // namespace

TEST(HttpServer, RoutesAnyMethodAndRedirectsNonCanonicalPaths) {
    Running r(
        {{"/", echo("root")}, {"/portfolio", echo("overview")}, {"/portfolio/", echo("detail")}});
    auto c = r.client();
    struct Case {
        const char* path;
        int status;
        // Holds the expected Location header where the status is 301 and the expected body
        // otherwise; the loop below chooses by status.
        const char* bodyOrLocation;
    };
    // The first three rows show which route wins: the exact path goes to /portfolio, a path below
    // it to /portfolio/, and a path without a route of its own to /. The last three show a doubled
    // slash, a "." and a ".." segment answered with a redirect to the cleaned path, which keeps
    // its query and its trailing slash.
    const Case cases[] = {
        {"/portfolio", 200, "overview GET"},
        {"/portfolio/7", 200, "detail GET"},
        {"/favicon.ico", 200, "root GET"},
        {"//portfolio", 301, "/portfolio"},
        {"/portfolio/./7?x=1&y=2", 301, "/portfolio/7?x=1&y=2"},
        {"/a/../portfolio/", 301, "/portfolio/"},
    };
    for (const auto& k : cases) {
        // An httplib client does not follow redirects unless told to, so the 301 itself arrives
        // here.
        auto res = c.Get(k.path);
        ASSERT_TRUE(res) << k.path;
        EXPECT_EQ(res->status, k.status) << k.path;
        if (k.status == 301)
            EXPECT_EQ(res->get_header_value("Location"), k.bodyOrLocation) << k.path;
        else
            EXPECT_EQ(res->body, k.bodyOrLocation) << k.path;
    }
    // The routes were registered without a method, so DELETE reaches the same handler as GET did.
    auto del = c.Delete("/portfolio");
    ASSERT_TRUE(del);
    EXPECT_EQ(del->body, "overview DELETE");
}

TEST(HttpServer, RedirectsCarryNoRawBytesBeyondAscii) {
    Running r({{"/", echo("root")}});
    struct Case {
        std::string target, location;
    };
    // Bytes above ASCII are escaped one by one, even where they are not valid UTF-8: \xff\x80
    // becomes %FF%80. An escape that is already there, such as %C3%A4, is not escaped a second
    // time, and ASCII marks like quotes and braces stay as they came.
    const Case cases[] = {
        {"//p?q=\xc3\xa4&r=%C3%A4", "/p?q=%C3%A4&r=%C3%A4"},
        {"/a/../\xc3\xa4?x=\xff\x80", "/%C3%A4?x=%FF%80"},
        {"//p?a=\"<b>\"&c=[d]{e}|`~^\\", "/p?a=\"<b>\"&c=[d]{e}|`~^\\"},
    };
    for (const auto& c : cases) {
        // Sent over a plain socket so that the raw bytes reach the server exactly as written,
        // without a client library encoding them first.
        std::string out = testsupport::talk(
            r.port(), "GET " + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(out.starts_with("HTTP/1.1 301 ")) << out;
        // The line breaks on both sides make this match the whole header line, so a Location with
        // something added at its end would fail.
        EXPECT_NE(out.find("\r\nLocation: " + c.location + "\r\n"), std::string::npos)
            << c.target << "\n"
            << out;
    }
}

TEST(HttpServer, ErrorAnswerIsPlainTextWithNosniff) {
    Running r({{"/", [](const http::Request&, http::Response& res) {
                    http::errorAnswer(res, 405, "Nur POST erlaubt");
                }}});
    auto res = r.client().Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 405);
    // The handler passed the text without a line break; errorAnswer adds it.
    EXPECT_EQ(res->body, "Nur POST erlaubt\n");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
}

TEST(HttpServer, AnswersGoOutUncompressedWhateverTheClientAccepts) {
    // A run of 20000 equal bytes would shrink greatly under compression, so the size check below
    // would notice it. The string stands before the listener because the handlers refer to it and
    // locals are destroyed in reverse order.
    const std::string page(20000, 'x');
    Running r(
        {{"/", [&](const http::Request&, http::Response& res) { http::htmlAnswer(res, page); }},
         {"/api", [&](const http::Request&, http::Response& res) {
              http::jsonAnswer(res, "{\"a\":\"" + page + "\"}\n");
          }}});
    auto c = r.client();
    // Otherwise the client could unpack a compressed body itself, and its size would prove
    // nothing.
    c.set_decompress(false);
    for (const char* path : {"/", "/api"}) {
        auto res = c.Get(path, {{"Accept-Encoding", "gzip, deflate, br"}});
        ASSERT_TRUE(res) << path;
        EXPECT_FALSE(res->has_header("Content-Encoding")) << path;
        // At least, not equal: the JSON answer wraps the page in nine more characters, which makes
        // 20009.
        EXPECT_GE(res->body.size(), page.size()) << path;
    }
}

TEST(HttpServer, HundredsOfWaitingRequestsDoNotHoldUpAnother) {
    // These locals are captured by reference in the handler, so they are declared before the
    // listener and outlive it.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> waiting{0};
    Running r({{"/slow",
                [&](const http::Request&, http::Response& res) {
                    // Counted before the wait, so the test can see that the handler has been
                    // entered while it is still blocked.
                    ++waiting;
                    std::unique_lock lock(m);
                    // The predicate covers spurious wake-ups and also a handler that comes here
                    // after the notification: it finds release set and does not sleep.
                    cv.wait(lock, [&] { return release; });
                    http::htmlAnswer(res, "slow");
                }},
               {"/fast", echo("fast")}});
    constexpr int kWaiting = 300;
    std::vector<std::thread> clients;
    std::atomic<int> done{0};
    for (int i = 0; i < kWaiting; ++i)
        clients.emplace_back([&] {
            auto c = r.client();
            // Must outlast the time the handlers are held back, which includes up to five seconds
            // of polling below.
            c.set_read_timeout(60, 0);
            if (auto res = c.Get("/slow"); res && res->body == "slow") ++done;
        });
    // Polls for at most 500 times 10 ms, about five seconds. The check after it is an EXPECT, so
    // that a shortfall still goes on to release and join the clients.
    for (int i = 0; i < 500 && waiting < kWaiting; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(waiting.load(), kWaiting);
    auto fast = r.client().Get("/fast");
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->body, "fast GET");
    {
        // The flag changes under the mutex the handlers wait with. Without it, a handler that has
        // just found the flag false but is not yet asleep could miss the notification and hang.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The joins come before the count is read, since a client adds to it only after its answer has
    // arrived.
    for (auto& t : clients) t.join();
    EXPECT_EQ(done.load(), kWaiting);
}

namespace {

// On Linux /proc/self/task has one entry per thread of the process. The listener runs inside the
// test process, so its threads are counted along with the test's own.
int threadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

}  // namespace

TEST(HttpServer, KeptAliveConnectionsHoldNoThreadAndHandlersRunOnABoundedPool) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> inSlow{0};
    http::ServerLimits limits;
    // With two workers, two blocked /slow requests take up the whole pool.
    limits.workerThreads = 2;
    Running r({{"/slow",
                [&](const http::Request&, http::Response& res) {
                    ++inSlow;
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return release; });
                    http::htmlAnswer(res, "slow");
                }},
               {"/", echo("root")}},
              limits);
    // Taken with the listener running and no connection open, so what is added later comes from
    // serving the connections.
    const int before = threadsOfThisProcess();

    // Two hundred visitors, each answered once and then waiting on its open connection.
    std::vector<int> kept;
    char buf[4096];
    for (int i = 0; i < 200; ++i) {
        int fd = testsupport::connectLoopback(r.port(), 5);
        ASSERT_GE(fd, 0);
        const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_EQ(::send(fd, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
        // Waiting for the answer before opening the next connection leaves this one idle but open,
        // as the request did not ask to close it.
        ASSERT_GT(::recv(fd, buf, sizeof buf, 0), 0);
        kept.push_back(fd);
    }
    // The margin equals the size of the pool, which leaves room for workers that start on demand.
    // A thread per connection would add about 200.
    EXPECT_LE(threadsOfThisProcess(), before + 2) << "no thread per connection";

    // Both threads taken: a third request waits for one, and is answered once one is free.
    std::vector<std::thread> slow;
    for (int i = 0; i < 2; ++i)
        slow.emplace_back([&] { EXPECT_EQ(r.client().Get("/slow")->body, "slow"); });
    while (inSlow < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> answered{false};
    std::thread third([&] {
        auto res = r.client().Get("/");
        answered = res && res->body == "root GET";
    });
    // That no answer comes can be shown only by waiting a while. With a free thread, the plain "/"
    // handler would have answered well within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(answered) << "a third handler ran beside the two";
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    for (auto& t : slow) t.join();
    third.join();
    EXPECT_TRUE(answered);
    // The kept connections still serve.
    const std::string get = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    (void)::send(kept[0], get.data(), get.size(), MSG_NOSIGNAL);
    // This connection was opened first and has been idle since. A result of 0 would mean that the
    // server had closed it in the meantime.
    EXPECT_GT(::recv(kept[0], buf, sizeof buf, 0), 0);
    for (int fd : kept) ::close(fd);
}

// The outbound client against real local servers: status lines, redirects, decompression and
// the three kinds of failure the callers tell apart.
#include "internal/platform/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <optional>
#include <thread>

#include "fake_service.h"

namespace hc = platform::httpclient;
using testsupport::FakeAnswer;
using testsupport::FakeService;
using testsupport::RawService;

namespace {

// Used for every exchange in this file. Several tests compare the recorded User-Agent header with
// this literal, so the two must change together.
hc::GetOptions opts() {
    return hc::GetOptions{.userAgent = "TestAgent/2.0"};
}

}  // namespace

// The status lines are written by hand so that the phrase can be unusual or missing: "404 Gone
// Fishing" keeps its own words, while "HTTP/1.1 503" has none and falls back to "Service
// Unavailable".
TEST(HttpClient, StatusTextKeepsThePhraseOfTheStatusLineOrUsesTheStandardOne) {
    struct Case {
        std::string statusLine;
        int status;
        std::string text;
    };
    for (const Case& c : {
             Case{"HTTP/1.1 404 Not Found", 404, "404 Not Found"},
             Case{"HTTP/1.1 404 Gone Fishing", 404, "404 Gone Fishing"},
             Case{"HTTP/1.1 503", 503, "503 Service Unavailable"},
             Case{"HTTP/1.1 200 OK", 200, "200 OK"},
             Case{"HTTP/1.0 201 Created", 201, "201 Created"},
         }) {
        RawService raw(c.statusLine + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi");
        auto a = hc::get(raw.baseUrl() + "/x", opts());
        ASSERT_TRUE(a) << c.statusLine << ": " << a.error().message;
        EXPECT_EQ(a->status, c.status);
        EXPECT_EQ(a->statusText(), c.text);
        // Each server sent "hi", but only a 200 keeps its body: the 201 is a success too and still
        // comes back empty.
        EXPECT_EQ(a->body, c.status == 200 ? "hi" : "") << c.statusLine;
    }
}

// Checks the request as the server recorded it. The query must survive in the target, and a silent
// second attempt would fail the count.
TEST(HttpClient, SendsOneGetWithTheUserAgentAndAcceptsCompression) {
    FakeService svc;
    svc.answer("/p", {200, "body"});
    auto a = hc::get(svc.baseUrl() + "/p?x=1", opts());
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(a->body, "body");
    auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/p?x=1");
    EXPECT_EQ(reqs[0].header("User-Agent"), "TestAgent/2.0");
    // Looks for gzip within the header, so the client may offer other encodings beside it.
    EXPECT_NE(reqs[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

// The first Location is a bare path that has to be resolved against the current address, the
// second an absolute URL. Both forms must lead on to /third.
TEST(HttpClient, FollowsRedirectsKeepingTheUserAgent) {
    FakeService svc;
    svc.answer("/first", FakeAnswer(302, "").withHeader("Location", "/second"));
    svc.answer("/second", FakeAnswer(301, "").withHeader("Location", svc.baseUrl() + "/third"));
    svc.answer("/third", {200, "arrived"});
    auto a = hc::get(svc.baseUrl() + "/first", opts());
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->body, "arrived");
    auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), 3u);
    for (const auto& r : reqs) EXPECT_EQ(r.header("User-Agent"), "TestAgent/2.0") << r.path;
}

// The path redirects to itself, so only the client's own limit can end the call. Reaching it
// counts as a Send failure although answers did arrive.
TEST(HttpClient, MoreThanTenRedirectsFailToSend) {
    FakeService svc;
    svc.answer("/loop", FakeAnswer(302, "").withHeader("Location", "/loop"));
    auto a = hc::get(svc.baseUrl() + "/loop", opts());
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().kind, hc::FailureKind::Send);
    EXPECT_FALSE(a.error().message.empty());
    EXPECT_EQ(svc.requests().size(), 11u);  // the first request and ten redirects
}

TEST(HttpClient, DecompressesAGzipBody) {
    static const char kGzip[] =
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x4a\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d"
        "\x51\xb2\x52\xaa\x4c\x2d\xd6\x51\x28\x4a\x4d\xcc\xc9\xa9\x54\xaa\x05\x00\x5f\xcd\xff\xa8"
        "\x1c\x00\x00\x00";
    // The array contains zero bytes, so the string needs an explicit length; one less than sizeof
    // leaves out the literal's terminator.
    std::string body(kGzip, sizeof kGzip - 1);
    // Content-Length is the size of the compressed bytes, since those are what travels.
    RawService raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    auto a = hc::get(raw.baseUrl() + "/", opts());
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(a->body, R"({"compressed":"yes, really"})");
}

// Failures show up in two places. An unusable URL or a refused connection gives no answer, only an
// error with its kind; a body that breaks off gives an answer with its status and a readError.
TEST(HttpClient, TellsCreateSendAndReadFailuresApart) {
    // The bracket of the IPv6 address is never closed, so there is no address to connect to.
    auto malformed = hc::get("http://[::1", opts());
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().kind, hc::FailureKind::Create);

    testsupport::RefusingAddress refusing;
    auto refused = hc::get(refusing.baseUrl() + "/x", opts());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, hc::FailureKind::Send);
    EXPECT_NE(refused.error().message.find(std::to_string(refusing.port())), std::string::npos)
        << refused.error().message;

    // The header arrives, the promised body does not.
    RawService truncated("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part");
    // A hundred bytes are promised and 11 come. A caller that only asks whether there is an answer
    // would take this for a complete 200, so readError has to be checked as well.
    auto broken = hc::get(truncated.baseUrl() + "/", opts());
    ASSERT_TRUE(broken) << broken.error().message;
    EXPECT_EQ(broken->status, 200);
    ASSERT_TRUE(broken->readError);
    EXPECT_FALSE(broken->readError->empty());
}

// A dot segment is one or two dots, each written plainly or as %2e in either case. Such a path
// fails as Create before anything goes out.
TEST(HttpClient, APathWithADotSegmentIsNotSent) {
    FakeService svc;
    struct Case {
        std::string path;
        const char* refused;  // the segment named in the failure, nullptr: sent as written
    };
    // Three dots, or dots beside other characters, make an ordinary name. In "/a/b..?x=/../" the
    // last segment is "b.." and the rest is query, so it is sent.
    const Case cases[] = {
        {"/v8/finance/chart/..?range=1y", ".."},
        {"/v8/finance/chart/.", "."},
        {"/v4/./latest/USD", "."},
        {"/a/../b", ".."},
        {"/a/%2e%2E/b", "%2e%2E"},
        {"/a/.%2e", ".%2e"},
        {"/a/%2E", "%2E"},
        {"/a/...", nullptr},
        {"/a/.b/c.", nullptr},
        {"/a/%2e%2e%2e", nullptr},
        {"/a/%2ex", nullptr},
        {"/a/b..?x=/../", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The cases share one server, so its record is emptied first; otherwise the counts below
        // would include earlier cases.
        svc.clearRequests();
        auto a = hc::get(svc.baseUrl() + c.path, opts());
        if (c.refused) {
            ASSERT_FALSE(a);
            EXPECT_EQ(a.error().kind, hc::FailureKind::Create);
            EXPECT_NE(a.error().message.find(std::string("segment \"") + c.refused + "\""),
                      std::string::npos)
                << a.error().message;
            EXPECT_TRUE(svc.requests().empty());
        } else {
            ASSERT_TRUE(a) << a.error().message;
            ASSERT_EQ(svc.requests().size(), 1u);
            // The whole target is compared, so decoding "%2e%2e%2e" or tidying the path on the way
            // would fail here.
            EXPECT_EQ(svc.requests()[0].target, c.path);
        }
    }
}

// The counterpart of the truncated 200. Only four of a hundred bytes come, but the body of a 500
// is not wanted, so the break leaves no readError.
TEST(HttpClient, ABrokenBodyOfANon200AnswerIsNotRead) {
    RawService truncated("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 100\r\n\r\nhalf");
    auto a = hc::get(truncated.baseUrl() + "/", opts());
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(a->statusText(), "500 Internal Server Error");
    EXPECT_FALSE(a->readError);
    EXPECT_EQ(a->body, "");
}

// Eight threads make 20 calls each, 160 in all. Each path has its own text, so an answer handed to
// the wrong thread shows up as a wrong body.
TEST(HttpClient, ConcurrentCallsEachGetTheirOwnAnswer) {
    FakeService svc;
    for (int t = 0; t < 8; ++t)
        svc.answer("/t" + std::to_string(t), {200, "body " + std::to_string(t)});
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        // The loop variable is captured by value because it changes while the thread runs. What is
        // captured by reference outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                auto a = hc::get(svc.baseUrl() + "/t" + std::to_string(t), opts());
                if (!a || a->body != "body " + std::to_string(t)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(svc.requests().size(), 160u);
}

// This process's established connections to the port, asked of each of its sockets. (The
// kernel's table in /proc/net/tcp is read in pieces while thousands of sockets of the tests
// beside this one come and go, and may then list a socket more than once.)
int connectionsTo(int port) {
    int n = 0;
    // The entry names are descriptor numbers. The iterator's own descriptor is among them, but it
    // is no socket, so getpeername fails and it is skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        // Client and server share this process. An accepted socket has the client's port as its
        // peer, so matching the peer's port counts only the client's end of each connection.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != port)
            continue;
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        // A connection the server has already closed has left this state, even if the client still
        // holds its descriptor.
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0 &&
            info.tcpi_state == TCP_ESTABLISHED)
            ++n;
    }
    return n;
}

TEST(HttpClient, AQuietServerClosesTheIdleConnectionsBeyondAFew) {
    // Twelve exchanges at the same moment, each on a connection of its own, all kept open for
    // reuse once answered.
    // (The test fakes close every connection after one answer; this one keeps them.)
    constexpr int kBurst = 12;
    httplib::Server svc;
    // Each burst handler blocks until all twelve have arrived, so with fewer than twelve workers
    // the burst would never finish.
    svc.new_task_queue = [] { return new httplib::ThreadPool(kBurst + 4); };
    std::latch together(kBurst);
    svc.Get("/t", [&](const httplib::Request&, httplib::Response& res) {
        together.arrive_and_wait();
        res.set_content("ok", "text/plain");
    });
    // A route without the latch, which is used up after the burst and must not be counted down
    // again.
    svc.Get("/again", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    // The server itself drops a connection that stays idle for two seconds, so the counting below
    // has to be done by then.
    svc.set_keep_alive_timeout(2);
    const int port = svc.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { svc.listen_after_bind(); });
    while (!svc.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    std::vector<std::thread> threads;
    for (int t = 0; t < kBurst; ++t)
        threads.emplace_back([&] { EXPECT_TRUE(hc::get(base + "/t", opts())); });
    for (auto& th : threads) th.join();
    // The burst only sets the scene: should the client ever have opened more connections than it
    // made exchanges, this test could not tell that apart from the closing it is about, and says
    // so instead of failing.
    const int opened = connectionsTo(port);
    // The skip returns from the test, so the server is stopped and its thread joined first:
    // destroying a thread that is still joinable ends the whole program.
    if (opened != kBurst) {
        svc.stop();
        serving.join();
        GTEST_SKIP() << opened << " connections open after " << kBurst << " exchanges";
    }

    hc::closeIdleConnections();
    // Of the twelve idle connections eight are kept and four closed.
    EXPECT_EQ(connectionsTo(port), 8);
    // Those kept are reused: no new connection.
    EXPECT_TRUE(hc::get(base + "/again", opts()));
    // A new connection would be kept after its answer and raise the count to nine.
    EXPECT_EQ(connectionsTo(port), 8);
    svc.stop();
    serving.join();
}

// A job of one exchange that keeps its outcome.
hc::Job keep(const std::string& url, std::optional<hc::Outcome>& into) {
    // Returning nullopt ends the job. The outcome is stored through a reference, so the optional
    // must stay in place until the job has run.
    return hc::Job{hc::Request{url, opts()}, [&into](hc::Outcome o) -> std::optional<hc::Request> {
                       EXPECT_FALSE(into) << "answered twice";
                       into = std::move(o);
                       return std::nullopt;
                   }};
}

TEST(HttpClientBatch, AnswersEveryJobWithTheSameOutcomesAsOneGet) {
    FakeService svc;
    svc.answer("/ok", {200, "fine"});
    svc.answer("/bad", {500, "ignored"});
    testsupport::RefusingAddress refusing;
    std::vector<std::string> urls = {svc.baseUrl() + "/ok", "http://[::1", svc.baseUrl() + "/bad",
                                     refusing.baseUrl() + "/x", svc.baseUrl() + "/ok"};
    // Sized up front, because the jobs hold references to the elements and a growing vector would
    // move them.
    std::vector<std::optional<hc::Outcome>> got(urls.size());
    hc::Batch batch;
    auto& lane = batch.lane(2, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    for (std::size_t i = 0; i < urls.size(); ++i) batch.add(lane, keep(urls[i], got[i]));
    batch.run();
    // There are two layers: the optional tells whether the job was answered at all, the outcome
    // inside it whether that was an answer or an error.
    for (std::size_t i = 0; i < urls.size(); ++i) ASSERT_TRUE(got[i]) << "job " << i;
    ASSERT_TRUE(*got[0]);
    EXPECT_EQ((*got[0])->body, "fine");
    ASSERT_FALSE(*got[1]);
    EXPECT_EQ(got[1]->error().kind, hc::FailureKind::Create);
    EXPECT_EQ(got[1]->error().message, hc::get(urls[1], opts()).error().message);
    ASSERT_TRUE(*got[2]);
    EXPECT_EQ((*got[2])->statusText(), "500 Internal Server Error");
    EXPECT_EQ((*got[2])->body, "");
    ASSERT_FALSE(*got[3]);
    EXPECT_EQ(got[3]->error().kind, hc::FailureKind::Send);
    ASSERT_TRUE(*got[4]);
    EXPECT_EQ((*got[4])->body, "fine");
    for (const auto& r : svc.requests()) EXPECT_EQ(r.header("User-Agent"), "TestAgent/2.0");
}

// The callback receives each outcome and returns the next request, or nullopt to end the job. A
// failed step does not end it.
TEST(HttpClientBatch, JobsOfSeveralStepsAndJobsAddedWhileRunning) {
    FakeService svc;
    svc.answer("/one", {200, "1"});
    svc.answer("/two", {200, "2"});
    svc.answer("/three", {200, "3"});
    std::string seen;
    std::optional<hc::Outcome> added;
    hc::Batch batch;
    auto& lane = batch.lane(1, std::chrono::steady_clock::time_point::max());
    // The first job asks /one, then a broken address, then /two; its last step adds a job.
    int step = 0;
    batch.add(lane, hc::Job{hc::Request{svc.baseUrl() + "/one", opts()},
                            [&](hc::Outcome o) -> std::optional<hc::Request> {
                                if (o)
                                    seen += o->body;
                                else
                                    seen += o.error().kind == hc::FailureKind::Create ? "(create)"
                                                                                      : "(send)";
                                // Counts outcomes: 1, after /one, asks for the broken address; 2,
                                // after that failure, asks for /two; 3 adds the last job and ends
                                // this one.
                                ++step;
                                if (step == 1) return hc::Request{"http://[::1", opts()};
                                if (step == 2) return hc::Request{svc.baseUrl() + "/two", opts()};
                                // Added from within a callback, to the lane whose only place this
                                // job holds. run() must not return before the new job is answered
                                // too.
                                batch.add(lane, keep(svc.baseUrl() + "/three", added));
                                return std::nullopt;
                            }});
    batch.run();
    EXPECT_EQ(seen, "1(create)2");
    ASSERT_TRUE(added && *added);
    EXPECT_EQ((*added)->body, "3");
    // These are /one, /two and /three; the broken address reached no server.
    EXPECT_EQ(svc.requests().size(), 3u);

    // Alone on the calling thread, the same job makes the same exchanges.
    step = 0;
    seen.clear();
    hc::runJob(hc::Job{hc::Request{svc.baseUrl() + "/one", opts()},
                       [&](hc::Outcome o) -> std::optional<hc::Request> {
                           seen += o ? o->body : "(x)";
                           return ++step == 1
                                      ? std::optional(hc::Request{svc.baseUrl() + "/two", opts()})
                                      : std::nullopt;
                       }});
    EXPECT_EQ(seen, "12");
}

TEST(HttpClientBatch, EachLaneKeepsItsLimitAndEndsEveryExchangeByItsDeadline) {
    FakeService svc;
    std::atomic<int> inFlight{0}, most{0};
    svc.answerWith("/slow", [&](const testsupport::RecordedRequest&) {
        int now = ++inFlight;
        // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
        // once the stored value is at least as high as now.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Holding each request for a while makes them overlap; otherwise the limit might not be
        // reached.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        --inFlight;
        return FakeAnswer(200, "slow");
    });
    svc.answer("/hang", FakeAnswer(200, "never").hanging());
    const auto start = std::chrono::steady_clock::now();
    hc::Batch batch;
    auto& slow = batch.lane(3, start + std::chrono::seconds(5));
    // Only two of the six jobs can be in flight, so those still waiting at the deadline must be
    // answered with a failure as well.
    auto& hanging = batch.lane(2, start + std::chrono::milliseconds(300));
    std::vector<std::optional<hc::Outcome>> slowGot(7), hangGot(6);
    for (auto& g : slowGot) batch.add(slow, keep(svc.baseUrl() + "/slow", g));
    for (auto& g : hangGot) batch.add(hanging, keep(svc.baseUrl() + "/hang", g));
    batch.run();
    for (auto& g : slowGot) EXPECT_TRUE(g && *g && (*g)->body == "slow");
    // Equality checks both sides: the lane does not exceed three, and it does use all three.
    EXPECT_EQ(most.load(), 3);
    // The hanging ones end by their one deadline, not one time-out per round of two.
    for (auto& g : hangGot) EXPECT_TRUE(g && !*g && g->error().kind == hc::FailureKind::Send);
    // Three rounds of 300 ms would take 900 ms and miss this bound. The slow lane needs about 150
    // ms, for rounds of 3, 3 and 1.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
}

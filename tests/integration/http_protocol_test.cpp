// The listener's HTTP/1.1 through raw sockets: framing of requests and answers, kept-alive and
// pipelined requests, HTTP/1.0 clients, HEAD, streamed answers, forms and shutdown.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "internal/platform/http.h"
#include "raw_socket.h"
#include "running_listener.h"

namespace {

using namespace std::chrono_literals;

using Running = testsupport::RunningListener;
using testsupport::connectLoopback;
using testsupport::talk;

// The search resumes one character after each find, so overlapping finds would count too; the
// texts searched for here cannot overlap themselves.
std::size_t count(const std::string& s, const std::string& part) {
    std::size_t n = 0;
    for (auto i = s.find(part); i != std::string::npos; i = s.find(part, i + 1)) ++n;
    return n;
}

// Answers with what the listener made of the request: a POST of "hello" to /b gives "POST /b
// [hello]". The brackets make an empty or shortened body visible. Routed at "/", it also serves
// the paths below it.
http::Handler echoBody() {
    return [](const http::Request& req, http::Response& res) {
        http::htmlAnswer(res, req.method + " " + req.path + " [" + req.body + "]");
    };
}

}  // namespace

// The three requests are written together, so the listener must find the end of each by itself:
// the byte after "hello" already belongs to the next request line.
TEST(HttpProtocol, PipelinedRequestsOnOneConnectionAreAnsweredInOrder) {
    Running r({{"/", echoBody()}});
    std::string out = talk(r.server.port(),
                           "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
                           "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
                           "GET /c%20d HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(count(out, "HTTP/1.1 200 OK\r\n"), 3u) << out;
    // The handler sees the path decoded, so "/c%20d" comes back as "/c d".
    auto a = out.find("GET /a []"), b = out.find("POST /b [hello]"), c = out.find("GET /c d []");
    ASSERT_NE(a, std::string::npos) << out;
    ASSERT_NE(b, std::string::npos) << out;
    ASSERT_NE(c, std::string::npos) << out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(count(out, "Connection: close\r\n"), 1u) << "only the last answer closes";
    // Nine is the length of "GET /a []".
    EXPECT_NE(out.find("Content-Length: 9\r\n"), std::string::npos) << out;
}

TEST(HttpProtocol, AHeadArrivingByteByByteIsReadWhole) {
    Running r({{"/", echoBody()}});
    // Lines that end in a bare newline are accepted like those ending in CRLF.
    for (const std::string ending : {"\r\n", "\n"}) {
        int fd = connectLoopback(r.port(), 5);
        // Without this option the kernel may gather the small writes into larger packets, and the
        // head would no longer arrive in single bytes.
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::string request = "GET /slow HTTP/1.1" + ending + "Host: x" + ending +
                              "Connection: close" + ending + ending;
        for (char c : request) {
            (void)::send(fd, &c, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(200us);
        }
        std::string out;
        char buf[4096];
        // Reads until the server closes, which the request's "Connection: close" brings about.
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, n);
        ::close(fd);
        EXPECT_TRUE(out.starts_with("HTTP/1.1 200 OK\r\n")) << out;
        EXPECT_TRUE(out.ends_with("GET /slow []")) << out;
    }
}

// The chunks of 3 and 4 bytes join to "abcdefg". The extension after the semicolon and the trailer
// are read past and do not end up in the body.
TEST(HttpProtocol, ChunkedAndContinuedBodiesAreReadWhole) {
    Running r({{"/", echoBody()}});
    std::string chunked = talk(r.server.port(),
                               "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                               "Connection: close\r\n\r\n"
                               "3\r\nabc\r\n4;ext=1\r\ndefg\r\n0\r\nX-Trailer: t\r\n\r\n");
    EXPECT_NE(chunked.find("POST /p [abcdefg]"), std::string::npos) << chunked;

    // The body follows the header at once, without waiting for permission. The interim 100 is
    // still written first, and the real answer comes after it.
    std::string continued =
        talk(r.server.port(),
             "POST /p HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n"
             "Connection: close\r\n\r\nok");
    EXPECT_TRUE(continued.starts_with("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"))
        << continued;
    EXPECT_NE(continued.find("POST /p [ok]"), std::string::npos) << continued;
}

TEST(HttpProtocol, ChunkSizesBeyondSixtyFourBitsAndMalformedTrailersAreRefused) {
    Running r({{"/", echoBody()}});
    const std::string head = "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A proxy in front that reads the size right forwards what follows as body data; read as
    // the last chunk, it would be served as a second request.
    const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // The first size has 17 hex digits and equals 2^64, so its low 64 bits are zero, like a last
    // chunk. The second would lose its top digit. The bad trailers have no colon, a space in the
    // name, a blank name or a zero byte in the value; the explicit length of 15 keeps that string
    // from ending at the zero byte.
    const std::string cases[] = {
        "10000000000000000\r\n\r\n" + smuggled,
        "ffffffffffffffff1\r\n\r\n" + smuggled,
        "3\r\nabc\r\n0\r\nno colon\r\n\r\n" + smuggled,
        "0\r\nBad Name: x\r\n\r\n" + smuggled,
        "0\r\n : x\r\n\r\n" + smuggled,
        std::string("0\r\nX-T: a\0b\r\n\r\n", 15) + smuggled,
    };
    for (const auto& body : cases) {
        std::string out = talk(r.port(), head + body);
        EXPECT_TRUE(out.starts_with("HTTP/1.1 400 Bad Request\r\n")) << body << "\n" << out;
        // The refusal must be the only answer: once the framing is broken, there is no telling
        // where a next request would begin.
        EXPECT_EQ(count(out, "HTTP/1.1 "), 1u) << body << "\n" << out;
        // The echo handler repeats the path, so this word in the output would mean that the
        // trailing request was served.
        EXPECT_EQ(out.find("smuggled"), std::string::npos) << body << "\n" << out;
    }
    // A valid trailer still passes.
    std::string out = talk(r.port(), head + "1\r\na\r\n0\r\nX-T: t\r\n\r\n" + smuggled);
    // With valid framing the same trailing bytes are an ordinary second request, which gives the
    // second 200.
    EXPECT_EQ(count(out, "HTTP/1.1 200 OK\r\n"), 2u) << out;
}

TEST(HttpProtocol, ChunkFramingIsBoundedAsTheBodyIs) {
    Running r({{"/", echoBody()}});
    const std::string head = "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // One data byte per chunk, each wrapped in a kilobyte of extension: 2 MB on the wire for a
    // body of 2,000 bytes.
    std::string padded;
    // Each chunk takes 1,009 bytes: a size line of 1,004, its line end, the data byte and another
    // line end. No single line is too long, so only the sum can be refused.
    for (int i = 0; i < 2000; ++i) padded += "1;x=" + std::string(1000, 'e') + "\r\na\r\n";
    struct Case {
        std::string name, body;
        int status;
    };
    // A single overlong line is malformed and gets 400, while framing that is too large in total
    // gets 413, as a body that is too large would.
    const Case cases[] = {
        // The whole line arrives at once, its end included.
        {"long size line", "1;x=" + std::string(10000, 'e') + "\r\na\r\n0\r\n\r\n", 400},
        {"long trailer line", "0\r\nX-T: " + std::string(10000, 't') + "\r\n\r\n", 400},
        {"framing around few data bytes", padded + "0\r\n\r\n", 413},
    };
    for (const auto& c : cases) {
        std::string out = talk(r.port(), head + c.body);
        EXPECT_TRUE(out.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "))
            << c.name << "\n"
            << out.substr(0, 200);
    }
}

// The status line and the first chunk are already out when the stream throws, so the answer can no
// longer become a 500. Leaving out the final zero chunk is what tells the client that the body is
// incomplete.
TEST(HttpProtocol, AFaultWhileAnsweringClosesOnlyThatConnection) {
    Running r({{"/", echoBody()}, {"/stream", [](const http::Request&, http::Response& res) {
                                       res.streamBody(
                                           "text/html; charset=utf-8",
                                           [](const html::Sink& sink) -> platform::Result<void> {
                                               (void)sink("begun");
                                               throw std::runtime_error("a stream fault");
                                           });
                                   }}});
    std::string out = talk(r.port(), "GET /stream HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(out.starts_with("HTTP/1.1 200 OK\r\n")) << out;
    EXPECT_FALSE(out.ends_with("0\r\n\r\n")) << "the answer is cut, not completed: " << out;
    // A new connection is served normally, so the fault did not take the listener down.
    std::string next = talk(r.port(), "GET /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(next.ends_with("GET /x []")) << next;
}

// Two limits work together: one on the wait for more bytes, one on the body as a whole. A sender
// that keeps the first satisfied must still be stopped by the second.
TEST(HttpProtocol, ABodyMustArriveWhollyWithinItsTimeOut) {
    http::ServerLimits limits;
    limits.readTimeoutSeconds = 1;
    limits.bodyTimeoutSeconds = 2;
    Running r({{"/", echoBody()}}, limits);
    // Each byte comes well within the header time-out, the whole body would take 10 s.
    int fd = connectLoopback(r.port(), 15);
    std::string head = "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
    // Both are shared with the trickling thread: it stops once an answer is seen, and the count
    // tells how far it got.
    std::atomic<bool> answered{false};
    std::atomic<int> sent{0};
    std::thread trickle([&] {
        for (; sent < 50 && !answered; ++sent) {
            // The server may have closed by now, so the send can fail; MSG_NOSIGNAL turns the
            // signal that would end the process into an error result.
            if (::send(fd, "a", 1, MSG_NOSIGNAL) != 1) break;
            std::this_thread::sleep_for(200ms);
        }
    });
    std::string out;
    char buf[4096];
    // Reads while the other thread is still sending, so the answer is noticed as soon as it
    // arrives.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
        out.append(buf, static_cast<std::size_t>(n));
        answered = true;
    }
    // Set here too for the case that the connection ended without any answer; otherwise the thread
    // could go on sending.
    answered = true;
    // The thread must be done before the descriptor is closed, as its number could then be given
    // to another socket.
    trickle.join();
    ::close(fd);
    EXPECT_TRUE(out.starts_with("HTTP/1.1 408 Request Timeout\r\n")) << out;
    // At one byte per 200 ms, about ten are sent before the two seconds are over.
    EXPECT_LT(sent.load(), 50) << "cut before the body was complete";

    // A body that arrives in time passes, however it is split.
    fd = connectLoopback(r.port(), 15);
    head = "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nConnection: close\r\n\r\n";
    (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // Four waits of 300 ms make 1.2 s, more than the 1 s read time-out but within the 2 s for the
    // body. Only the single gaps are held against the shorter limit.
    for (char c : std::string("abcd")) {
        std::this_thread::sleep_for(300ms);
        (void)::send(fd, &c, 1, MSG_NOSIGNAL);
    }
    out.clear();
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_TRUE(out.ends_with("POST /p [abcd]")) << out;
}

TEST(HttpProtocol, BlankLinesBeforeARequestAreSkippedUpToARequestLinesWorth) {
    Running r({{"/", echoBody()}});
    const std::string request = "GET /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // Three blank lines, with both kinds of line end mixed, still lead to the request behind them.
    std::string some = talk(r.port(), "\r\n\n\r\n" + request);
    EXPECT_TRUE(some.ends_with("GET /x []")) << some;
    std::string many;
    // Makes 6,000 blank lines in 9,000 bytes. The request after them is valid, so the refusal is
    // due to the blank lines alone.
    for (int i = 0; i < 3000; ++i) many += "\r\n\n";
    std::string refused = talk(r.port(), many + request);
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 400 Bad Request\r\n")) << refused;
    EXPECT_EQ(refused.find("GET /x"), std::string::npos) << refused;
}

TEST(HttpProtocol, MultipartBoundariesBeyondSeventyCharactersAreNotRead) {
    Running r({{"/form", [](const http::Request& req, http::Response& res) {
                    http::htmlAnswer(res, "name=" + http::formValue(req, "name"));
                }}});
    // The values 70 and 71 stand on either side of the limit. The body is well formed for each
    // length, so only the boundary decides.
    for (std::size_t length : {70u, 71u, 15000u}) {
        std::string boundary(length, 'b');
        std::string body = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n" +
                           "Depot\r\n--" + boundary + "--\r\n";
        std::string out = talk(r.port(),
                               "POST /form HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                               "Content-Type: multipart/form-data; boundary=" +
                                   boundary + "\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\n\r\n" + body);
        // A boundary that is too long does not fail the request: the handler still runs and finds
        // no form value.
        EXPECT_TRUE(out.ends_with(length <= 70 ? "name=Depot" : "name=")) << length << "\n" << out;
    }
}

TEST(HttpProtocol, Http10ClientsAndHeadRequestsGetWhatTheyCanRead) {
    Running r({{"/", echoBody()}, {"/stream", [](const http::Request&, http::Response& res) {
                                       res.streamBody(
                                           "text/html; charset=utf-8",
                                           [](const html::Sink& sink) -> platform::Result<void> {
                                               // A failed write is passed on at once, so nothing
                                               // more is produced for a client that cannot be
                                               // reached.
                                               if (auto sent = sink("part one,"); !sent)
                                                   return sent;
                                               return sink(" part two");
                                           });
                                   }}});
    int port = r.server.port();

    std::string closing = talk(port, "GET /x HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(closing.starts_with("HTTP/1.1 200 OK\r\n")) << closing;
    EXPECT_NE(closing.find("Connection: close\r\n"), std::string::npos) << closing;
    EXPECT_TRUE(closing.ends_with("GET /x []")) << closing;

    // A kept-alive HTTP/1.0 connection is told so and stays open for the next request.
    std::string kept = talk(port,
                            "GET /x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
                            "GET /y HTTP/1.0\r\n\r\n");
    // Only the first answer says so. The second request does not ask to be kept, so its answer
    // ends the connection.
    EXPECT_EQ(count(kept, "Connection: keep-alive\r\n"), 1u) << kept;
    EXPECT_NE(kept.find("GET /y []"), std::string::npos) << kept;

    // The length of "HEAD /x []", without the body itself.
    std::string head = talk(port, "HEAD /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(head.find("Content-Length: 10\r\n"), std::string::npos) << head;
    EXPECT_TRUE(head.ends_with("\r\n\r\n")) << "no body: " << head;

    std::string streamed =
        talk(port, "GET /stream HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(streamed.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << streamed;
    // Each call of the sink becomes a chunk of its own, here two of nine bytes, and the zero chunk
    // marks the regular end.
    EXPECT_TRUE(streamed.ends_with("\r\n\r\n9\r\npart one,\r\n9\r\n part two\r\n0\r\n\r\n"))
        << streamed;
    std::string whole = talk(port, "GET /stream HTTP/1.0\r\n\r\n");
    // HTTP/1.0 knows no chunks, so the same two parts are sent as one body with their total
    // length, 9 + 9 = 18.
    EXPECT_NE(whole.find("Content-Length: 18\r\n"), std::string::npos) << whole;
    EXPECT_TRUE(whole.ends_with("\r\n\r\npart one, part two")) << whole;
}

TEST(HttpProtocol, MultipartFormsAreReadAndAnyMethodReachesTheRouter) {
    Running r({{"/form",
                [](const http::Request& req, http::Response& res) {
                    http::htmlAnswer(res, req.method + " name=" + http::formValue(req, "name") +
                                              " file=" + http::formValue(req, "upload"));
                }},
               {"/boom", [](const http::Request&, http::Response&) {
                    throw std::runtime_error("a handler fault");
                }}});
    int port = r.server.port();
    // The value contains a semicolon and quotes, which mean something in a part's header but are
    // plain text in its content.
    std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nDepot; \"A\"\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"a.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\nfile content\r\n--XyZ--\r\n";
    std::string out = talk(port,
                           "POST /form HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                           "Content-Type: multipart/form-data; boundary=XyZ\r\n"
                           "Content-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
    // A file part is no form value.
    EXPECT_TRUE(out.ends_with("POST name=Depot; \"A\" file=")) << out;

    // There is no form to read here, so both values are empty; the method comes through unchanged.
    std::string trace = talk(port, "TRACE /form HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(trace.ends_with("TRACE name= file=")) << trace;

    std::string boom = talk(port, "GET /boom HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // This handler throws before anything is sent, so unlike a fault in a started stream it can
    // still be answered with a 500.
    EXPECT_TRUE(boom.starts_with("HTTP/1.1 500 Internal Server Error\r\n")) << boom;
    EXPECT_TRUE(boom.ends_with("Interner Fehler\n")) << boom;
}

// Stopping treats connections by their state: one waiting for a next request is closed at once,
// one with a handler at work gets its answer first.
TEST(HttpProtocol, StopEndsIdleConnectionsAtOnceAndLetsAStartedRequestFinish) {
    std::atomic<bool> inHandler{false};
    // Held by pointer so that the listener can be destroyed, and the time taken, in the middle of
    // the test.
    auto r = std::make_unique<Running>(std::vector<http::Route>{
        {"/", echoBody()}, {"/slow", [&](const http::Request&, http::Response& res) {
                                inHandler = true;
                                std::this_thread::sleep_for(300ms);
                                http::htmlAnswer(res, "finished");
                            }}});
    int port = r->server.port();
    // An idle kept-alive connection, after one answer.
    int idle = connectLoopback(port, 5);
    std::string first = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    (void)::send(idle, first.data(), first.size(), MSG_NOSIGNAL);
    char buf[4096];
    // Waits for the answer, so that the connection is idle and no longer busy when the stop comes.
    ASSERT_GT(::recv(idle, buf, sizeof buf, 0), 0);

    std::string slowAnswer;
    // The request does not ask to close, so the "Connection: close" checked below comes from the
    // listener as it stops.
    std::thread slow([&] { slowAnswer = talk(port, "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"); });
    while (!inHandler) std::this_thread::sleep_for(1ms);

    // The handler has been entered by now, so the stop meets a request that is really running.
    auto start = std::chrono::steady_clock::now();
    r.reset();  // stop, and wait for serve() to return
    auto took = std::chrono::steady_clock::now() - start;
    // The other thread writes slowAnswer, so it may be read only after the join.
    slow.join();
    EXPECT_TRUE(slowAnswer.ends_with("finished")) << slowAnswer;
    EXPECT_NE(slowAnswer.find("Connection: close\r\n"), std::string::npos) << slowAnswer;
    // Zero means an orderly close by the server; a time-out or a reset would give -1.
    EXPECT_EQ(::recv(idle, buf, sizeof buf, 0), 0) << "the idle connection is closed";
    ::close(idle);
    // The stop has to wait for the rest of the 300 ms handler, so the bound lies between that and
    // the keep-alive time.
    EXPECT_LT(took, 2s) << "not the 5 s keep-alive time-out";
}

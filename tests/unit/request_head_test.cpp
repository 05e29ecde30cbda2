/*
 * Feeds whole request heads, as byte strings, to http::parseRequestHead and checks what comes
 * back. The accepted table compares decoded path, raw query, body framing and connection flags;
 * the refused table compares the HTTP status in the error. A further test looks at the request
 * line and header fields that the parsed request keeps. Every call passes the same small limits,
 * and the sizes in the tables are chosen to fall just inside or outside them.
 */
#include "internal/platform/http_request_head.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Small limits, so that the oversized cases stay short.
http::ServerLimits limits() {
    // The tables depend on these numbers. A Content-Length of 1000 is accepted and 1001 gets 413,
    // a fifth field gets 431, and a 65-byte target alone overruns the request line. Whoever
    // changes a limit has to move the matching cases too.
    http::ServerLimits l;
    l.maxRequestLineBytes = 64;
    l.maxHeaderBytes = 128;
    l.maxHeaderCount = 4;
    l.maxBodyBytes = 1000;
    return l;
}

// Ends the request line with CRLF, appends the fields as given and adds the empty line that closes
// a head. Each field has to bring its own "\r\n"; without it the last CRLF would only end that
// field, and the head would lack its empty line.
std::string head(const std::string& requestLine, const std::string& fields = "") {
    return requestLine + "\r\n" + fields + "\r\n";
}

}  // namespace

TEST(RequestHead, AcceptedHeadsAndWhatTheyDeclare) {
    using F = http::BodyFraming;
    // The length stays 0 unless the framing is F::Length, and expectsContinue is true only for an
    // HTTP/1.1 request that also announces a body.
    struct Case {
        const char* name;
        std::string bytes;
        const char* path;
        const char* query;
        F framing;
        std::size_t length;
        bool keepAlive;
        bool expectsContinue;
    };
    // Path and query are treated differently: in "/a%20b/c+d?x=%41&y=1+2" the path's %20 becomes a
    // blank while its plus sign stays, and the query keeps %41 undecoded. An encoded slash is
    // decoded as well, so "/p%2Fq" arrives as "/p/q". Two equal Content-Length fields count as
    // one, and a length of 0 yields F::None rather than F::Length with nothing to read.
    const Case cases[] = {
        {"origin form, decoded path, raw query",
         head("GET /a%20b/c+d?x=%41&y=1+2 HTTP/1.1", "Host: x\r\n"), "/a b/c+d", "x=%41&y=1+2",
         F::None, 0, true, false},
        {"bare line feeds", "GET /lf HTTP/1.1\nHost: x\n\n", "/lf", "", F::None, 0, true, false},
        {"absolute form stands for its path",
         head("GET http://example.org:8080/p%2Fq?s=1 HTTP/1.1"), "/p/q", "s=1", F::None, 0, true,
         false},
        {"absolute form without a path", head("GET HTTPS://example.org HTTP/1.1"), "/", "", F::None,
         0, true, false},
        {"length", head("POST / HTTP/1.1", "Content-Length: 12\r\n"), "/", "", F::Length, 12, true,
         false},
        {"repeated equal lengths",
         head("POST / HTTP/1.1", "Content-Length: 3\r\ncontent-length: 3\r\n"), "/", "", F::Length,
         3, true, false},
        {"zero length is no body", head("POST / HTTP/1.1", "Content-Length: 0\r\n"), "/", "",
         F::None, 0, true, false},
        {"length at the limit", head("POST / HTTP/1.1", "Content-Length: 1000\r\n"), "/", "",
         F::Length, 1000, true, false},
        {"chunked, any case", head("POST / HTTP/1.1", "Transfer-Encoding: Chunked\r\n"), "/", "",
         F::Chunked, 0, true, false},
        {"continue asked with a body",
         head("POST / HTTP/1.1", "Expect: 100-continue\r\nContent-Length: 2\r\n"), "/", "",
         F::Length, 2, true, true},
        {"continue asked without a body", head("GET / HTTP/1.1", "Expect: 100-continue\r\n"), "/",
         "", F::None, 0, true, false},
        {"HTTP/1.1 asking to close", head("GET / HTTP/1.1", "Connection: keep-alive, close\r\n"),
         "/", "", F::None, 0, false, false},
        {"HTTP/1.0 closes by default", head("GET / HTTP/1.0"), "/", "", F::None, 0, false, false},
        {"HTTP/1.0 kept alive", head("GET / HTTP/1.0", "Connection: Keep-Alive\r\n"), "/", "",
         F::None, 0, true, false},
        {"HTTP/1.0 gets no continue",
         head("POST / HTTP/1.0", "Expect: 100-continue\r\nContent-Length: 2\r\n"), "/", "",
         F::Length, 2, false, false},
        {"odd bytes in a value are the handlers' business",
         head("GET / HTTP/1.1", "Cookie: a=\x01\xff\r\nX-Empty:\r\n"), "/", "", F::None, 0, true,
         false},
    };
    for (const auto& c : cases) {
        auto got = http::parseRequestHead(c.bytes, limits());
        // A refused head has no request to look at, so this must stop the test before the lines
        // below dereference the result.
        ASSERT_TRUE(got) << c.name << ": refused with " << got.error().status;
        EXPECT_EQ(got->request.path, c.path) << c.name;
        EXPECT_EQ(got->request.query, c.query) << c.name;
        EXPECT_EQ(got->framing, c.framing) << c.name;
        EXPECT_EQ(got->contentLength, c.length) << c.name;
        EXPECT_EQ(got->keepAlive, c.keepAlive) << c.name;
        EXPECT_EQ(got->expectsContinue, c.expectsContinue) << c.name;
    }
}

// The target keeps its query here ("/x?q"), unlike request.path and request.query, which hold the
// two halves.
TEST(RequestHead, KeepsTheRequestLineAndFieldsAsSent) {
    auto got = http::parseRequestHead(
        head("PATCH /x?q HTTP/1.0", "Host: a\r\nCookie: one=1\r\ncookie:  two=2 \t\r\n"), limits());
    ASSERT_TRUE(got);
    const http::Request& req = got->request;
    EXPECT_EQ(req.method, "PATCH");
    EXPECT_EQ(req.target, "/x?q");
    EXPECT_EQ(req.version, "HTTP/1.0");
    // Both cookie fields stay separate entries; a repeated name is neither merged nor overwritten.
    ASSERT_EQ(req.headers.size(), 3u);
    EXPECT_EQ(req.headers.count("COOKIE"), 2u);
    // Index 1 is the second field of that name in the order sent. It was written "cookie:  two=2
    // \t", so this also shows that names match in any case and that tabs count as blanks.
    EXPECT_EQ(req.headers.value("Cookie", 1), "two=2")
        << "blanks around a value are not part of it";
    EXPECT_EQ(req.header("host"), "a");
    EXPECT_TRUE(req.body.empty());
}

TEST(RequestHead, RefusedHeadsAndTheirStatus) {
    struct Case {
        const char* name;
        // A std::string carries its own length, which the row with a NUL byte needs; a plain C
        // string would end there.
        std::string bytes;
        int status;
    };
    // 65 bytes, so the target by itself exceeds the 64 allowed for the request line, before method
    // and version are added.
    const std::string longTarget = "/" + std::string(64, 'a');
    // The status tells the kinds of refusal apart: 400 for a malformed head, 413 for a body too
    // long, 414 for the request line, 431 for the fields, 501 for a transfer coding, 505 for a
    // well-formed but unsupported version. The NUL row passes the length 10 explicitly, since the
    // literal would otherwise be cut at its NUL. The two 431 rows each break one limit only: five
    // fields of 6 bytes make 30 bytes, well under 128, and the 130-letter value is a single field.
    const Case cases[] = {
        {"no version", head("GET /"), 400},
        {"two blanks", head("GET  / HTTP/1.1"), 400},
        {"a blank too many", head("GET / HTTP/1.1 "), 400},
        {"method no token", head("G(T / HTTP/1.1"), 400},
        {"control byte in the target", head("GET /a\x01 HTTP/1.1"), 400},
        {"asterisk", head("OPTIONS * HTTP/1.1"), 400},
        {"authority form", head("CONNECT example.org:443 HTTP/1.1"), 400},
        {"other scheme", head("GET ftp://example.org/x HTTP/1.1"), 400},
        {"absolute form without a host", head("GET http:///x HTTP/1.1"), 400},
        {"version of the future", head("GET / HTTP/2.0"), 505},
        {"version misshapen", head("GET / HTTP/1.1x"), 400},
        {"version in lower case", head("GET / http/1.1"), 400},
        {"folded field", head("GET / HTTP/1.1", "X-A: 1\r\n  continued\r\n"), 400},
        {"blank before the colon", head("GET / HTTP/1.1", "Host : x\r\n"), 400},
        {"no colon", head("GET / HTTP/1.1", "Host\r\n"), 400},
        {"NUL in a value", head("GET / HTTP/1.1", std::string("X-A: a\0b\r\n", 10)), 400},
        {"bare CR in a value", head("GET / HTTP/1.1", "X-A: a\rb\r\n"), 400},
        {"conflicting lengths",
         head("POST / HTTP/1.1", "Content-Length: 3\r\nContent-Length: 4\r\n"), 400},
        {"list of lengths", head("POST / HTTP/1.1", "Content-Length: 3, 3\r\n"), 400},
        {"signed length", head("POST / HTTP/1.1", "Content-Length: +3\r\n"), 400},
        {"empty length", head("POST / HTTP/1.1", "Content-Length:\r\n"), 400},
        {"length over the limit", head("POST / HTTP/1.1", "Content-Length: 1001\r\n"), 413},
        {"length beyond 64 bits",
         head("POST / HTTP/1.1", "Content-Length: 99999999999999999999999\r\n"), 413},
        {"length and chunked",
         head("POST / HTTP/1.1", "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n"), 400},
        {"other coding", head("POST / HTTP/1.1", "Transfer-Encoding: gzip, chunked\r\n"), 501},
        {"chunked twice in one field",
         head("POST / HTTP/1.1", "Transfer-Encoding: chunked, chunked\r\n"), 501},
        {"two coding fields",
         head("POST / HTTP/1.1", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"),
         501},
        {"chunked from HTTP/1.0", head("POST / HTTP/1.0", "Transfer-Encoding: chunked\r\n"), 501},
        {"request line over the limit", head("GET " + longTarget + " HTTP/1.1"), 414},
        {"fields over the byte limit",
         head("GET / HTTP/1.1", "X-A: " + std::string(130, 'a') + "\r\n"), 431},
        {"fields over the count limit",
         head("GET / HTTP/1.1", "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n"), 431},
    };
    for (const auto& c : cases) {
        auto got = http::parseRequestHead(c.bytes, limits());
        // Only a refusal carries an error, so an accepted head has to end the test before error()
        // is read.
        ASSERT_FALSE(got) << c.name << ": accepted";
        EXPECT_EQ(got.error().status, c.status) << c.name;
    }
}

#pragma once
// Fake outside services for tests: real HTTP servers on 127.0.0.1 (ephemeral port, own thread)
// that answer from a script and record every request they get.
//
//     testsupport::FakeService quotes;
//     quotes.answer("/v8/finance/chart/AAPL", {200, R"({"chart":{}})"});
//     util::configureQuoteService(quotes.baseUrl());
//     ... exercise the code ...
//     EXPECT_EQ(quotes.requests().size(), 1u);
//     EXPECT_EQ(quotes.requests()[0].query, "range=1y&interval=1d&events=history");
//
// Paths are matched exactly, first against the raw path as sent (percent-encoding intact, e.g.
// "/v8/finance/chart/A%2FB"), then against the decoded path. An unscripted path answers 404
// with the body "not scripted" unless answerUnscripted() says otherwise. Any method is answered.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct FakeAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;  // extra answer headers
    std::chrono::milliseconds delay{0};                        // wait before answering
    bool hang = false;  // never answer; released only when the service stops

    FakeAnswer() = default;
    FakeAnswer(int status_, std::string body_, std::string contentType_ = "application/json")
        : status(status_), body(std::move(body_)), contentType(std::move(contentType_)) {}

    FakeAnswer& withHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    FakeAnswer& withDelay(std::chrono::milliseconds d) {
        delay = d;
        return *this;
    }
    FakeAnswer& hanging() {
        hang = true;
        return *this;
    }
};

struct RecordedRequest {
    std::string method;
    std::string path;     // decoded by the server ("%2F" reads "/")
    std::string target;   // as sent: raw path and query
    std::string rawPath;  // target before "?"
    std::string query;    // raw text after "?", empty without one
    httplib::Headers headers;

    // The first value of a header (names compare without case), empty when absent.
    std::string header(const std::string& name) const;
};

class FakeService {
  public:
    FakeService();
    ~FakeService();  // stops serving, releasing hanging answers
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The same answer for every request to `path` (replaces any earlier script for it).
    void answer(const std::string& path, FakeAnswer a);
    // Answers in turn; the last one repeats once the list is used up.
    void answerSequence(const std::string& path, std::vector<FakeAnswer> answers);
    // Computed from the request.
    void answerWith(const std::string& path,
                    std::function<FakeAnswer(const RecordedRequest&)> respond);
    // For every path without a script.
    void answerUnscripted(FakeAnswer a);

    // Every request so far, in arrival order (copies).
    std::vector<RecordedRequest> requests() const;
    // Those whose raw or decoded path is `path`.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    // Those to `path` with exactly the query `query`.
    std::vector<RecordedRequest> requestsTo(const std::string& path,
                                            const std::string& query) const;
    void clearRequests();

  private:
    struct Script {
        std::vector<FakeAnswer> answers;
        std::size_t next = 0;
        std::function<FakeAnswer(const RecordedRequest&)> respond;
    };

    void handle(const httplib::Request& req, httplib::Response& res);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopping_cv_;
    bool stopping_ = false;
    std::map<std::string, Script> scripts_;
    FakeAnswer unscripted_{404, "not scripted", "text/plain"};
    std::vector<RecordedRequest> requests_;
};

// A loopback port with a bound socket that never listens: every connection to it is refused.
// The port stays reserved while the object lives, so nothing else can take it.
class RefusingAddress {
  public:
    RefusingAddress();
    ~RefusingAddress();
    RefusingAddress(const RefusingAddress&) = delete;
    RefusingAddress& operator=(const RefusingAddress&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A server that answers every connection with the same raw bytes (status line, headers and body
// exactly as given) and closes it; for answers an HTTP library would not write, such as an odd
// reason phrase or a broken body.
class RawService {
  public:
    explicit RawService(std::string rawAnswer);
    ~RawService();
    RawService(const RawService&) = delete;
    RawService& operator=(const RawService&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The request heads received so far, raw.
    std::vector<std::string> requests() const;

  private:
    void run();

    std::string raw_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace testsupport

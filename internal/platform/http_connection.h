#pragma once
// One accepted HTTP/1.1 connection: reads its requests one after the other, hands each to the
// router and writes the answer, until the client closes, a limit or time-out is hit, or the
// server stops.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "internal/platform/http_request_head.h"
#include "internal/platform/router.h"
#include "internal/platform/unsent_answers.h"

namespace http {

// What a connection needs from the server that accepted it.
class ConnectionHost {
  public:
    virtual ~ConnectionHost() = default;
    // The connection waits for its next request. False when the server is stopping: the
    // connection then closes. While waiting, a stop shuts the socket down to wake it.
    virtual bool enterIdle() = 0;
    virtual void leaveIdle() = 0;
    virtual bool stopping() const = 0;
    // The count of the server's answers waiting to be sent.
    virtual UnsentAnswers& unsentAnswers() = 0;
};

struct Peer {
    std::string address;
    int port = -1;
};

class Connection {
  public:
    // Serves the connected socket `fd`, which the caller closes after serve() returns.
    Connection(int fd, const Peer& peer, const Router& router, const ServerLimits& limits,
               ConnectionHost& host)
        : fd_(fd), peer_(peer), router_(router), limits_(limits), host_(host) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Until the client is done, a limit is hit or the server stops.
    void serve();

  private:
    using Clock = std::chrono::steady_clock;
    enum class Read { Data, Closed, TimedOut };

    Read fill(Clock::time_point deadline);
    bool waitForRequest();
    bool pendingEmpty() const { return consumed_ >= buffer_.size(); }
    void compact();
    std::expected<RequestHead, Refusal> readRequest();
    std::size_t findHeadEnd(std::size_t from) const;
    std::expected<void, Refusal> readBody(RequestHead& head);
    std::expected<void, Refusal> need(std::size_t n);
    std::expected<void, Refusal> readExactly(std::size_t n, std::string& out);
    std::expected<void, Refusal> chunkLine(std::string& line, std::size_t& framing);
    std::expected<void, Refusal> readChunkedBody(std::string& out);
    void dispatch(const Request& req, Response& res) const;
    bool writeAnswer(const Request& req, Response& res, bool keepAlive);
    bool writeStream(Response& res);
    void writeRefusal(const Refusal& refusal);
    bool sendAll(std::string_view a, std::string_view b, std::string_view c = {});

    int fd_;
    const Peer& peer_;
    const Router& router_;
    const ServerLimits& limits_;
    ConnectionHost& host_;
    std::string buffer_;
    std::size_t consumed_ = 0;
    Clock::time_point bodyDeadline_;  // of the body being read
};

}  // namespace http

#pragma once
// One accepted HTTP/1.1 connection, as a state machine driven from two sides. The server's event
// loop waits for the next request, reads its head and a body of declared length as the bytes
// arrive, and writes whatever of an answer the socket would not take at once; only a request
// read in full goes to a worker thread, which runs the handler (it may wait on storage and
// outside services) and starts the answer. A chunked body and a streamed answer are read and
// written by the worker itself, within the same time-outs. A connection between requests
// costs its buffer, not a thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/http_request_head.h"
#include "internal/platform/router.h"
#include "internal/platform/unsent_answers.h"

namespace http {

struct Peer {
    std::string address;
    int port = -1;
};

class Connection {
  public:
    using Clock = std::chrono::steady_clock;

    // What the connection waits for next.
    enum class Next {
        Read,   // the socket to become readable, until the deadline
        Write,  // the socket to take more of the answer, until the deadline
        Work,   // a worker to call work()
        Close,  // nothing more: the caller closes the socket
    };

    // The connected socket `fd`, which the caller closes once it is told to; it is idle until
    // the first request arrives. `unsent` counts the server's answers waiting to be sent.
    Connection(int fd, Peer peer, const Router& router, const ServerLimits& limits,
               UnsentAnswers& unsent, Clock::time_point now);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return fd_; }
    // When the awaited event must have come; once passed, expired() says what follows.
    Clock::time_point deadline() const { return deadline_; }
    // Waiting for a next request of which nothing is read yet: a stopping server ends these.
    bool idle() const { return phase_ == Phase::Idle; }

    // The event loop's side: the socket is readable or writable, or the deadline has passed.
    // Neither blocks.
    Next readable(Clock::time_point now);
    Next writable(Clock::time_point now);
    Next expired(Clock::time_point now);
    // A worker's side, after Next::Work: serves the request read. Once `stopping` is set, as
    // it may be while the handler runs, the answer ends the connection.
    Next work(const std::atomic<bool>& stopping);

  private:
    enum class Phase { Idle, Head, Body, Work, Write, Drain };
    enum class AfterWrite { KeepAlive, Close, Drain };
    enum class Read { Data, Closed, TimedOut };

    bool pendingEmpty() const { return consumed_ >= buffer_.size(); }
    void compact();
    Next advance(Clock::time_point now);
    Next scanHead(Clock::time_point now);
    std::size_t findHeadEnd(std::size_t from) const;
    Next refuse(const Refusal& refusal, Clock::time_point now);
    Next awaitRequest(Clock::time_point now);

    // Worker side; these block, each within its deadline.
    Read fill(Clock::time_point deadline);
    std::expected<void, Refusal> readBody();
    std::expected<void, Refusal> need(std::size_t n);
    std::expected<void, Refusal> readExactly(std::size_t n, std::string& out);
    std::expected<void, Refusal> chunkLine(std::string& line, std::size_t& framing);
    std::expected<void, Refusal> readChunkedBody(std::string& out);
    void dispatch(const Request& req, Response& res) const;
    Next writeAnswer(const Request& req, Response& res, bool keepAlive);
    bool writeStream(Response& res);
    bool sendAll(std::string_view a, std::string_view b, std::string_view c = {});

    int fd_;
    Peer peer_;
    const Router& router_;
    const ServerLimits& limits_;
    UnsentAnswers& unsent_;
    Phase phase_ = Phase::Idle;
    Clock::time_point deadline_;
    std::string buffer_;
    std::size_t consumed_ = 0;
    // Of the head being read: how far it is known to hold no end, and the blank line bytes
    // skipped before it.
    std::size_t scanned_ = 0;
    std::size_t blanks_ = 0;
    std::optional<RequestHead> head_;
    // The answer being written by the loop: its head, then its body, `sent_` bytes of both out.
    std::string out_;
    std::string outBody_;
    std::size_t sent_ = 0;
    // The answer's bytes counted as unsent until it is written or the connection ends.
    std::optional<UnsentAnswers::Hold> held_;
    AfterWrite afterWrite_ = AfterWrite::Close;
    std::size_t drained_ = 0;
};

}  // namespace http

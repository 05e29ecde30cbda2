#include "internal/platform/http_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/http_status.h"
#include "internal/platform/multipart.h"
#include "internal/platform/text.h"

namespace http {

namespace {

using platform::equalsNoCase;

std::string statusLine(int status) {
    std::string_view reason = statusText(status);
    std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
    out += reason.empty() ? std::string_view("Unknown") : reason;
    out += "\r\n";
    return out;
}

bool mayHaveBody(int status) {
    return status >= 200 && status != 204 && status != 304;
}

}  // namespace

Connection::Connection(int fd, Peer peer, const Router& router, const ServerLimits& limits,
                       UnsentAnswers& unsent, Clock::time_point now)
    : fd_(fd), peer_(std::move(peer)), router_(router), limits_(limits), unsent_(unsent) {
    deadline_ = now + std::chrono::seconds(limits_.keepAliveTimeoutSeconds);
}

void Connection::compact() {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
}

Connection::Next Connection::readable(Clock::time_point now) {
    char chunk[16 << 10];
    ssize_t n;
    do {
        n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Next::Read;
    // Gone: what was read of a request is dropped unanswered.
    if (n <= 0) return Next::Close;
    if (phase_ == Phase::Drain) {
        drained_ += static_cast<std::size_t>(n);
        return drained_ < (64u << 20) ? Next::Read : Next::Close;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return advance(now);
}

// Takes the request as far as the bytes read allow.
Connection::Next Connection::advance(Clock::time_point now) {
    switch (phase_) {
        case Phase::Idle:
            if (pendingEmpty()) return Next::Read;
            // The first bytes of a request: from now on its head has its own time.
            compact();
            phase_ = Phase::Head;
            deadline_ = now + std::chrono::seconds(limits_.readTimeoutSeconds);
            scanned_ = blanks_ = 0;
            return scanHead(now);
        case Phase::Head:
            return scanHead(now);
        case Phase::Body:
            if (buffer_.size() - consumed_ < head_->contentLength) return Next::Read;
            phase_ = Phase::Work;
            return Next::Work;
        default:
            return Next::Read;
    }
}

Connection::Next Connection::scanHead(Clock::time_point now) {
    // Blank lines before a request are tolerated, up to a request line's worth; they are
    // skipped by index and dropped at once.
    std::size_t start = 0;
    while (start < buffer_.size() &&
           (buffer_[start] == '\n' ||
            (buffer_[start] == '\r' && buffer_.compare(start, 2, "\r\n") == 0)))
        start += buffer_[start] == '\r' ? 2 : 1;
    if (start > 0) {
        buffer_.erase(0, start);
        scanned_ = 0;
        blanks_ += start;
        if (blanks_ > limits_.maxRequestLineBytes) return refuse(Refusal{400}, now);
    }
    const std::size_t headEnd = findHeadEnd(scanned_ < 3 ? 0 : scanned_ - 3);
    if (headEnd == std::string::npos) {
        scanned_ = buffer_.size();
        std::size_t lineEnd = buffer_.find('\n');
        if (std::min(lineEnd, buffer_.size()) > limits_.maxRequestLineBytes + 1)
            return refuse(Refusal{414}, now);
        if (lineEnd != std::string::npos && buffer_.size() - lineEnd > limits_.maxHeaderBytes + 4)
            return refuse(Refusal{431}, now);
        return Next::Read;
    }
    auto head = parseRequestHead(std::string_view(buffer_.data(), headEnd), limits_);
    if (!head) return refuse(head.error(), now);
    consumed_ = headEnd;
    head->request.remoteAddress = peer_.address;
    head->request.remotePort = peer_.port;
    head_ = std::move(*head);
    if (head_->framing == BodyFraming::None) {
        phase_ = Phase::Work;
        return Next::Work;
    }
    // A fresh request's few bytes fit any send buffer: not taken at once, the client is gone.
    constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    if (head_->expectsContinue &&
        ::send(fd_, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(kContinue.size()))
        return Next::Close;
    deadline_ = now + std::chrono::seconds(limits_.bodyTimeoutSeconds);
    if (head_->framing == BodyFraming::Chunked) {
        phase_ = Phase::Work;
        return Next::Work;
    }
    // The head's bytes go, so that only the body is kept while it arrives.
    compact();
    phase_ = Phase::Body;
    return advance(now);
}

Connection::Next Connection::expired(Clock::time_point now) {
    switch (phase_) {
        case Phase::Head:
            return refuse(Refusal{buffer_.empty() ? 0 : 408}, now);
        case Phase::Body:
            return refuse(Refusal{408, head_ ? head_->request.path : std::string()}, now);
        default:
            return Next::Close;
    }
}

// Answers a refused request and closes gracefully: the rest of what the client sends (a refused
// body, say) is read and dropped for a moment, so that closing with unread data does not reset
// the connection before the client has read the answer. A request refused for its size may be
// answered in its route's words.
Connection::Next Connection::refuse(const Refusal& refusal, Clock::time_point now) {
    const int status = refusal.status;
    if (status == 0) return Next::Close;
    head_.reset();
    outBody_.clear();
    if (status == 413)
        if (const Route* route = router_.match(refusal.path)) outBody_ = route->tooLargeText;
    out_ = statusLine(status);
    if (!outBody_.empty()) {
        outBody_.push_back('\n');
        out_ += "Content-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n";
    }
    out_ += "Content-Length: " + std::to_string(outBody_.size()) + "\r\nConnection: close\r\n\r\n";
    sent_ = 0;
    afterWrite_ = AfterWrite::Drain;
    phase_ = Phase::Write;
    deadline_ = now + std::chrono::seconds(limits_.writeTimeoutSeconds);
    return writable(now);
}

// Writes what the socket takes. The write fails when it makes no progress within the write
// time-out: the client has stopped reading.
Connection::Next Connection::writable(Clock::time_point now) {
    while (sent_ < out_.size() + outBody_.size()) {
        iovec parts[2];
        int count = 0;
        if (sent_ < out_.size()) parts[count++] = {out_.data() + sent_, out_.size() - sent_};
        const std::size_t bodySent = sent_ > out_.size() ? sent_ - out_.size() : 0;
        if (bodySent < outBody_.size())
            parts[count++] = {outBody_.data() + bodySent, outBody_.size() - bodySent};
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = static_cast<std::size_t>(count);
        ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Next::Write;
            return Next::Close;  // gone
        }
        sent_ += static_cast<std::size_t>(n);
        deadline_ = now + std::chrono::seconds(limits_.writeTimeoutSeconds);
    }
    // Written: the answer's memory goes now, not when the next one is made.
    std::string().swap(out_);
    std::string().swap(outBody_);
    held_.reset();
    switch (afterWrite_) {
        case AfterWrite::KeepAlive:
            return awaitRequest(now);
        case AfterWrite::Drain:
            ::shutdown(fd_, SHUT_WR);
            std::string().swap(buffer_);
            consumed_ = 0;
            drained_ = 0;
            phase_ = Phase::Drain;
            deadline_ = now + std::chrono::seconds(1);
            return Next::Read;
        case AfterWrite::Close:
            break;
    }
    return Next::Close;
}

// Waits for the next request, which may have been read already.
Connection::Next Connection::awaitRequest(Clock::time_point now) {
    head_.reset();
    held_.reset();
    phase_ = Phase::Idle;
    deadline_ = now + std::chrono::seconds(limits_.keepAliveTimeoutSeconds);
    return advance(now);
}

Connection::Next Connection::work(const std::atomic<bool>& stopping) {
    if (auto r = readBody(); !r)
        return refuse(Refusal{r.error().status, head_->request.path}, Clock::now());
    Request& req = head_->request;
    if (platform::startsWithNoCase(req.header("Content-Type"), "multipart/form-data"))
        req.multipart = parseMultipart(req.header("Content-Type"), req.body);
    Response res;
    dispatch(req, res);
    // What the request carried is not needed for the answer; a slow reader must not keep it.
    std::string().swap(req.body);
    req.multipart = {};
    bool keepAlive = head_->keepAlive && !stopping.load();
    if (auto held = unsent_.hold(res.body.size()))
        held_.emplace(std::move(*held));
    else {
        res.reset();
        errorAnswer(res, 503, "Server ausgelastet, bitte versuchen Sie es gleich noch einmal");
        keepAlive = false;
    }
    return writeAnswer(req, res, keepAlive);
}

// Reads what is there, or waits up to `deadline` for more.
Connection::Read Connection::fill(Clock::time_point deadline) {
    char chunk[16 << 10];
    while (true) {
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return Read::Data;
        }
        if (n == 0) return Read::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Read::Closed;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Read::TimedOut;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready == 0) return Read::TimedOut;
        if (ready < 0 && errno != EINTR) return Read::Closed;
    }
}

// The offset just past the blank line that ends the request head, or npos; the search starts at
// `from`, so that a head arriving in many small pieces is not scanned again and again from its
// start.
std::size_t Connection::findHeadEnd(std::size_t from) const {
    for (std::size_t i = buffer_.find('\n', from); i != std::string::npos;
         i = buffer_.find('\n', i + 1)) {
        if (i + 1 < buffer_.size() && buffer_[i + 1] == '\n') return i + 2;
        if (i + 2 < buffer_.size() && buffer_[i + 1] == '\r' && buffer_[i + 2] == '\n')
            return i + 3;
    }
    return std::string::npos;
}

// A body of declared length is there already; a chunked one is read here, until the body's
// deadline.
std::expected<void, Refusal> Connection::readBody() {
    RequestHead& head = *head_;
    if (head.framing == BodyFraming::None) return {};
    std::string& body = head.request.body;
    return head.framing == BodyFraming::Chunked ? readChunkedBody(body)
                                                : readExactly(head.contentLength, body);
}

// Makes `n` bytes of the body available after consumed_, reading as needed until the body's
// deadline. What was consumed before goes first, so that the framing of a long body is not kept
// in memory as it is read.
std::expected<void, Refusal> Connection::need(std::size_t n) {
    if (buffer_.size() - consumed_ >= n) return {};
    compact();
    while (buffer_.size() < n) {
        Read r = fill(deadline_);
        if (r == Read::TimedOut) return std::unexpected(Refusal{408});
        if (r == Read::Closed) return std::unexpected(Refusal{0});
    }
    return {};
}

std::expected<void, Refusal> Connection::readExactly(std::size_t n, std::string& out) {
    if (auto r = need(n); !r) return r;
    out.append(buffer_, consumed_, n);
    consumed_ += n;
    return {};
}

// One line of the chunked framing (size line or trailer), without its line end. Each line is
// checked for its length, and all of them together count towards the body's framing allowance:
// only data bytes count towards the body limit.
std::expected<void, Refusal> Connection::chunkLine(std::string& line, std::size_t& framing) {
    constexpr std::size_t kMaxLine = 4096;
    std::size_t searched = 0;  // bytes after consumed_ known to hold no line end
    while (true) {
        std::size_t eol = buffer_.find('\n', consumed_ + searched);
        std::size_t length = (eol == std::string::npos ? buffer_.size() : eol) - consumed_;
        if (length > kMaxLine) return std::unexpected(Refusal{400});
        if (eol != std::string::npos) {
            framing += length + 1;
            if (framing > limits_.maxChunkFramingBytes) return std::unexpected(Refusal{413});
            line.assign(buffer_, consumed_, length);
            if (line.ends_with('\r')) line.pop_back();
            consumed_ = eol + 1;
            return {};
        }
        searched = length;
        if (auto r = need(length + 1); !r) return r;
    }
}

std::expected<void, Refusal> Connection::readChunkedBody(std::string& out) {
    std::string line;
    std::size_t framing = 0;
    while (true) {
        if (auto r = chunkLine(line, framing); !r) return r;
        std::string_view sizeText = std::string_view(line).substr(0, line.find(';'));
        while (sizeText.ends_with(' ') || sizeText.ends_with('\t')) sizeText.remove_suffix(1);
        std::size_t size = 0;
        auto [end, ec] =
            std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
        // A size beyond 64 bits is refused like any malformed one; read as anything else, the
        // rest of the body would be taken for the next request.
        if (sizeText.empty() || ec != std::errc{} || end != sizeText.data() + sizeText.size())
            return std::unexpected(Refusal{400});
        if (size == 0) break;
        if (size > limits_.maxBodyBytes - out.size()) return std::unexpected(Refusal{413});
        if (auto r = readExactly(size, out); !r) return r;
        if (auto r = chunkLine(line, framing); !r) return r;
        if (!line.empty()) return std::unexpected(Refusal{400});
    }
    // Trailer fields are checked like header fields, and dropped.
    for (std::size_t n = 0;; ++n) {
        if (auto r = chunkLine(line, framing); !r) return r;
        if (line.empty()) return {};
        if (n >= limits_.maxHeaderCount) return std::unexpected(Refusal{431});
        if (!parseHeaderField(line)) return std::unexpected(Refusal{400});
    }
}

void Connection::dispatch(const Request& req, Response& res) const {
    try {
        router_.dispatch(req, res);
    } catch (...) {
        // Nothing of a half-made answer goes out.
        res.reset();
        errorAnswer(res, 500, "Interner Fehler");
    }
}

Connection::Next Connection::writeAnswer(const Request& req, Response& res, bool keepAlive) {
    const bool head = req.method == "HEAD";
    // HTTP/1.0 clients cannot read chunked framing: they get the whole page at once. A HEAD
    // request does not run the stream at all, so its length stays unknown.
    const bool lengthKnown = !(res.stream && head);
    if (res.stream && req.version == "HTTP/1.0" && !head) {
        auto collected = res.stream([&res](std::string_view piece) -> platform::Result<void> {
            res.body.append(piece);
            return {};
        });
        if (!collected) return Next::Close;
        res.stream = nullptr;
    }
    const bool chunked = res.stream && !head;

    std::string out = statusLine(res.status);
    for (const auto& [name, value] : res.headers) {
        if (equalsNoCase(name, "Content-Length") || equalsNoCase(name, "Transfer-Encoding") ||
            equalsNoCase(name, "Connection"))
            continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    } else if (mayHaveBody(res.status) && lengthKnown) {
        out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    }
    if (!keepAlive)
        out += "Connection: close\r\n";
    else if (req.version == "HTTP/1.0")
        out += "Connection: keep-alive\r\n";
    out += "\r\n";

    const Clock::time_point now = Clock::now();
    if (!chunked) {
        // Written from here as far as the socket takes it, the rest by the event loop.
        out_ = std::move(out);
        outBody_.clear();
        if (!head && mayHaveBody(res.status)) outBody_ = std::move(res.body);
        sent_ = 0;
        afterWrite_ = keepAlive ? AfterWrite::KeepAlive : AfterWrite::Close;
        phase_ = Phase::Write;
        deadline_ = now + std::chrono::seconds(limits_.writeTimeoutSeconds);
        return writable(now);
    }
    if (!sendAll(out, {}) || !writeStream(res)) return Next::Close;
    return keepAlive ? awaitRequest(Clock::now()) : Next::Close;
}

// Runs a streamed answer's writer, sending each piece as one chunk.
bool Connection::writeStream(Response& res) {
    auto written = res.stream([this](std::string_view piece) -> platform::Result<void> {
        if (piece.empty()) return {};
        char size[24];
        auto end = std::to_chars(size, size + sizeof size - 2, piece.size(), 16).ptr;
        *end++ = '\r';
        *end++ = '\n';
        if (!sendAll(std::string_view(size, static_cast<std::size_t>(end - size)), piece, "\r\n"))
            return platform::fail("write failed");
        return {};
    });
    return written && sendAll("0\r\n\r\n", {});
}

// Writes the pieces in order, all of them or fail. The write fails when it makes no progress
// within the write time-out: the client has stopped reading. (A blocking write with SO_SNDTIMEO
// was seen waiting far beyond its time-out on a full send buffer.)
bool Connection::sendAll(std::string_view a, std::string_view b, std::string_view c) {
    iovec parts[3] = {{const_cast<char*>(a.data()), a.size()},
                      {const_cast<char*>(b.data()), b.size()},
                      {const_cast<char*>(c.data()), c.size()}};
    const auto timeout = std::chrono::seconds(limits_.writeTimeoutSeconds);
    auto deadline = Clock::now() + timeout;
    int first = 0;
    while (first < 3) {
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        msghdr msg{};
        msg.msg_iov = parts + first;
        msg.msg_iovlen = static_cast<std::size_t>(3 - first);
        ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;  // gone
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLOUT, 0};
            int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready == 0 || (ready < 0 && errno != EINTR)) return false;
            continue;
        }
        deadline = Clock::now() + timeout;
        auto left = static_cast<std::size_t>(n);
        while (first < 3 && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < 3) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}

}  // namespace http

#include "internal/platform/http_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/http.h"
#include "internal/platform/http_client.h"
#include "internal/platform/multipart.h"
#include "internal/platform/text.h"

namespace http {

namespace {

using Clock = std::chrono::steady_clock;
using platform::equalsNoCase;
using platform::trimBlanks;

// Whether a comma-separated header value such as "keep-alive, Upgrade" lists `token`.
bool listsToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (equalsNoCase(item, token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; anything else, invalid escapes included, stays as it is.
std::string decodePath(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A client fault found while reading a request; the connection closes after its answer.
struct Refusal {
    int status;
};

struct Field {
    std::string_view name, value;
};

// One header or trailer field line, or nothing when it is malformed. A continuation line
// (obsolete line folding) or a name with blanks is refused: proxies in front could read such a
// field differently. NUL and a bare CR could cut the value short for whatever reads it next;
// other odd bytes are left to the handlers (a garbled cookie is just no session).
std::optional<Field> headerField(std::string_view line) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return std::nullopt;
    std::string_view value = trimBlanks(line.substr(colon + 1));
    if (value.find('\0') != std::string_view::npos || value.find('\r') != std::string_view::npos)
        return std::nullopt;
    return Field{line.substr(0, colon), value};
}

class Connection {
  public:
    Connection(int fd, const Peer& peer, const Router& router, const ServerLimits& limits,
               ConnectionHost& host)
        : fd_(fd), peer_(peer), router_(router), limits_(limits), host_(host) {}

    void run() {
        while (true) {
            if (!waitForRequest()) return;
            Request req;
            Response res;
            bool keepAlive = false;
            if (auto refused = readRequest(req, keepAlive)) {
                if (refused->status != 0) writeRefusal(refused->status);
                return;
            }
            dispatch(req, res);
            if (host_.stopping()) keepAlive = false;
            if (!writeAnswer(req, res, keepAlive) || !keepAlive) return;
        }
    }

  private:
    enum class Read { Data, Closed, TimedOut };

    // Reads what is there, or waits up to `deadline` for more.
    Read fill(Clock::time_point deadline) {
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

    // Until the next request's first bytes are there (or already were). False: close.
    bool waitForRequest() {
        if (!pendingEmpty()) return true;
        if (!host_.enterIdle()) return false;
        Read r = fill(Clock::now() + std::chrono::seconds(limits_.keepAliveTimeoutSeconds));
        host_.leaveIdle();
        return r == Read::Data && !host_.stopping();
    }

    bool pendingEmpty() const { return consumed_ >= buffer_.size(); }

    void compact() {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }

    // Reads and checks one request; a refusal (status 0: just close) ends the connection.
    std::optional<Refusal> readRequest(Request& req, bool& keepAlive) {
        compact();
        auto deadline = Clock::now() + std::chrono::seconds(limits_.readTimeoutSeconds);
        std::size_t headEnd;
        std::size_t scanned = 0;  // the head's end is not before this (minus its own length)
        std::size_t blanks = 0;   // blank line bytes skipped before the request
        while (true) {
            // Blank lines before a request are tolerated, up to a request line's worth; they
            // are skipped by index and dropped at once.
            std::size_t start = 0;
            while (start < buffer_.size() &&
                   (buffer_[start] == '\n' ||
                    (buffer_[start] == '\r' && buffer_.compare(start, 2, "\r\n") == 0)))
                start += buffer_[start] == '\r' ? 2 : 1;
            if (start > 0) {
                buffer_.erase(0, start);
                scanned = 0;
                blanks += start;
                if (blanks > limits_.maxRequestLineBytes) return Refusal{400};
            }
            headEnd = findHeadEnd(scanned < 3 ? 0 : scanned - 3);
            if (headEnd != std::string::npos) break;
            scanned = buffer_.size();
            std::size_t lineEnd = buffer_.find('\n');
            if (std::min(lineEnd, buffer_.size()) > limits_.maxRequestLineBytes + 1)
                return Refusal{414};
            if (lineEnd != std::string::npos &&
                buffer_.size() - lineEnd > limits_.maxHeaderBytes + 4)
                return Refusal{431};
            Read r = fill(deadline);
            if (r == Read::TimedOut) return Refusal{buffer_.empty() ? 0 : 408};
            if (r == Read::Closed) return Refusal{0};
        }
        std::string_view head(buffer_.data(), headEnd);
        consumed_ = headEnd;
        if (auto refused = parseHead(head, req)) return refused;

        keepAlive = wantsKeepAlive(req);
        if (auto refused = readBody(req)) return refused;
        if (equalsNoCase(req.get_header_value("Content-Type").substr(0, 19), "multipart/form-data"))
            req.files = parseMultipart(req.get_header_value("Content-Type"), req.body);
        return std::nullopt;
    }

    // The offset just past the blank line that ends the request head, or npos; the search
    // starts at `from`, so that a head arriving in many small pieces is not scanned again and
    // again from its start.
    std::size_t findHeadEnd(std::size_t from) const {
        for (std::size_t i = buffer_.find('\n', from); i != std::string::npos;
             i = buffer_.find('\n', i + 1)) {
            if (i + 1 < buffer_.size() && buffer_[i + 1] == '\n') return i + 2;
            if (i + 2 < buffer_.size() && buffer_[i + 1] == '\r' && buffer_[i + 2] == '\n')
                return i + 3;
        }
        return std::string::npos;
    }

    static std::string_view nextLine(std::string_view& rest) {
        std::size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }

    std::optional<Refusal> parseHead(std::string_view head, Request& req) const {
        std::string_view line = nextLine(head);
        if (line.size() > limits_.maxRequestLineBytes) return Refusal{414};
        if (head.size() > limits_.maxHeaderBytes + 4) return Refusal{431};

        std::size_t sp1 = line.find(' ');
        std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
            return Refusal{400};
        std::string_view method = line.substr(0, sp1);
        std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string_view version = line.substr(sp2 + 1);
        if (!isToken(method) || target.empty() || target.front() != '/') return Refusal{400};
        for (char c : target)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return Refusal{400};
        if (version != "HTTP/1.1" && version != "HTTP/1.0") {
            bool wellFormed = version.size() == 8 && version.starts_with("HTTP/") &&
                              std::isdigit(static_cast<unsigned char>(version[5])) &&
                              version[6] == '.' &&
                              std::isdigit(static_cast<unsigned char>(version[7]));
            return Refusal{wellFormed ? 505 : 400};
        }
        req.method = std::string(method);
        req.target = std::string(target);
        req.version = std::string(version);
        req.path = decodePath(target.substr(0, target.find('?')));
        req.remote_addr = peer_.address;
        req.remote_port = peer_.port;

        std::size_t count = 0;
        while (!head.empty()) {
            std::string_view field = nextLine(head);
            if (field.empty()) break;
            if (++count > limits_.maxHeaderCount) return Refusal{431};
            auto checked = headerField(field);
            if (!checked) return Refusal{400};
            req.headers.emplace(std::string(checked->name), std::string(checked->value));
        }
        return std::nullopt;
    }

    static bool wantsKeepAlive(const Request& req) {
        std::string connection = req.get_header_value("Connection");
        if (req.version == "HTTP/1.0") return listsToken(connection, "keep-alive");
        return !listsToken(connection, "close");
    }

    std::optional<Refusal> readBody(Request& req) {
        const bool chunked = req.has_header("Transfer-Encoding");
        const std::size_t lengths = req.get_header_value_count("Content-Length");
        if (chunked && lengths > 0) return Refusal{400};  // ambiguous framing
        std::size_t length = 0;
        if (chunked) {
            // Only a lone "chunked": any other coding (or a second header) would frame the body
            // differently from what is read here.
            if (req.version == "HTTP/1.0" || req.get_header_value_count("Transfer-Encoding") > 1 ||
                !equalsNoCase(req.get_header_value("Transfer-Encoding"), "chunked"))
                return Refusal{501};
        } else if (lengths > 0) {
            std::string first = req.get_header_value("Content-Length");
            for (std::size_t i = 1; i < lengths; ++i)
                if (req.get_header_value("Content-Length", i) != first) return Refusal{400};
            auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), length);
            if (first.empty() || ec != std::errc{} || end != first.data() + first.size())
                return Refusal{ec == std::errc::result_out_of_range ? 413 : 400};
            if (length > limits_.maxBodyBytes) return Refusal{413};
            if (length == 0) return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (req.version == "HTTP/1.1" && listsToken(req.get_header_value("Expect"), "100-continue"))
            if (!sendAll("HTTP/1.1 100 Continue\r\n\r\n", {})) return Refusal{0};
        bodyDeadline_ = Clock::now() + std::chrono::seconds(limits_.bodyTimeoutSeconds);
        return chunked ? readChunkedBody(req.body) : readExactly(length, req.body);
    }

    // Makes `n` bytes of the body available after consumed_, reading as needed until the body's
    // deadline. What was consumed before goes first, so that the framing of a long body is not
    // kept in memory as it is read.
    std::optional<Refusal> need(std::size_t n) {
        if (buffer_.size() - consumed_ >= n) return std::nullopt;
        compact();
        while (buffer_.size() < n) {
            Read r = fill(bodyDeadline_);
            if (r == Read::TimedOut) return Refusal{408};
            if (r == Read::Closed) return Refusal{0};
        }
        return std::nullopt;
    }

    std::optional<Refusal> readExactly(std::size_t n, std::string& out) {
        if (auto refused = need(n)) return refused;
        out.append(buffer_, consumed_, n);
        consumed_ += n;
        return std::nullopt;
    }

    // One line of the chunked framing (size line or trailer), without its line end. Each line
    // is checked for its length, and all of them together count towards the body's framing
    // allowance: only data bytes count towards the body limit.
    std::optional<Refusal> chunkLine(std::string& line, std::size_t& framing) {
        constexpr std::size_t kMaxLine = 4096;
        std::size_t searched = 0;  // bytes after consumed_ known to hold no line end
        while (true) {
            std::size_t eol = buffer_.find('\n', consumed_ + searched);
            std::size_t length = (eol == std::string::npos ? buffer_.size() : eol) - consumed_;
            if (length > kMaxLine) return Refusal{400};
            if (eol != std::string::npos) {
                framing += length + 1;
                if (framing > limits_.maxChunkFramingBytes) return Refusal{413};
                line.assign(buffer_, consumed_, length);
                if (line.ends_with('\r')) line.pop_back();
                consumed_ = eol + 1;
                return std::nullopt;
            }
            searched = length;
            if (auto refused = need(length + 1)) return refused;
        }
    }

    std::optional<Refusal> readChunkedBody(std::string& out) {
        std::string line;
        std::size_t framing = 0;
        while (true) {
            if (auto refused = chunkLine(line, framing)) return refused;
            std::string_view sizeText = std::string_view(line).substr(0, line.find(';'));
            while (sizeText.ends_with(' ') || sizeText.ends_with('\t')) sizeText.remove_suffix(1);
            std::size_t size = 0;
            auto [end, ec] =
                std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
            // A size beyond 64 bits is refused like any malformed one; read as anything else,
            // the rest of the body would be taken for the next request.
            if (sizeText.empty() || ec != std::errc{} || end != sizeText.data() + sizeText.size())
                return Refusal{400};
            if (size == 0) break;
            if (size > limits_.maxBodyBytes - out.size()) return Refusal{413};
            if (auto refused = readExactly(size, out)) return refused;
            if (auto refused = chunkLine(line, framing)) return refused;
            if (!line.empty()) return Refusal{400};
        }
        // Trailer fields are checked like header fields, and dropped.
        for (std::size_t n = 0;; ++n) {
            if (auto refused = chunkLine(line, framing)) return refused;
            if (line.empty()) return std::nullopt;
            if (n >= limits_.maxHeaderCount) return Refusal{431};
            if (!headerField(line)) return Refusal{400};
        }
    }

    void dispatch(const Request& req, Response& res) const {
        try {
            router_.dispatch(req, res);
        } catch (...) {
            // Nothing of a half-made answer goes out.
            res.headers.clear();
            res.body.clear();
            res.content_provider_ = nullptr;
            errorAnswer(res, 500, "Interner Fehler");
        }
        if (res.status == -1) res.status = 200;
    }

    static std::string statusLine(int status) {
        std::string reason = platform::httpclient::standardReason(status);
        return "HTTP/1.1 " + std::to_string(status) + " " +
               (reason.empty() ? std::string("Unknown") : reason) + "\r\n";
    }

    static bool mayHaveBody(int status) { return status >= 200 && status != 204 && status != 304; }

    bool writeAnswer(const Request& req, Response& res, bool keepAlive) {
        const bool head = req.method == "HEAD";
        const bool streamed = res.content_provider_ && res.is_chunked_content_provider_;
        // HTTP/1.0 clients cannot read chunked framing: they get the whole page at once. A HEAD
        // request does not run the stream at all, so its length stays unknown.
        if (streamed && (req.version == "HTTP/1.0" || head)) {
            if (!head && !collectStream(res)) return false;
            res.content_provider_ = nullptr;
        }
        const bool chunked = res.content_provider_ && res.is_chunked_content_provider_;
        const bool lengthKnown = !(streamed && head);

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

        if (!chunked) {
            if (head || !mayHaveBody(res.status)) return sendAll(out, {});
            return sendAll(out, res.body);
        }
        if (!sendAll(out, {})) return false;
        bool ok = writeStream(res);
        res.content_provider_success_ = ok;
        return ok;
    }

    // Runs a streamed answer's provider, sending each piece as one chunk.
    bool writeStream(Response& res) {
        bool done = false, failed = false;
        std::size_t offset = 0;
        httplib::DataSink sink;
        sink.write = [&](const char* data, std::size_t n) {
            if (failed) return false;
            if (n == 0) return true;
            offset += n;
            char size[24];
            auto end = std::to_chars(size, size + sizeof size - 2, n, 16).ptr;
            *end++ = '\r';
            *end++ = '\n';
            std::string prefix(size, end);
            if (!sendAll(prefix, std::string_view(data, n), "\r\n")) failed = true;
            return !failed;
        };
        sink.done = [&] { done = true; };
        sink.is_writable = [&] { return !failed; };
        while (!done && !failed)
            if (!res.content_provider_(offset, 0, sink)) return false;
        return !failed && sendAll("0\r\n\r\n", {});
    }

    // Runs a streamed answer's provider into the body.
    bool collectStream(Response& res) {
        bool done = false;
        httplib::DataSink sink;
        sink.write = [&](const char* data, std::size_t n) {
            res.body.append(data, n);
            return true;
        };
        sink.done = [&] { done = true; };
        sink.is_writable = [] { return true; };
        while (!done)
            if (!res.content_provider_(res.body.size(), 0, sink)) return false;
        res.content_provider_success_ = true;
        return true;
    }

    // Answers a refused request and closes gracefully: the rest of what the client sends (a
    // refused body, say) is read and dropped for a moment, so that closing with unread data
    // does not reset the connection before the client has read the answer.
    void writeRefusal(int status) {
        if (!sendAll(statusLine(status) + "Content-Length: 0\r\nConnection: close\r\n\r\n", {}))
            return;
        ::shutdown(fd_, SHUT_WR);
        auto until = Clock::now() + std::chrono::seconds(1);
        for (std::size_t drained = 0; drained < (64u << 20);) {
            buffer_.clear();
            consumed_ = 0;
            if (fill(until) != Read::Data) return;
            drained += buffer_.size();
        }
    }

    // Writes the pieces in order, all of them or fail. The write fails when it makes no
    // progress within the write time-out: the client has stopped reading. (A blocking write
    // with SO_SNDTIMEO was seen waiting far beyond its time-out on a full send buffer.)
    bool sendAll(std::string_view a, std::string_view b, std::string_view c = {}) {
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

    int fd_;
    const Peer& peer_;
    const Router& router_;
    const ServerLimits& limits_;
    ConnectionHost& host_;
    std::string buffer_;
    std::size_t consumed_ = 0;
    Clock::time_point bodyDeadline_;  // of the body being read
};

}  // namespace

void serveConnection(int fd, const Peer& peer, const Router& router, const ServerLimits& limits,
                     ConnectionHost& host) {
    // Nothing thrown while serving one visitor may end the process: std::bad_alloc under a
    // memory limit or a failing answer stream closes this connection only.
    try {
        Connection(fd, peer, router, limits, host).run();
    } catch (...) {
    }
}

}  // namespace http

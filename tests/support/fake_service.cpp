/*
 * Runs small loopback servers that tests use in place of outside services. FakeService records
 * each request, picks a scripted answer and may hold it back; scripts, record and stop flag share
 * one mutex, so a test can change or read them while requests arrive. RefusingAddress only
 * reserves a port, and RawService writes fixed bytes over plain sockets. Ports are known once a
 * constructor returns.
 */
#include "fake_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace testsupport {

namespace {

bool sameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A socket bound to 127.0.0.1 on an ephemeral port; returns the descriptor and sets `port`.
int bindLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below in network byte
    // order.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (sameNoCase(k, name)) return v;
    return {};
}

FakeService::FakeService() {
    auto h = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_.Get(".*", h);
    server_.Post(".*", h);
    server_.Put(".*", h);
    server_.Patch(".*", h);
    server_.Delete(".*", h);
    server_.Options(".*", h);
    // One request per connection, so that stopping never waits for an idle keep-alive.
    server_.set_keep_alive_max_count(1);
    // Binding comes before the thread starts, so the port is known and a failure is thrown to
    // whoever constructs the service.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake service could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a handler about to wait cannot miss the wake-up. Held
        // answers must be released before the join, because the server thread ends only after its
        // handlers have.
        stopping_ = true;
    }
    stopping_cv_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void FakeService::answer(const std::string& path, FakeAnswer a) {
    answerSequence(path, {std::move(a)});
}

void FakeService::answerSequence(const std::string& path, std::vector<FakeAnswer> answers) {
    std::lock_guard lock(mutex_);
    scripts_[path] = Script{std::move(answers), 0, nullptr};
}

void FakeService::answerWith(const std::string& path,
                             std::function<FakeAnswer(const RecordedRequest&)> respond) {
    std::lock_guard lock(mutex_);
    scripts_[path] = Script{{}, 0, std::move(respond)};
}

void FakeService::answerUnscripted(FakeAnswer a) {
    std::lock_guard lock(mutex_);
    unscripted_ = std::move(a);
}

std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeService::requestsTo(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_)
        if (r.rawPath == path || r.path == path) out.push_back(r);
    return out;
}

std::vector<RecordedRequest> FakeService::requestsTo(const std::string& path,
                                                     const std::string& query) const {
    // Takes no lock itself: the other overload locks the mutex, which is not recursive, and
    // returns copies that can be moved from.
    std::vector<RecordedRequest> out;
    for (auto& r : requestsTo(path))
        if (r.query == query) out.push_back(std::move(r));
    return out;
}

void FakeService::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeService::handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.target = req.target;
    std::size_t q = req.target.find('?');
    // "/a%2Fb?x=1" gives the raw path "/a%2Fb" and the query "x=1"; without a question mark q is
    // npos and the whole target is the path.
    rec.rawPath = req.target.substr(0, q);
    rec.query = q == std::string::npos ? std::string{} : req.target.substr(q + 1);
    rec.headers = req.headers;

    // Stays a 200 with an empty body if the path was scripted with an empty list.
    FakeAnswer a;
    std::function<FakeAnswer(const RecordedRequest&)> respond;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(rec);
        auto it = scripts_.find(rec.rawPath);
        if (it == scripts_.end()) it = scripts_.find(rec.path);
        if (it == scripts_.end()) {
            a = unscripted_;
        } else if (it->second.respond) {
            respond = it->second.respond;
        } else if (!it->second.answers.empty()) {
            Script& s = it->second;
            // With two answers next reads 0, 1, 2, 2 on successive requests and the index 0, 1, 1,
            // 1, so the last answer repeats.
            a = s.answers[std::min(s.next, s.answers.size() - 1)];
            if (s.next < s.answers.size()) ++s.next;
        }
    }
    // Called without the lock, so the function may itself use this service, for example
    // requests(), and a slow one does not block other requests.
    if (respond) a = respond(rec);

    if (a.hang || a.delay.count() > 0) {
        // Waiting releases the mutex, so other requests are handled meanwhile, and stopping cuts
        // delays short as well as hangs.
        std::unique_lock lock(mutex_);
        if (a.hang)
            stopping_cv_.wait(lock, [this] { return stopping_; });
        else
            stopping_cv_.wait_for(lock, a.delay, [this] { return stopping_; });
    }
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    res.set_content(a.body, a.contentType);
}

RefusingAddress::RefusingAddress() {
    fd_ = bindLoopback(port_);
}

RefusingAddress::~RefusingAddress() {
    if (fd_ >= 0) ::close(fd_);
}

RawService::RawService(std::string rawAnswer) : raw_(std::move(rawAnswer)) {
    fd_ = bindLoopback(port_);
    // Listening before the thread starts lets clients connect as soon as the constructor returns;
    // they queue until run() accepts them.
    if (::listen(fd_, 16) != 0) throw std::runtime_error("listen failed");
    thread_ = std::thread([this] { run(); });
}

RawService::~RawService() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes the accept below
    // The descriptor is closed only after the join, so run() never accepts on a closed or reused
    // number.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
}

std::vector<std::string> RawService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawService::run() {
    while (true) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string head;
        char buf[4096];
        // The head may arrive in several pieces, so reading goes on to the blank line; if the
        // client stops early, what came is still recorded and an answer is attempted.
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard lock(mutex_);
            // Recorded before the answer goes out, so a client that has its answer finds its
            // request in requests().
            requests_.push_back(head);
        }
        std::size_t sent = 0;
        while (sent < raw_.size()) {
            // send may take only part of the bytes, hence the loop, and MSG_NOSIGNAL turns a
            // closed connection into an error instead of a SIGPIPE that could end the test
            // process.
            ssize_t n = ::send(c, raw_.data() + sent, raw_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        // The request has been read in full (a GET has no body), so closing now sends a plain
        // end of stream after the answer, never a reset that could swallow it.
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }
}

}  // namespace testsupport

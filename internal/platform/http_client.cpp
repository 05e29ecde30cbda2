#include "internal/platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/platform/http_status.h"
#include "internal/platform/text.h"

namespace platform::httpclient {

namespace {

// Handles kept for reuse, each with the connections it has open; beyond a bound they are freed.
// After a burst, those beyond a few are freed again once unused for a while, and their
// connections closed: a thousand views at once left two thousand connections open for good.
template <class Handle, auto create, auto destroy>
class IdleHandles {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kKeepWarm = 8;
    static constexpr std::chrono::seconds kIdleLife{5};

    Handle* take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                Handle* h = idle_.back().handle;
                idle_.pop_back();
                return h;
            }
        }
        return create();
    }
    void give(Handle* h) {
        const auto now = Clock::now();
        {
            std::lock_guard lock(mutex_);
            if (idle_.size() < kMaxIdle) {
                idle_.push_back({h, now});
                h = nullptr;
            }
        }
        if (h != nullptr) destroy(h);
        freeUnusedSince(now - kIdleLife);
    }
    // Frees the idle handles beyond kKeepWarm unused since `cutoff`.
    void freeUnusedSince(Clock::time_point cutoff) {
        std::vector<Idle> unused;
        {
            std::lock_guard lock(mutex_);
            std::size_t n = 0;
            while (idle_.size() - n > kKeepWarm && idle_[n].since <= cutoff) ++n;
            unused.assign(idle_.begin(), idle_.begin() + static_cast<long>(n));
            idle_.erase(idle_.begin(), idle_.begin() + static_cast<long>(n));
        }
        for (const Idle& i : unused) destroy(i.handle);
    }

  private:
    struct Idle {
        Handle* handle;
        Clock::time_point since;
    };
    static constexpr std::size_t kMaxIdle = 256;
    std::mutex mutex_;
    // Taken and given back at the end, so that the front holds those unused the longest.
    std::vector<Idle> idle_;
};

// libcurl wants its global set-up exactly once, before any handle exists, and a share handle
// needs one lock per kind of shared data. Only the name cache is shared: libcurl does not
// support sharing its connection cache between threads that transfer at the same time (under
// load that corrupts memory). Connections are reused through idle easy handles instead, each of
// which keeps its own connections open.
class Shared {
  public:
    Shared() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        if (share_ != nullptr) {
            curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Shared::lock);
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    CURLSH* share() const { return share_; }

    // An easy handle for one exchange: an idle one (with its open connections) or a new one.
    CURL* take() { return easy_.take(); }
    // The options point into the finished exchange; they go, the open connections stay.
    void give(CURL* h) {
        curl_easy_reset(h);
        easy_.give(h);
    }
    // A multi handle for a group of exchanges made side by side: an idle one (with the
    // connections its last group left open) or a new one.
    CURLM* takeMulti() { return multi_.take(); }
    void giveMulti(CURLM* m) { multi_.give(m); }
    void freeIdle() {
        const auto now = std::chrono::steady_clock::now();
        easy_.freeUnusedSince(now);
        multi_.freeUnusedSince(now);
    }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Shared*>(self)->mutexFor(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Shared*>(self)->mutexFor(data).unlock();
    }
    std::mutex& mutexFor(curl_lock_data data) {
        auto i = static_cast<std::size_t>(data);
        return locks_[i < locks_.size() ? i : 0];
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    IdleHandles<CURL, curl_easy_init, curl_easy_cleanup> easy_;
    IdleHandles<CURLM, curl_multi_init, curl_multi_cleanup> multi_;
};

// Never destroyed: request threads of a shutting-down process may still hold connections.
Shared& shared() {
    static Shared* instance = new Shared();
    return *instance;
}

}  // namespace

void closeIdleConnections() {
    shared().freeIdle();
}

namespace {

struct Exchange {
    bool readBodyOnlyOn200 = true;
    int status = 0;
    std::string reason;
    bool sawLocation = false;
    bool finalHeaderDone = false;  // the header of the answer that is not followed further
    bool bodySkipped = false;
    std::string body;
};

bool followedStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new answer begins (the first one, or the next after a redirect).
        ex.status = 0;
        ex.reason.clear();
        ex.sawLocation = false;
        ex.finalHeaderDone = false;
        std::size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            std::size_t digits = 0;
            int code = 0;
            while (digits < rest.size() && digits < 3 &&
                   std::isdigit(static_cast<unsigned char>(rest[digits]))) {
                code = code * 10 + (rest[digits] - '0');
                ++digits;
            }
            ex.status = code;
            // Keep the phrase as the line has it, after the one blank that ends the code.
            if (digits < rest.size() && rest[digits] == ' ') ex.reason = rest.substr(digits + 1);
        }
    } else if (line.empty()) {
        bool followed = ex.sawLocation && followedStatus(ex.status);
        if (ex.status >= 200 && !followed) ex.finalHeaderDone = true;
    } else if (platform::startsWithNoCase(line, "location:")) {
        ex.sawLocation = true;
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    if (ex.readBodyOnlyOn200 && ex.status != 200) {
        ex.bodySkipped = true;
        return 0;  // ends the transfer: the caller does not want this body
    }
    ex.body.append(data, size * count);
    return size * count;
}

// Hands the easy handle back for reuse when the exchange is over.
struct EasyReturner {
    void operator()(CURL* h) const { shared().give(h); }
};
struct MultiReturner {
    void operator()(CURLM* m) const { shared().giveMulti(m); }
};
struct UrlDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

std::string curlMessage(CURLcode code, const char* buffer) {
    if (buffer != nullptr && buffer[0] != '\0') {
        std::string m(buffer);
        while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
        return m;
    }
    return curl_easy_strerror(code);
}

}  // namespace

std::string Answer::statusText() const {
    return std::to_string(status) + " " + reason;
}

namespace {

// A path segment that reads as "." or ".." (also with its dots percent-encoded, as URL parsers
// treat them) is resolved away by the transport or the service, so the request would reach
// another resource than the one named: a chart of ".." would ask for "/v8/finance/".
std::optional<std::string_view> dotSegment(std::string_view path) {
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        std::size_t dots = 0;
        for (std::size_t i = 0; i < segment.size(); ++i, ++dots) {
            if (segment[i] == '.') continue;
            if (!equalsNoCase(segment.substr(i, 3), "%2e")) {
                dots = 3;  // anything else: not a dot segment
                break;
            }
            i += 2;
        }
        if (dots == 1 || dots == 2) return segment;
    }
    return std::nullopt;
}

// One exchange's state: its parsed URL, its easy handle and what the callbacks collected.
struct Transfer {
    std::unique_ptr<CURLU, UrlDeleter> url;
    std::unique_ptr<CURL, EasyReturner> easy;
    Exchange ex;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
};

// Parses the URL and sets up an easy handle for a GET of it within `timeout`.
std::expected<std::unique_ptr<Transfer>, Failure> prepare(const std::string& url,
                                                          const GetOptions& options,
                                                          std::chrono::milliseconds timeout) {
    Shared& sh = shared();
    auto t = std::make_unique<Transfer>();
    t->url.reset(curl_url());
    if (!t->url) return std::unexpected(Failure{FailureKind::Create, "out of memory"});
    // Parsed as written, so that a dot segment is seen here rather than silently resolved.
    if (CURLUcode uc = curl_url_set(t->url.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS);
        uc != CURLUE_OK) {
        return std::unexpected(Failure{
            FailureKind::Create, std::string("parse \"") + url + "\": " + curl_url_strerror(uc)});
    }
    char* path = nullptr;
    if (curl_url_get(t->url.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK)
        return std::unexpected(Failure{FailureKind::Create, "out of memory"});
    std::unique_ptr<char, decltype(&curl_free)> ownedPath(path, &curl_free);
    if (auto dots = dotSegment(path))
        return std::unexpected(Failure{
            FailureKind::Create,
            "path \"" + std::string(path) + "\" has the segment \"" + std::string(*dots) + "\""});
    t->easy.reset(sh.take());
    if (!t->easy) return std::unexpected(Failure{FailureKind::Create, "cannot create a handle"});
    CURL* h = t->easy.get();
    t->ex.readBodyOnlyOn200 = options.readBodyOnlyOn200;

    curl_easy_setopt(h, CURLOPT_CURLU, t->url.get());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every coding curl can decode
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t->ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t->ex);
    if (sh.share() != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, sh.share());
    // The receive buffer each handle keeps (16 KB unless set): with 8 exchanges in flight per
    // view and hundreds of views at once, those buffers were a quarter of the memory of a load
    // of a thousand portfolio views. 4 KB made that load's CPU per view no higher (an answer
    // is read in a few more pieces, each handed straight to onBody).
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 4096L);
    return t;
}

// The outcome of a finished transfer whose last result code was `rc`.
std::expected<Answer, Failure> finish(Transfer& t, CURLcode rc) {
    Exchange& ex = t.ex;
    Answer answer;
    answer.status = ex.status;
    if (rc == CURLE_OK) {
        long code = 0;
        if (curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &code) == CURLE_OK &&
            code != 0 && code != ex.status) {
            answer.status = static_cast<int>(code);
            ex.reason.clear();
        }
    } else if (!ex.finalHeaderDone) {
        return std::unexpected(Failure{FailureKind::Send, curlMessage(rc, t.errorBuffer)});
    } else if (!ex.bodySkipped) {
        answer.readError = curlMessage(rc, t.errorBuffer);
    }
    answer.reason = ex.reason.empty() ? std::string(http::statusText(answer.status)) : ex.reason;
    if (!answer.readError) answer.body = std::move(ex.body);
    return answer;
}

}  // namespace

std::expected<Answer, Failure> get(const std::string& url, const GetOptions& options) {
    auto t = prepare(url, options, options.timeout);
    if (!t) return std::unexpected(t.error());
    return finish(**t, curl_easy_perform((*t)->easy.get()));
}

std::chrono::milliseconds timeoutUntil(std::chrono::steady_clock::time_point deadline,
                                       std::chrono::milliseconds cap) {
    using namespace std::chrono;
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    return std::clamp(left, milliseconds(1), cap);
}

class Batch::Lane {
  public:
    Lane(std::size_t atOnce, std::chrono::steady_clock::time_point until)
        : parallel(std::max<std::size_t>(atOnce, 1)), deadline(until) {}

    const std::size_t parallel;
    const std::chrono::steady_clock::time_point deadline;
    std::deque<Job> waiting;
    std::size_t running = 0;
};

struct Batch::State {
    struct Running {
        Lane* lane;
        std::function<std::optional<Request>(Outcome)> next;
        std::unique_ptr<Transfer> transfer;
    };

    std::deque<Lane> lanes;
    std::unique_ptr<CURLM, MultiReturner> multi{shared().takeMulti()};
    std::map<CURL*, Running> running;

    // Starts `request` of a job that holds a place in `lane`. Exchanges that end at once (an
    // address that does not parse, a handle the multi handle refuses) are answered here, and so
    // are what follows them, until one is under way or the job is done.
    void launch(Lane& lane, std::function<std::optional<Request>(Outcome)> next, Request request) {
        for (;;) {
            auto timeout = timeoutUntil(lane.deadline, request.options.timeout);
            auto t = prepare(request.url, request.options, timeout);
            std::optional<Request> following;
            if (!t) {
                following = next(std::unexpected(t.error()));
            } else {
                CURL* h = (*t)->easy.get();
                if (multi && curl_multi_add_handle(multi.get(), h) == CURLM_OK) {
                    running.emplace(h, Running{&lane, std::move(next), std::move(*t)});
                    return;
                }
                following = next(finish(**t, curl_easy_perform(h)));
            }
            if (!following) {
                --lane.running;
                return;
            }
            request = std::move(*following);
        }
    }

    void startWaiting() {
        // A job's `next` may add jobs to any lane, so go round until nothing more can start.
        for (bool started = true; started;) {
            started = false;
            for (Lane& lane : lanes) {
                while (lane.running < lane.parallel && !lane.waiting.empty()) {
                    Job job = std::move(lane.waiting.front());
                    lane.waiting.pop_front();
                    ++lane.running;
                    launch(lane, std::move(job.next), std::move(job.first));
                    started = true;
                }
            }
        }
    }
};

Batch::Batch() : state_(std::make_unique<State>()) {
    if (state_->multi) curl_multi_setopt(state_->multi.get(), CURLMOPT_MAXCONNECTS, 16L);
}

Batch::~Batch() {
    for (auto& [h, r] : state_->running) curl_multi_remove_handle(state_->multi.get(), h);
}

Batch::Lane& Batch::lane(std::size_t parallel, std::chrono::steady_clock::time_point deadline) {
    return state_->lanes.emplace_back(parallel, deadline);
}

void Batch::add(Lane& lane, Job job) {
    lane.waiting.push_back(std::move(job));
}

void Batch::run() {
    State& st = *state_;
    st.startWaiting();
    while (!st.running.empty()) {
        int stillRunning = 0;
        curl_multi_perform(st.multi.get(), &stillRunning);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(st.multi.get(), &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = st.running.find(msg->easy_handle);
            if (it == st.running.end()) continue;
            CURLcode rc = msg->data.result;
            State::Running done = std::move(it->second);
            st.running.erase(it);
            curl_multi_remove_handle(st.multi.get(), done.transfer->easy.get());
            auto outcome = finish(*done.transfer, rc);
            done.transfer.reset();  // the handle goes back for reuse before the next starts
            if (auto following = done.next(std::move(outcome)))
                st.launch(*done.lane, std::move(done.next), std::move(*following));
            else
                --done.lane->running;
        }
        st.startWaiting();
        if (!st.running.empty() && static_cast<std::size_t>(stillRunning) == st.running.size())
            curl_multi_poll(st.multi.get(), nullptr, 0, 1000, nullptr);
    }
}

void runJob(Job job) {
    std::optional<Request> request = std::move(job.first);
    while (request) request = job.next(get(request->url, request->options));
}

}  // namespace platform::httpclient

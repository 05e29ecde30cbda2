#include "internal/handler/repeat_post.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal/platform/crypto.h"

namespace handler {

namespace {

constexpr std::int64_t kWindowNanos = 10'000'000'000;
// The first answer is waited for at most this long; the handlers' outbound requests end well
// before it.
constexpr std::chrono::seconds kLongestWait{60};
// Posts remembered at once: beyond this the oldest are forgotten, so that a flood of posts
// cannot grow the memory.
constexpr std::size_t kCapacity = 4096;

struct Answer {
    std::int64_t at = 0;  // when the first post arrived
    bool done = false;
    int status = 0;
    http::Headers headers;
    std::string body;
};

std::mutex mutex;
std::condition_variable answered;
std::map<std::string, std::shared_ptr<Answer>> answers;

// The post's identity: its session, method, target and body, hashed so that a large body is not
// kept.
std::string keyOf(const std::string& session, const http::Request& req) {
    std::string text = session;
    for (const std::string* part : {&req.method, &req.target, &req.body}) {
        text.push_back('\0');
        text += *part;
    }
    return crypto::hmacSha256("repeated form post", text);
}

void replay(const Answer& a, http::Response& res) {
    res.status = a.status;
    res.headers = a.headers;
    res.body = a.body;
}

}  // namespace

void answerRepeatOnce(const platform::Clock& clock, const http::Request& req, http::Response& res,
                      const std::function<void(http::Response&)>& handle) {
    const std::optional<std::string> session = http::cookieValue(req, "tavro_session");
    if (!session || session->empty() || req.method != "POST") return handle(res);

    const std::string key = keyOf(*session, req);
    const std::int64_t now = clock.now().unixNanos;
    std::shared_ptr<Answer> mine;
    {
        std::unique_lock lock(mutex);
        std::erase_if(answers, [&](const auto& e) {
            return e.second->done && now - e.second->at >= kWindowNanos;
        });
        auto it = answers.find(key);
        if (it != answers.end() && now - it->second->at < kWindowNanos) {
            std::shared_ptr<Answer> first = it->second;
            if (answered.wait_for(lock, kLongestWait, [&] { return first->done; })) {
                replay(*first, res);
                return;
            }
            lock.unlock();
            return http::errorAnswer(
                res, 409, "Diese Eingabe wird noch gespeichert. Bitte laden Sie die Seite neu.");
        }
        if (answers.size() >= kCapacity) {
            auto oldest = answers.begin();
            for (auto e = answers.begin(); e != answers.end(); ++e)
                if (e->second->done && e->second->at < oldest->second->at) oldest = e;
            if (oldest->second->done) answers.erase(oldest);
        }
        mine = std::make_shared<Answer>();
        mine->at = now;
        answers.insert_or_assign(key, mine);
    }

    handle(res);

    std::lock_guard lock(mutex);
    mine->done = true;
    if (!res.stream) {
        mine->status = res.status;
        mine->headers = res.headers;
        mine->body = res.body;
    } else {
        // A streamed answer cannot be told twice: the next identical post runs again.
        mine->at = 0;
    }
    answered.notify_all();
}

}  // namespace handler

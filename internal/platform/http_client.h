#pragma once
// Outbound GET requests to the outside services (quote and rate services), over libcurl.
// Each exchange has an easy handle of its own, taken from a pool of idle ones that keep their
// connections open; many request threads may call at once.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::httpclient {

struct GetOptions {
    std::string userAgent;
    // Covers the whole exchange: connecting, redirects and reading the body.
    std::chrono::milliseconds timeout{15000};
    int maxRedirects = 10;
    // Callers treat every status but 200 as a failure without looking at the body, so by
    // default the body of such an answer is not downloaded at all.
    bool readBodyOnlyOn200 = true;
};

struct Answer {
    int status = 0;
    // The reason phrase as it stood in the status line; the standard phrase for the code when
    // the line had none (HTTP/2 has none at all).
    std::string reason;
    std::string body;
    // Set when the transfer failed after the answer's header had arrived (a broken or timed-out
    // body, a failed decompression): the status is known, the body is not.
    std::optional<std::string> readError;

    // "404 Not Found": the code and the reason phrase as in the status line.
    std::string statusText() const;
};

enum class FailureKind {
    Create,  // the request could not be built (malformed URL, no handle)
    Send,    // no answer header arrived: connection, name, TLS, redirect or time-out failure
};

struct Failure {
    FailureKind kind;
    std::string message;  // the transport's own wording
};

std::expected<Answer, Failure> get(const std::string& url, const GetOptions& options);

// The time-out for an exchange starting now that must end by `deadline`, at most `cap`. When
// the time is up it is the shortest one, so that the request is still made and its failure
// reads like any other time-out of the transport.
std::chrono::milliseconds timeoutUntil(std::chrono::steady_clock::time_point deadline,
                                       std::chrono::milliseconds cap);

using Outcome = std::expected<Answer, Failure>;

// One outbound GET: the address and how to make it.
struct Request {
    std::string url;
    GetOptions options;
};

// A job of a Batch: a sequence of exchanges, each chosen after the outcome of the one before.
struct Job {
    Request first;
    // Called with each exchange's outcome; answers the next exchange, or nothing when the job is
    // done. It runs on the thread that runs the batch and may add further jobs to the batch.
    std::function<std::optional<Request>(Outcome)> next;
};

// Many jobs side by side, all driven by the thread that calls run(). Jobs are grouped in lanes;
// a lane has its own limit of exchanges in flight and its own deadline: each exchange's time-out
// is its own or what is left until the lane's deadline when it starts, whichever is shorter.
class Batch {
  public:
    class Lane;

    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // A new lane, valid as long as the batch.
    Lane& lane(std::size_t parallel, std::chrono::steady_clock::time_point deadline);
    // Queues a job; its first exchange starts once its lane has room. May be called while the
    // batch runs (from a job's `next`).
    void add(Lane& lane, Job job);
    // Runs until every job added, before or during the run, is done.
    void run();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs one job on the calling thread, one exchange after the other.
void runJob(Job job);

// Closes the idle connections beyond a few, however briefly unused: for a quiet server. (Those
// unused for some seconds are closed anyway, whenever an exchange ends.)
void closeIdleConnections();

}  // namespace platform::httpclient

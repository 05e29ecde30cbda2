#pragma once
// Outbound GET requests to the outside services (quote and rate services), over libcurl.
// Each exchange has an easy handle of its own, taken from a pool of idle ones that keep their
// connections open; many request threads may call at once.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// Receives the outcome of urls[index] of a getAll.
using AnswerSink = std::function<void(std::size_t index, std::expected<Answer, Failure> outcome)>;

// GETs every URL, at most `parallel` at a time, all driven by the calling thread; `done` is
// called on that thread as each exchange ends, in the order they end. Each exchange's time-out
// is options.timeout or what is left until `deadline` when it starts, whichever is shorter.
void getAll(const std::vector<std::string>& urls, const GetOptions& options, std::size_t parallel,
            std::chrono::steady_clock::time_point deadline, const AnswerSink& done);

}  // namespace platform::httpclient

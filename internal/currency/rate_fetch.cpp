/*
 * Turns a rate request that got no answer, or a status other than 200, into an Unavailable error
 * naming the service.
 */
#include "internal/currency/rate_fetch.h"

namespace util::ratefetch {

std::unexpected<platform::Error> requestFailed(const platform::httpclient::Failure& failure,
                                               const Service& service) {
    // The prefix brings its own trailing space: "error creating request" or "error creating
    // fallback request".
    if (failure.kind == platform::httpclient::FailureKind::Create)
        return platform::fail(
            platform::ErrorKind::Unavailable,
            fmt::format("error creating {}request: {}", service.prefix, failure.message));
    return platform::fail(platform::ErrorKind::Unavailable,
                          fmt::format("error fetching {}: {}", service.rate, failure.message));
}

// A 404 reads "API returned status 404" or "fallback API returned status 404".
std::unexpected<platform::Error> statusFailed(int status, const Service& service) {
    return platform::fail(platform::ErrorKind::Unavailable,
                          fmt::format("{}API returned status {}", service.prefix, status));
}

}  // namespace util::ratefetch

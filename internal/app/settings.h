#pragma once
// Settings are read once at start from the environment; the server core builds the process's
// configuration from them (internal/config). Tests build them directly to point the services at
// fakes on loopback.
#include <cstddef>
#include <optional>
#include <string>

#include "internal/config/config.h"
#include "internal/platform/http_request_head.h"

namespace app {

struct Settings {
    std::string quoteBaseUrl = config::kQuoteBaseUrl;
    std::string rateBaseUrl = config::kRateBaseUrl;
    std::string fallbackRateBaseUrl = config::kFallbackRateBaseUrl;
    std::string assetBaseUrl = config::kAssetBaseUrl;
    // Used for signing only when the secure random source fails.
    std::optional<std::string> sessionKey;
    // Threads that run handlers at once (QUILLMERE_WORKER_THREADS, 1 to 10,000).
    std::size_t workerThreads = http::ServerLimits{}.workerThreads;

    static Settings fromEnvironment();
};

}  // namespace app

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
    // The signing key of session cookies when set (at least 32 bytes), else a random one.
    std::optional<std::string> sessionKey;
    // Threads that run handlers at once (QUILLMERE_WORKER_THREADS, 1 to 10,000).
    std::size_t workerThreads = http::ServerLimits{}.workerThreads;
    // Connections of one client address served at once. Behind a proxy every connection comes
    // from the proxy's address, so such a deployment raises it.
    std::size_t connectionsPerAddress = 1'000;
    // A key being rotated out: cookies it signed still verify.
    std::optional<std::string> previousSessionKey;
    // Empty: the SQLite file in the data directory. Otherwise a PostgreSQL connection URI.
    std::string databaseUrl;
    // The most connections to PostgreSQL at once; a value that is no whole number from 1 on
    // leaves the default.
    std::size_t databasePoolMax = 16;

    static Settings fromEnvironment();
};

}  // namespace app

#pragma once
// Settings are read once at start from the environment; the server core builds the process's
// configuration from them (internal/config). Tests build them directly to point the services at
// fakes on loopback.
#include <cstddef>
#include <optional>
#include <string>

#include "internal/config/config.h"

namespace app {

struct Settings {
    std::string quoteBaseUrl = config::kQuoteBaseUrl;
    std::string rateBaseUrl = config::kRateBaseUrl;
    std::string fallbackRateBaseUrl = config::kFallbackRateBaseUrl;
    std::string assetBaseUrl = config::kAssetBaseUrl;
    // Used for signing only when the secure random source fails.
    std::optional<std::string> sessionKey;
    // Connections of one client address served at once. Behind a proxy every connection comes
    // from the proxy's address, so such a deployment raises it.
    std::size_t connectionsPerAddress = 1'000;

    static Settings fromEnvironment();
};

}  // namespace app

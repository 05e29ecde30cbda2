#pragma once
// Settings are read once at start from the environment; the server core builds the process's
// configuration from them (internal/config). Tests build them directly to point the services at
// fakes on loopback.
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

    static Settings fromEnvironment();
};

}  // namespace app

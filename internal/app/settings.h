#pragma once
// Settings are read once at start from the environment and passed down; tests build them
// directly to point the services at fakes on loopback.
#include <optional>
#include <string>

namespace app {

struct Settings {
    std::string quoteBaseUrl = "https://query1.finance.yahoo.com";
    std::string rateBaseUrl = "https://api.exchangerate-api.com";
    std::string fallbackRateBaseUrl = "https://api.frankfurter.app";
    std::string assetBaseUrl = "https://cdn.jsdelivr.net";
    // Used for signing only when the secure random source fails.
    std::optional<std::string> sessionKey;

    static Settings fromEnvironment();
};

// A base address with any trailing slashes removed, so that paths can be appended as "/...".
std::string normalizeBaseUrl(std::string url);

}  // namespace app

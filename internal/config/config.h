#pragma once
// The process's configuration: where the outside services and the browser assets live, and the
// clock. Built once from the settings at start and published before the listener opens, like
// handler::DB; afterwards every module reads it without a lock. A test that runs a server core
// gets the one that core publishes; a test of a module on its own publishes its own.
#include <string>

#include "internal/platform/time.h"

namespace config {

// Where the services and the assets live unless a setting says otherwise.
inline constexpr const char* kQuoteBaseUrl = "https://query1.finance.yahoo.com";
inline constexpr const char* kRateBaseUrl = "https://api.exchangerate-api.com";
inline constexpr const char* kFallbackRateBaseUrl = "https://api.frankfurter.app";
inline constexpr const char* kAssetBaseUrl = "https://cdn.jsdelivr.net";

struct Config {
    // Base addresses: scheme, host and optionally a path prefix, without a trailing slash, so
    // that paths beginning with "/" are appended as they are.
    std::string quoteBaseUrl = kQuoteBaseUrl;
    std::string rateBaseUrl = kRateBaseUrl;
    std::string fallbackRateBaseUrl = kFallbackRateBaseUrl;
    std::string assetBaseUrl = kAssetBaseUrl;
    // "Now" and "today" for the rate cache; must outlive its use.
    const platform::Clock* clock = &platform::systemClock();
};

// A base address with its trailing slashes removed.
std::string normalizeBaseUrl(std::string url);

// Makes `c`, its base addresses normalised, the configuration in force. Call it before the
// listener opens (or, in tests, while no request is in flight): readers hold no lock.
void publish(Config c);

// The configuration in force: the one last published, or the defaults before any was.
const Config& current();

}  // namespace config

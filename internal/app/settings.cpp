#include "internal/app/settings.h"

#include <cstdlib>

namespace app {

namespace {

void readBase(const char* name, std::string& into) {
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0') into = v;
}

}  // namespace

Settings Settings::fromEnvironment() {
    Settings s;
    readBase("QUILLMERE_QUOTE_BASE_URL", s.quoteBaseUrl);
    readBase("QUILLMERE_RATE_BASE_URL", s.rateBaseUrl);
    readBase("QUILLMERE_FALLBACK_RATE_BASE_URL", s.fallbackRateBaseUrl);
    readBase("QUILLMERE_ASSET_BASE_URL", s.assetBaseUrl);
    if (const char* key = std::getenv("QUILLMERE_SESSION_KEY"); key != nullptr)
        s.sessionKey = std::string(key);
    return s;
}

}  // namespace app

#include "internal/app/settings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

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
    // A number out of range or unreadable leaves the default.
    if (const char* v = std::getenv("QUILLMERE_WORKER_THREADS"); v != nullptr) {
        std::size_t n = 0;
        const std::string_view text(v);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec == std::errc{} && end == text.data() + text.size() && n >= 1 && n <= 10'000)
            s.workerThreads = n;
    }
    return s;
}

}  // namespace app

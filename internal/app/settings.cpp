/*
 * Fills a Settings from environment variables, starting from the defaults its members declare and
 * overwriting only what a variable supplies. Text values are copied as written, while numbers must
 * parse as a whole and lie in range. A bad number does not fail the call: the default stays, and
 * only the connection limit reports it on stderr.
 */
#include "internal/app/settings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace app {

namespace {

// A variable set to nothing counts as unset, so `into` keeps its default.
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
        // from_chars stops at the first non-digit, so the end check is what refuses "8x"; "0" and
        // "10001" parse but fail the range.
        if (ec == std::errc{} && end == text.data() + text.size() && n >= 1 && n <= 10'000)
            s.workerThreads = n;
    }
    if (const char* v = std::getenv("QUILLMERE_CONNECTIONS_PER_ADDRESS"); v != nullptr && *v) {
        std::size_t n = 0;
        const std::string_view text(v);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // "-1", " 5" and an overflowing number fail here too, since from_chars skips no blanks and
        // takes no sign for an unsigned type.
        if (ec == std::errc() && end == text.data() + text.size() && n > 0)
            s.connectionsPerAddress = n;
        else
            std::fprintf(stderr,
                         "QUILLMERE_CONNECTIONS_PER_ADDRESS: expected a whole number from 1 on, "
                         "using %zu\n",
                         s.connectionsPerAddress);
    }
    if (const char* key = std::getenv("QUILLMERE_PREVIOUS_SESSION_KEY"); key != nullptr)
        s.previousSessionKey = std::string(key);
    readBase("QUILLMERE_DATABASE_URL", s.databaseUrl);
    if (const char* v = std::getenv("QUILLMERE_DATABASE_POOL_MAX"); v != nullptr) {
        std::string_view text = v;
        std::size_t n = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // There is no upper bound: "500" is taken as it is, while "0" keeps 16.
        if (ec == std::errc() && end == text.data() + text.size() && n >= 1) s.databasePoolMax = n;
    }
    return s;
}

}  // namespace app

#include "internal/app/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Settings, BaseAddressesWithOrWithoutTrailingSlash) {
    ::setenv("QUILLMERE_QUOTE_BASE_URL", "http://127.0.0.1:9001/", 1);
    ::setenv("QUILLMERE_RATE_BASE_URL", "https://rates.example//", 1);
    ::setenv("QUILLMERE_FALLBACK_RATE_BASE_URL", "http://127.0.0.1:9002", 1);
    ::setenv("QUILLMERE_ASSET_BASE_URL", "http://127.0.0.1:9003/cdn/", 1);
    ::unsetenv("QUILLMERE_SESSION_KEY");
    auto s = app::Settings::fromEnvironment();
    EXPECT_EQ(s.quoteBaseUrl, "http://127.0.0.1:9001");
    EXPECT_EQ(s.rateBaseUrl, "https://rates.example");
    EXPECT_EQ(s.fallbackRateBaseUrl, "http://127.0.0.1:9002");
    EXPECT_EQ(s.assetBaseUrl, "http://127.0.0.1:9003/cdn");
    EXPECT_FALSE(s.sessionKey);

    for (const char* v : {"QUILLMERE_QUOTE_BASE_URL", "QUILLMERE_RATE_BASE_URL",
                          "QUILLMERE_FALLBACK_RATE_BASE_URL", "QUILLMERE_ASSET_BASE_URL"})
        ::unsetenv(v);
    auto defaults = app::Settings::fromEnvironment();
    EXPECT_EQ(defaults.quoteBaseUrl, app::Settings{}.quoteBaseUrl);
    EXPECT_EQ(defaults.rateBaseUrl.rfind("https://", 0), 0u);
}

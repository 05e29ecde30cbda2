/*
 * Sets environment variables, has app::Settings::fromEnvironment read them and compares the
 * resulting fields, defaults included; the last test publishes a configuration and reads it back.
 * The environment and the published configuration belong to the whole process, so each test
 * removes or resets what it has set, or later tests would see it. The environment is read anew at
 * each call, which lets the loops change a variable and call again.
 */
#include "internal/app/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "internal/config/config.h"

TEST(Settings, ReadFromTheEnvironmentWithDefaults) {
    ::setenv("QUILLMERE_QUOTE_BASE_URL", "http://127.0.0.1:9001/", 1);
    ::setenv("QUILLMERE_RATE_BASE_URL", "https://rates.example", 1);
    ::setenv("QUILLMERE_FALLBACK_RATE_BASE_URL", "", 1);  // empty: the default
    ::unsetenv("QUILLMERE_ASSET_BASE_URL");
    ::setenv("QUILLMERE_SESSION_KEY", "k", 1);
    auto s = app::Settings::fromEnvironment();
    // The trailing slash is still there: settings keep the address as written, and config::publish
    // removes it later.
    EXPECT_EQ(s.quoteBaseUrl, "http://127.0.0.1:9001/");
    EXPECT_EQ(s.rateBaseUrl, "https://rates.example");
    EXPECT_EQ(s.fallbackRateBaseUrl, config::kFallbackRateBaseUrl);
    EXPECT_EQ(s.assetBaseUrl, config::kAssetBaseUrl);
    EXPECT_EQ(s.sessionKey, "k");
    // Compared with the server's own default, so the number is not repeated here. This expects
    // QUILLMERE_WORKER_THREADS to be unset.
    EXPECT_EQ(s.workerThreads, http::ServerLimits{}.workerThreads);
    for (const char* v : {"QUILLMERE_QUOTE_BASE_URL", "QUILLMERE_RATE_BASE_URL",
                          "QUILLMERE_FALLBACK_RATE_BASE_URL", "QUILLMERE_SESSION_KEY"})
        ::unsetenv(v);
}

TEST(Settings, WorkerThreadsAreACountWithinBounds) {
    const std::size_t fallback = http::ServerLimits{}.workerThreads;
    // Valid are 1 to 10000, both included. A number outside is not moved to the nearest bound:
    // 10001 gives the default, not 10000. The whole text has to be a number, so even the blank in
    // "12 " is enough to refuse it.
    const std::pair<const char*, std::size_t> cases[] = {
        {"64", 64},          {"1", 1},         {"10000", 10000},  {"0", fallback},
        {"10001", fallback}, {"-5", fallback}, {"12 ", fallback}, {"viele", fallback},
        {"", fallback},
    };
    for (const auto& [text, want] : cases) {
        ::setenv("QUILLMERE_WORKER_THREADS", text, 1);
        EXPECT_EQ(app::Settings::fromEnvironment().workerThreads, want) << '"' << text << '"';
    }
    ::unsetenv("QUILLMERE_WORKER_THREADS");
}

TEST(Settings, ConnectionsPerAddressTakeAWholeNumberFromOne) {
    // Unlike the worker threads, 20000 is accepted here; the default is 1000.
    const std::pair<const char*, std::size_t> cases[] = {
        {"50", 50}, {"20000", 20000}, {"0", 1000}, {"-5", 1000}, {"12x", 1000}, {"", 1000}};
    for (auto [text, want] : cases) {
        ::setenv("QUILLMERE_CONNECTIONS_PER_ADDRESS", text, 1);
        EXPECT_EQ(app::Settings::fromEnvironment().connectionsPerAddress, want) << text;
    }
    ::unsetenv("QUILLMERE_CONNECTIONS_PER_ADDRESS");
    EXPECT_EQ(app::Settings::fromEnvironment().connectionsPerAddress, 1000u);
}

TEST(Settings, DatabaseAndSigningKeysFromTheEnvironment) {
    // Cleared first, so that variables set by the calling shell do not hide the defaults.
    for (const char* v : {"QUILLMERE_DATABASE_URL", "QUILLMERE_DATABASE_POOL_MAX",
                          "QUILLMERE_SESSION_KEY", "QUILLMERE_PREVIOUS_SESSION_KEY"})
        ::unsetenv(v);
    auto unset = app::Settings::fromEnvironment();
    EXPECT_EQ(unset.databaseUrl, "");  // the SQLite file
    EXPECT_EQ(unset.databasePoolMax, 16u);
    EXPECT_FALSE(unset.previousSessionKey);

    ::setenv("QUILLMERE_DATABASE_URL", "postgresql://db1,db2/quillmere", 1);
    ::setenv("QUILLMERE_PREVIOUS_SESSION_KEY", "old", 1);
    auto set = app::Settings::fromEnvironment();
    EXPECT_EQ(set.databaseUrl, "postgresql://db1,db2/quillmere");
    EXPECT_EQ(set.previousSessionKey, "old");
    // Only a whole number from 1 on changes the pool's bound.
    const struct {
        const char* text;
        std::size_t poolMax;
    } pool[] = {{"40", 40}, {"1", 1}, {"0", 16}, {"-3", 16}, {"12x", 16}, {"", 16}};
    for (const auto& c : pool) {
        ::setenv("QUILLMERE_DATABASE_POOL_MAX", c.text, 1);
        EXPECT_EQ(app::Settings::fromEnvironment().databasePoolMax, c.poolMax) << c.text;
    }
    for (const char* v : {"QUILLMERE_DATABASE_URL", "QUILLMERE_DATABASE_POOL_MAX",
                          "QUILLMERE_PREVIOUS_SESSION_KEY"})
        ::unsetenv(v);
}

TEST(Config, PublishedBaseAddressesLoseTheirTrailingSlashes) {
    config::publish({.quoteBaseUrl = "http://127.0.0.1:9001/",
                     .rateBaseUrl = "https://rates.example//",
                     .fallbackRateBaseUrl = "http://127.0.0.1:9002",
                     .assetBaseUrl = "http://127.0.0.1:9003/cdn/",
                     .clock = nullptr});
    const config::Config& c = config::current();
    EXPECT_EQ(c.quoteBaseUrl, "http://127.0.0.1:9001");
    EXPECT_EQ(c.rateBaseUrl, "https://rates.example");
    EXPECT_EQ(c.fallbackRateBaseUrl, "http://127.0.0.1:9002");
    EXPECT_EQ(c.assetBaseUrl, "http://127.0.0.1:9003/cdn");
    EXPECT_EQ(c.clock, &platform::systemClock());
    // Puts the defaults back for the tests that follow in the same process.
    config::publish({});
}

#include "internal/config/config.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace config {

namespace {

const Config defaults;
std::atomic<const Config*> inForce{&defaults};

// Every configuration ever published stays alive, so that a reference taken from current() never
// dangles; only tests publish more than once, and a configuration is a few short strings.
std::mutex publishedMutex;
std::deque<Config> published;

}  // namespace

std::string normalizeBaseUrl(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

void publish(Config c) {
    for (std::string* url :
         {&c.quoteBaseUrl, &c.rateBaseUrl, &c.fallbackRateBaseUrl, &c.assetBaseUrl})
        *url = normalizeBaseUrl(std::move(*url));
    if (c.clock == nullptr) c.clock = &platform::systemClock();
    std::lock_guard lock(publishedMutex);
    inForce.store(&published.emplace_back(std::move(c)), std::memory_order_release);
}

const Config& current() {
    return *inForce.load(std::memory_order_acquire);
}

}  // namespace config

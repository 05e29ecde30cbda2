#include "internal/web/assets.h"

#include <mutex>

namespace web {

namespace {

std::mutex& baseMutex() {
    static std::mutex m;
    return m;
}

std::string& base() {
    static std::string b = "https://cdn.jsdelivr.net";
    return b;
}

}  // namespace

void setAssetBaseUrl(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    std::lock_guard lock(baseMutex());
    base() = std::move(url);
}

std::string assetBaseUrl() {
    std::lock_guard lock(baseMutex());
    return base();
}

std::string assetUrl(std::string_view path) {
    std::lock_guard lock(baseMutex());
    std::string url;
    url.reserve(base().size() + path.size());
    url.append(base());
    url.append(path);
    return url;
}

}  // namespace web

#include "internal/web/assets.h"

#include "internal/config/config.h"

namespace web {

std::string assetUrl(std::string_view path) {
    const std::string& base = config::current().assetBaseUrl;
    std::string url;
    url.reserve(base.size() + path.size());
    url.append(base);
    url.append(path);
    return url;
}

}  // namespace web

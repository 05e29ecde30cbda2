/*
 * Answers requests for the program's own static files: the path, less its prefix, is looked up by
 * name, and an unknown name gives 404.
 */
#include "internal/handler/assets.h"

#include "internal/web/assets.h"

namespace handler {

void AssetHandler(const app::Context&, const http::Request& req, http::Response& res) {
    if (req.method != "GET" && req.method != "HEAD")
        return http::errorAnswer(res, http::kStatusMethodNotAllowed, "Nur GET erlaubt");
    std::string_view name = req.path;
    // A path without the prefix is looked up as it stands.
    if (name.starts_with(web::kLocalAssetPrefix)) name.remove_prefix(web::kLocalAssetPrefix.size());
    auto asset = web::localAsset(name);
    if (!asset) return http::errorAnswer(res, http::kStatusNotFound, "Nicht gefunden");
    res.status = http::kStatusOK;
    // Browsers and shared caches may reuse a file for 86400 seconds, one day, so a changed file
    // under the same name can appear that late.
    res.setHeader("Cache-Control", "public, max-age=86400");
    res.setHeader("X-Content-Type-Options", "nosniff");
    res.setBody(std::string(asset->content), std::string(asset->contentType));
}

}  // namespace handler

#pragma once
// The UI kit and chart library files, served by the program itself (for
// QUILLMERE_ASSET_BASE_URL=local; the pages then load them from here).
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// "/assets/<file>", GET or HEAD: the embedded file with its type and a day's caching; 404
// "Nicht gefunden" for any other file, 405 "Nur GET erlaubt" for another method.
void AssetHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

}  // namespace handler

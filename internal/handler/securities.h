#pragma once
// The "Wertpapiere" page of the signed-in user.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// "/securities", any method: 401 "Nicht angemeldet" for a guest, else the page listing every
// security of the user's live portfolios' live activities.
void SecuritiesHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

}  // namespace handler

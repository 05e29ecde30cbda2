#pragma once
// The full program's dividend pages: one portfolio's, and all portfolios' together in euros.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// GET "/portfolio/dividends?id=N".
void PortfolioDividendsHandler(const app::Context& ctx, const http::Request& req,
                               http::Response& res);
// GET "/dividends": every portfolio of the signed-in user, converted into euros at today's rate.
void AllDividendsHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

}  // namespace handler

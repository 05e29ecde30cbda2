#pragma once
// The general HTML pages: the dashboard (also every path no other route claims) and the
// portfolio overview. Neither needs a login; guests get the same pages with guest values.
#include "internal/app/context.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/http.h"

namespace handler {

// Any method, any path: the dashboard.
void Handler(const app::Context& ctx, const http::Request& req, http::Response& res);
// Any method: the portfolio overview.
void PortfolioHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

}  // namespace handler

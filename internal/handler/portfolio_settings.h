#pragma once
// A portfolio's own settings: the page on which its owner renames it, changes its description or
// deletes it, and the two forms. Both programs serve them.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// GET "/portfolio/settings?id=N".
void PortfolioSettingsHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res);
// POST "/portfolio/update": `portfolio_id`, `name`, `description`; 303 to the portfolio page.
void UpdatePortfolioHandler(const app::Context& ctx, const http::Request& req, http::Response& res);
// POST "/portfolio/delete": `portfolio_id`; soft-deletes the portfolio with its transactions;
// 303 to "/portfolio".
void DeletePortfolioHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

}  // namespace handler

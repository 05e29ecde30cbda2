#pragma once
// The performance page of a portfolio (full program only).
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// GET "/portfolio/performance?id=N": the same checks and answers as the portfolio page.
void PortfolioPerformanceHandler(const app::Context& ctx, const http::Request& req,
                                 http::Response& res);

}  // namespace handler

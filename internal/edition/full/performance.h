#pragma once
// The performance page of a portfolio (full program only).
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// GET "/portfolio/performance?id=N": the same checks and answers as the portfolio page.
void PortfolioPerformanceHandler(const app::Context& ctx, const http::Request& req,
                                 http::Response& res);

// POST "/portfolio/benchmark" (portfolio_id, benchmark): remembers the benchmark the portfolio's
// performance page compares with, for its owner on every device, and shows the page again. The
// answers of the other own-data form routes, then 400 "Ungültiges Vergleichssymbol".
void ChooseBenchmarkHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

}  // namespace handler

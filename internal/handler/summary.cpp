/*
 * Sends a portfolio's summary figures as JSON; when the shared page loader yields no page, the
 * error answer is already in `res`.
 */
#include "internal/handler/summary.h"

#include "internal/edition/edition.h"
#include "internal/handler/portfolio_page.h"

namespace handler {

void PortfolioSummaryHandler(const app::Context& ctx, const http::Request& req,
                             http::Response& res) {
    auto page = loadPortfolioPageFromQuery(ctx, req, res, "PortfolioSummaryHandler");
    if (!page) return;
    http::jsonAnswer(res, json::answer(ctx.edition.portfolioSummary(page->portfolio)));
}

}  // namespace handler

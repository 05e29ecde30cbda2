#include "internal/handler/summary.h"

#include "internal/handler/portfolio_page.h"

namespace handler {

void PortfolioSummaryHandler(const http::Request& req, http::Response& res) {
    auto page = loadPortfolioPageFromQuery(req, res, "PortfolioSummaryHandler");
    if (!page) return;
    http::jsonAnswer(res, json::answer(portfolioSummaryJson(page->portfolio)));
}

}  // namespace handler

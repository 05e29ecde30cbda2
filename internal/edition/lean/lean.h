#pragma once
// What app-lean's edition is made of beside the shared sources (edition.cpp assembles them):
// the portfolio page without positions, the rate cache's administration of the latest-rate
// cache, and figures at today's rate only. Its names live in the namespace `lean` inside the
// packages they belong to, apart from app's.
#include <string>
#include <vector>

#include "internal/app/context.h"
#include "internal/handler/portfolio_page.h"
#include "internal/model/portfolio.h"
#include "internal/platform/http.h"
#include "internal/platform/json.h"
#include "internal/web/templates/overview.h"

namespace handler::lean {

// Any method, "/portfolio/<id>": the page of one of the signed-in user's portfolios; no
// positions are calculated, the page summarises the activities itself.
void PortfolioDetailHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

// POST "/api/admin/clear-currency-cache": empties the cache.
void ClearCurrencyCacheHandler(const app::Context& ctx, const http::Request& req,
                               http::Response& res);
// GET "/api/admin/currency-cache-info": the cache's entries and the moment each was stored.
void CurrencyCacheInfoHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res);

// One row per portfolio with the invested total at today's rate, and the total in EUR.
templates::OverviewTable overviewTable(const std::vector<model::Portfolio>& portfolios);

// The figures of the portfolio: "currency", "id", "figures" (the invested total) and "invested".
json::Value portfolioSummaryJson(const model::Portfolio& portfolio);

// The converted cells of a transaction list at today's rate.
TransactionCells transactionCells(const model::Portfolio& portfolio,
                                  const model::ActivityPage& shown);

}  // namespace handler::lean

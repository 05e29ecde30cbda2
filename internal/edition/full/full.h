#pragma once
// What app's edition is made of beside the shared sources (edition.cpp assembles them): the
// portfolio page with computed positions, the performance page, the rate cache's
// administration with the removal of expired entries, and the figures of the overview and the
// dashboard cards at the rate of every transaction's date.
#include <string>
#include <vector>

#include "internal/app/context.h"
#include "internal/handler/portfolio_page.h"
#include "internal/model/portfolio.h"
#include "internal/model/position.h"
#include "internal/platform/http.h"
#include "internal/platform/json.h"
#include "internal/service/allocation.h"
#include "internal/service/view_data.h"
#include "internal/web/templates/overview.h"

namespace handler {

// Any method, "/portfolio/<id>": the page of one of the signed-in user's portfolios; every view
// recomputes the positions and the summary from the stored activities.
void PortfolioDetailHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

// Administration of the exchange-rate cache for a signed-in user. Each handler checks the
// method first, then the session.
// POST "/api/admin/clear-currency-cache": empties the cache.
void ClearCurrencyCacheHandler(const app::Context& ctx, const http::Request& req,
                               http::Response& res);
// POST "/api/admin/clean-expired-cache": removes expired entries.
void CleanExpiredCacheHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res);
// GET "/api/admin/currency-cache-info": the cache's entries.
void CurrencyCacheInfoHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res);

// The allocation card's views of the open positions, each grouped by what its chart tells of
// the security (its currency, kind and exchange).
std::vector<service::allocation::View> allocationViews(
    const std::vector<model::Position>& positions, const service::ViewData& data);

// One row per portfolio (given with their live activities), in the given order, and the totals
// in EUR at today's rate.
templates::OverviewTable overviewTable(const std::vector<model::Portfolio>& portfolios);

// The figures of the portfolio (given with its live activities): "currency", "id", "figures" (a
// list of {"classes", "label", "text"} in the order the card shows them), "current_value",
// "total_return" and "total_return_pct".
json::Value portfolioSummaryJson(const model::Portfolio& portfolio);

// The converted cells of the `shown` page's rows at the rate of each one's date, gathered before
// the page is rendered.
TransactionCells transactionCells(const model::Portfolio& portfolio,
                                  const model::ActivityPage& shown);

}  // namespace handler

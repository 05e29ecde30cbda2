/*
 * Extends the shared routes with an admin cache route and the performance and dividend pages, each
 * entry pairing a path with its handler; the shared ones stay in front.
 */
#include "internal/app/routes.h"
#include "internal/handler/admin.h"
#include "internal/handler/dividends_full.h"
#include "internal/handler/performance_full.h"

namespace app {

std::vector<http::Route> routeTable() {
    auto routes = sharedRoutes();
    routes.push_back({"/api/admin/clean-expired-cache", handler::CleanExpiredCacheHandler});
    routes.push_back({"/portfolio/performance", handler::PortfolioPerformanceHandler});
    routes.push_back({"/portfolio/dividends", handler::PortfolioDividendsHandler});
    routes.push_back({"/dividends", handler::AllDividendsHandler});
    return routes;
}

}  // namespace app

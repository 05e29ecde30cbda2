/*
 * Builds the route table from the shared routes and appends two more: an admin API path and the
 * portfolio performance page.
 */
#include "internal/app/routes.h"
#include "internal/handler/admin.h"
#include "internal/edition/full/performance.h"

namespace app {

std::vector<http::Route> routeTable() {
    auto routes = sharedRoutes();
    routes.push_back({"/api/admin/clean-expired-cache", handler::CleanExpiredCacheHandler});
    routes.push_back({"/portfolio/performance", handler::PortfolioPerformanceHandler});
    return routes;
}

}  // namespace app

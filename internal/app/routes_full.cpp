#include "internal/app/routes.h"
#include "internal/handler/admin.h"

namespace app {

std::vector<http::Route> routeTable() {
    auto routes = sharedRoutes();
    routes.push_back({"/api/admin/clean-expired-cache", handler::CleanExpiredCacheHandler});
    return routes;
}

}  // namespace app

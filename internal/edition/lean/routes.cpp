/*
 * Returns the shared routes unchanged; no route is added here.
 */
#include "internal/app/routes.h"

namespace app {

std::vector<http::Route> routeTable() {
    return sharedRoutes();
}

}  // namespace app

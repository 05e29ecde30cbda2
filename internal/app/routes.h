#pragma once
#include <vector>

#include "internal/platform/router.h"

namespace app {

// The routes both programs serve: the original sixteen, then the history page, the dashboard's
// summary route and the dialogs' currency route.
std::vector<http::Route> sharedRoutes();

// The program's whole route table, defined once per program: app adds the route that cleans
// expired rates; in app-lean that path falls to the dashboard.
std::vector<http::Route> routeTable();

}  // namespace app

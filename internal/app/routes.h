#pragma once
#include <vector>

#include "internal/platform/router.h"

namespace app {

// The routes both programs serve: the original sixteen, then the history page, the dashboard's
// summary route, the dialogs' currency route and the transaction file's export and import.
std::vector<http::Route> sharedRoutes();

// The program's whole route table, defined once per program: app adds the route that cleans
// expired rates; in app-lean that path falls to the dashboard.
std::vector<http::Route> routeTable();

}  // namespace app

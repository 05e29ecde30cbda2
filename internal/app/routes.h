#pragma once
#include <vector>

#include "internal/platform/router.h"

namespace app {

// The program's route table; each program defines its own (app: seventeen routes, app-lean:
// sixteen).
std::vector<http::Route> routeTable();

}  // namespace app

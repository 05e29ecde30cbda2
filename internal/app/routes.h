#pragma once
#include <vector>

#include "internal/app/context.h"
#include "internal/platform/router.h"

namespace app {

// The program's whole route table as closures over `ctx`: the routes both programs serve (the
// original sixteen less the three each program answers its own way, then the history page, the
// dashboard's summary route, the dialogs' currency route and the transaction file's export and
// import), then the edition's own. `ctx` must outlive the table.
std::vector<http::Route> routeTable(const Context& ctx);

}  // namespace app

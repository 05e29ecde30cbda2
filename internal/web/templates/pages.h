#pragma once
// The page wrappers the handlers render: each puts the frame around one page's content under a
// fixed title source.
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"
#include "internal/web/templates/start.h"

namespace templates {

// The start page, titled "Dashboard"; `cards` for a signed-in user's portfolios.
html::Component Result(bool authenticated, std::string username,
                       std::vector<model::Portfolio> portfolios,
                       std::vector<DashboardCard> cards = {});
// The portfolio overview, titled "Portfolio".
html::Component Portfolio(bool authenticated, std::string username,
                          std::vector<model::Portfolio> portfolios);

}  // namespace templates

#pragma once
// The page wrappers the handlers render: each puts the frame around one page's content under a
// fixed title source.
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"

namespace templates {

// The start page, titled "Dashboard".
html::Component Result(bool authenticated, std::string username,
                       std::vector<model::Portfolio> portfolios);
// The portfolio overview, titled "Portfolio".
html::Component Portfolio(bool authenticated, std::string username,
                          std::vector<model::Portfolio> portfolios);

}  // namespace templates

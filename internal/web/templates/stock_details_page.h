#pragma once
// The page wrapper of the stock details page: the frame around StockDetailsContent, titled with
// the security's long name.
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/model/quote.h"
#include "internal/model/split.h"
#include "internal/platform/html.h"

namespace templates {

// The title is the LongName of the first chart result (empty without one; the details handler
// answers such charts with an error before rendering).
html::Component StockDetails(bool authenticated, std::string username, std::string stock,
                             model::YahooChartResponse data,
                             std::vector<model::Portfolio> portfolios,
                             std::vector<model::Split> splits);

}  // namespace templates

#pragma once
// The full program's dividend page, of one portfolio or of all: a bar chart of what came in per
// month over the last 24 months beside what the holdings of today are expected to pay in the 12
// months ahead (marked as an estimate), the two totals, and each holding's yields.
#include <cstdint>
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"
#include "internal/service/dividends.h"

namespace templates {

struct DividendsPage {
    std::string title;
    std::uint64_t portfolioId = 0;  // 0: all portfolios
    std::string portfolioName;
    std::string currency;  // of every money figure
    service::dividends::Dividends dividends;
    std::vector<std::string> unconverted;  // portfolios counted without a rate into `currency`
};

html::Component DividendsContent(DividendsPage page);

html::Component Dividends(bool authenticated, std::string username, DividendsPage page,
                          std::vector<model::Portfolio> portfolios);

}  // namespace templates

#pragma once
// The page "Portfolio verwalten": the form that renames a portfolio and changes its description,
// and its deletion, whose dialog names the portfolio and its number of transactions.
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"

namespace templates {

// `portfolio` with its live activities (their number is shown).
html::Component PortfolioSettingsContent(model::Portfolio portfolio);

// The page in its frame, titled "Verwalten: " and the portfolio's name.
html::Component PortfolioSettings(bool authenticated, std::string username,
                                  model::Portfolio portfolio,
                                  std::vector<model::Portfolio> portfolios);

}  // namespace templates

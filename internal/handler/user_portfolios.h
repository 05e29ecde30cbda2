#pragma once
#include <string>
#include <vector>

#include "internal/db/database.h"
#include "internal/model/portfolio.h"

namespace handler {

// The user's live portfolios in ascending id order, for the sidebar of every page. Empty for a
// guest (empty name) and on any failure, which is logged; never an error.
std::vector<model::Portfolio> getUserPortfolios(db::Database& database,
                                                const std::string& username);

// The same list, each portfolio with its number of live activities, read in one statement for
// the signed-in dashboard; the same empty answers and log lines.
std::vector<db::CountedPortfolio> getUserPortfoliosCounted(db::Database& database,
                                                           const std::string& username);

}  // namespace handler

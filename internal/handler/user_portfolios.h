#pragma once
#include <string>
#include <vector>

#include "internal/model/portfolio.h"

namespace handler {

// The user's live portfolios in ascending id order, for the sidebar of every page. Empty for a
// guest (empty name) and on any failure, which is logged; never an error.
std::vector<model::Portfolio> getUserPortfolios(const std::string& username);

}  // namespace handler

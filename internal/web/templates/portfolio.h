#pragma once
// The portfolio overview page content: a fixed page without stored data, the same for every
// visitor, with the add-transaction dialog.
#include <string>
#include <vector>

#include "internal/model/portfolio.h"

#include "internal/platform/html.h"

namespace templates {

// `username` is accepted and not used.
html::Component PortfolioContent(std::string username);

// The page header: "Portfolio", its subtitle and the add button.
html::Writer& writeOverviewHeader(html::Writer& w);

// The signed-in user's add dialog: the same fields with the required selection "Portfolio"
// (`portfolio_id`) of `choices` first.
html::Writer& writeOverviewAddDialog(html::Writer& w, const std::vector<model::Portfolio>& choices);

}  // namespace templates

#pragma once
// The figures of the signed-in user's overview, as each program computes them
// (edition/full/overview.cpp / edition/lean/overview.cpp).
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/web/templates/overview.h"

namespace handler {

// One row per portfolio (given with their live activities), in the given order, and the totals
// in EUR at today's rate.
templates::OverviewTable overviewTable(const std::vector<model::Portfolio>& portfolios);

}  // namespace handler

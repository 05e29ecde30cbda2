#pragma once
// The dark vertical sidebar (brand, menu with the portfolio dropdown, account block) and the
// three dialogs every page carries: create portfolio, login, registration.
#include <span>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"

namespace components {

html::Component Navigation(bool authenticated, std::vector<model::Portfolio> portfolios);

// Writes the same markup straight away, reading the portfolios in place.
html::Writer& writeNavigation(html::Writer& w, bool authenticated,
                              std::span<const model::Portfolio> portfolios);

}  // namespace components

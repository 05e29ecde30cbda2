#pragma once
// The line above a portfolio's own pages' title that leads back to the portfolio page: the
// arrow and the portfolio's name, in the kit's page pretitle.
#include <cstdint>
#include <string_view>

#include "internal/platform/html.h"

namespace components {

html::Writer& writeBackToPortfolio(html::Writer& w, std::uint64_t portfolioId,
                                   std::string_view portfolioName);

}  // namespace components

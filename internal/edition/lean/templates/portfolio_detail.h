#pragma once
// The lean program's portfolio detail page: the transaction list with conversions at today's
// rate and a small summary computed from the activities; no positions are calculated.
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/model/split_book.h"
#include "internal/platform/html.h"

namespace templates::lean {

// "Anzahl Transaktionen", "Gesamtwert investiert" and "Letzter Kauf".
html::Component PortfolioSummary(std::vector<model::Activity> activities, std::string baseCurrency);

// `splits` names the positions whose shares a split changed; the figures stay as stored.
html::Component PortfolioDetailContent(model::Portfolio portfolio, model::SplitBook splits);

// The page in its frame, titled with the portfolio's name.
html::Component PortfolioDetail(bool authenticated, std::string username,
                                model::Portfolio portfolio,
                                std::vector<model::Portfolio> portfolios, model::SplitBook splits);

}  // namespace templates::lean

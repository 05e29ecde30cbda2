#pragma once
// The full program's portfolio detail page: positions, the transaction list with converted
// prices, the conversion note, the summary, the allocation placeholder and the dialogs.
#include <string>
#include <vector>

#include "internal/edition/full/templates/helpers.h"
#include "internal/model/portfolio.h"
#include "internal/model/position.h"
#include "internal/model/split_book.h"
#include "internal/platform/html.h"
#include "internal/service/allocation.h"

namespace templates {

// "Kein aktueller Kurs für: X, Y – bewertet zum Einstandswert": the stocks valued at cost for
// want of a current price.
std::string withoutPriceText(const std::vector<std::string>& stocks);

// "text-success", "text-danger" or, for zero and NaN, "text-muted".
std::string getColorClass(double value);

// The six figures of the summary card.
html::Component PortfolioSummary(model::PositionSummary summary, int transactionCount);

// The page content. `rates` answers the converted cells of the transaction list; `allocation`
// holds the allocation card's views of the open positions.
html::Component PortfolioDetailContent(model::Portfolio portfolio,
                                       std::vector<model::Position> positions,
                                       model::PositionSummary positionSummary,
                                       model::SplitBook splits,
                                       std::vector<std::string> withoutPrice, RateLookup rates,
                                       std::vector<service::allocation::View> allocation);

// The page in its frame, titled with the portfolio's name.
html::Component PortfolioDetail(bool authenticated, std::string username,
                                model::Portfolio portfolio,
                                std::vector<model::Portfolio> portfolios,
                                std::vector<model::Position> positions,
                                model::PositionSummary summary, model::SplitBook splits,
                                std::vector<std::string> withoutPrice, RateLookup rates,
                                std::vector<service::allocation::View> allocation);

}  // namespace templates

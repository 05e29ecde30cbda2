#pragma once
// The history page of a portfolio, "/portfolio/transactions?id=N": every live activity newest
// first, fifty to a page, filtered by symbol and type, with the portfolio page's columns, row
// buttons and dialogs (which lead back here).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"
#include "internal/web/templates/portfolio_detail.h"

namespace templates {

inline constexpr std::size_t kHistoryPageSize = 50;

// What the visitor asked for: empty texts match everything; pages count from 1.
struct HistoryFilter {
    std::string stock;
    std::string type;
    std::uint64_t page = 1;
};

// The address of a history page with its filter, the values percent-encoded.
std::string historyUrl(std::uint64_t portfolioId, const HistoryFilter& filter);

// The page in its frame, titled with the portfolio's name.
html::Component PortfolioTransactions(bool authenticated, std::string username,
                                      model::Portfolio portfolio, model::ActivityPage shown,
                                      std::vector<model::Portfolio> portfolios,
                                      HistoryFilter filter, ConvertedCell price,
                                      ConvertedCell total, model::SplitBook splits,
                                      TransactionForms forms);

}  // namespace templates

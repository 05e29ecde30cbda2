#pragma once
// The stock details page content: the security's names and market metadata, the cards in which
// the page script draws the one-year price chart and the dividend history, and the dialog that
// records a transaction of this security in one of the user's portfolios.
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/model/quote.h"
#include "internal/model/split.h"
#include "internal/platform/html.h"

namespace templates {

// Shows the first chart result of `data` (empty fields when there is none); `stock`, the symbol
// as requested, is accepted and not shown: the page shows the symbol the quote service answered
// with. `portfolios` (the user's, empty for a guest) fill the dialog's selection; `splits`, the
// security's split history, is listed below the charts.
html::Component StockDetailsContent(std::string stock, model::YahooChartResponse data,
                                    std::vector<model::Portfolio> portfolios,
                                    std::vector<model::Split> splits);

}  // namespace templates

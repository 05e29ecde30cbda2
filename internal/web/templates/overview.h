#pragma once
// The portfolio overview of a signed-in user: one row per portfolio with its figures in its own
// currency, the totals in EUR below, and the add dialog with its choice of portfolio. Each
// program fills the figures it has (app: value, profit and loss, dividends and return; app-lean:
// the invested total its portfolio page shows).
#include <cstdint>
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"

namespace templates {

// A figure as shown: its text and the classes of its element ("" for none).
struct OverviewFigure {
    std::string text;
    std::string classes;
};

struct OverviewRow {
    std::uint64_t id = 0;
    std::string name;
    std::string currency;
    std::uint64_t transactions = 0;
    std::vector<OverviewFigure> figures;  // one per figure head
};

struct OverviewTotal {
    html::Literal label;
    html::Literal figure;  // the figure's data-figure name, by which it is found
    OverviewFigure value;
};

struct OverviewTable {
    std::vector<html::Literal> figureHeads;
    std::vector<OverviewRow> rows;
    std::vector<OverviewTotal> totals;  // in EUR
    // Portfolios whose figures could not be converted into EUR; they enter the totals
    // unconverted and the totals are marked with "*".
    std::vector<std::string> unconverted;
    // The text that names the stocks valued at cost for want of a current price; empty when
    // every stock had one.
    std::string withoutPrice;
};

// The totals' currency.
inline constexpr const char* kOverviewCurrency = "EUR";

html::Component PortfolioOverviewContent(OverviewTable table,
                                         std::vector<model::Portfolio> portfolios);

// The page in its frame, titled "Portfolio".
html::Component PortfolioOverview(bool authenticated, std::string username,
                                  std::vector<model::Portfolio> portfolios, OverviewTable table);

}  // namespace templates

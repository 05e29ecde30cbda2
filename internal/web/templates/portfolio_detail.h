#pragma once
// The parts of the portfolio detail page that both programs write alike: the header, the
// transaction list with its badges and row buttons, the allocation placeholder. The programs'
// pages (portfolio_detail_full.cpp / portfolio_detail_lean.cpp) compose them with their own
// positions card, conversion note and summary.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"

namespace templates {

// How many transactions the list shows.
inline constexpr std::size_t kRecentTransactions = 10;

// The most recent activities, newest first: by date descending, then by id descending (the
// later entry of a day first). Pointers into `activities`.
std::vector<const model::Activity*> recentActivities(const std::vector<model::Activity>& activities,
                                                     std::size_t count = kRecentTransactions);

// The stock page of a symbol, the symbol percent-encoded as a query value so that "&", "+", "#"
// or a blank in it stay part of it.
std::string stockDetailsUrl(std::string_view stock);

// Title "<Name> (<BaseCurrency>)", the description or the creation date, the add button.
html::Writer& writePortfolioHeader(html::Writer& w, const model::Portfolio& portfolio);

// The positions card around a body: the column heads, then `body` writes the rows.
html::Writer& writePositionsCard(html::Writer& w, const std::function<void(html::Writer&)>& body);

// The text of a converted cell for an activity in a currency other than the base currency.
using ConvertedCell = std::function<std::string(const model::Activity&)>;

// The card "Letzte Transaktionen". Activities in the base currency show a muted "-" in the two
// converted columns; the others the text of `price` and `total`.
html::Writer& writeTransactionsCard(html::Writer& w, const model::Portfolio& portfolio,
                                    const ConvertedCell& price, const ConvertedCell& total);

// The card "Allokation" with its empty chart element.
html::Writer& writeAllocationCard(html::Writer& w);

}  // namespace templates

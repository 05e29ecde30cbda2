#pragma once
// The parts of the portfolio detail page that both programs write alike: the page layout, the
// header, the transaction list with its badges and row buttons, the conversion note card, the
// allocation placeholder. The programs' pages (edition/full/portfolio_detail.cpp /
// edition/lean/portfolio_detail.cpp) fill it with their own position rows, conversion text and
// summary.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/model/split_book.h"
#include "internal/platform/html.h"
#include "internal/web/templates/transaction_dialogs.h"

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

// The badge of a transaction type: the German word of a buy, sale, dividend or split in its
// colour; any other type in grey as it is stored.
void writeTypeBadge(html::Writer& w, const std::string& type);

// The mark of a row whose currency is a guess: "Währung geschätzt", with what to do about it.
void writeEstimatedCurrencyBadge(html::Writer& w);
// The warning above a portfolio's lists while any of its transactions has a guessed currency,
// naming their symbols; nothing otherwise.
html::Writer& writeEstimatedCurrencyAlert(html::Writer& w,
                                          const std::vector<model::Activity>& activities,
                                          std::string_view baseCurrency);

// Title "<Name> (<BaseCurrency>)", the description or the creation date, the add button, and
// before it whatever buttons `actions` writes (a program's own pages beside this one).
html::Writer& writePortfolioHeader(html::Writer& w, const model::Portfolio& portfolio,
                                   const std::function<void(html::Writer&)>& actions = {});

// The positions card around a body: the column heads, then `body` writes the rows.
html::Writer& writePositionsCard(html::Writer& w, const std::function<void(html::Writer&)>& body);

// The row of a positions card without positions.
html::Writer& writeNoPositionsRow(html::Writer& w);

// The text of a converted cell for an activity in a currency other than the base currency.
using ConvertedCell = std::function<std::string(const model::Activity&)>;

// The history page of a portfolio, "/portfolio/transactions?id=N".
std::string transactionsUrl(std::uint64_t portfolioId);

// The opening of a transaction table up to its body: the column heads with the base currency.
html::Writer& writeTransactionsTableHead(html::Writer& w, std::string_view baseCurrency);

// One row of a transaction table: date, badge, stock link, amount, price, converted price,
// total, converted total, and the edit and delete buttons with the row's data. A purchase or
// sale that a later split changed shows both share counts ("1 → 10 nach Split"); a split
// entered by hand shows its ratio in the amount column and no money.
void writeTransactionRow(html::Writer& w, const model::Activity& a, const std::string& baseCurrency,
                         const ConvertedCell& price, const ConvertedCell& total,
                         const model::SplitBook& splits);

// The card "Letzte Transaktionen". Activities in the base currency show a muted "-" in the two
// converted columns; the others the text of `price` and `total`.
html::Writer& writeTransactionsCard(html::Writer& w, const model::Portfolio& portfolio,
                                    const ConvertedCell& price, const ConvertedCell& total,
                                    const model::SplitBook& splits);

// The card "Aktiensplits": each stock's splits that were counted, with their day and ratio;
// nothing when there are none.
html::Writer& writeSplitsCard(html::Writer& w,
                              const std::map<std::string, std::vector<model::Split>>& splits);

// The card "Allokation" with its empty chart element.
html::Writer& writeAllocationCard(html::Writer& w);

// The card that says how other currencies are converted: the info icon, `title`, then the text
// `before`, the base currency and `after`.
html::Writer& writeConversionNote(html::Writer& w, html::Literal title, html::Literal before,
                                  std::string_view baseCurrency, html::Literal after);

// What a program fills into the page layout.
struct DetailSections {
    std::function<void(html::Writer&)> positionRows;  // the body of the positions card
    ConvertedCell price;                              // the converted columns of the list
    ConvertedCell total;
    std::function<void(html::Writer&)> conversionNote;
    html::Component summary;  // the body of the card "Portfolio-Zusammenfassung"
    // The card "Allokation"; without one the empty placeholder card.
    std::function<void(html::Writer&)> allocation = {};
    std::function<void(html::Writer&)> headerActions = {};  // buttons beside the add button
    // The splits the page's figures counted: the list's share counts and the card of splits.
    model::SplitBook splits = {};
    TransactionForms forms = {};
};

// The page content: header; positions and transactions on the left; conversion note, summary
// and allocation on the right; then the transaction dialogs.
html::Writer& writePortfolioDetailContent(html::Writer& w, const model::Portfolio& portfolio,
                                          const DetailSections& sections);

}  // namespace templates

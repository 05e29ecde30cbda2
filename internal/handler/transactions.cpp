#include "internal/handler/transactions.h"

#include "internal/edition/edition.h"
#include "internal/handler/form_values.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/web/templates/transactions_page.h"

namespace handler {

void PortfolioTransactionsHandler(const app::Context& ctx, const http::Request& req,
                                  http::Response& res) {
    // The activities are read by the page itself: only its rows whole, of the others only what
    // the filter and the split book need.
    auto page = loadPortfolioPageFromQuery(ctx, req, res, "PortfolioTransactionsHandler",
                                           WithActivities::No);
    if (!page) return;

    templates::HistoryFilter filter;
    filter.stock = http::queryValue(req, "stock");
    filter.type = http::queryValue(req, "type");
    // A missing or unreadable page number shows the first page, one beyond the end the last.
    if (auto number = parseID(http::queryValue(req, "page")); number && *number > 0)
        filter.page = *number;

    // Only the rows of the page are read in full, and only they are converted.
    auto shown = ctx.database.activityPage(page->portfolio.ID, filter.stock, filter.type,
                                           filter.page, templates::kHistoryPageSize);
    if (!shown) {
        http::errorAnswer(res, http::kStatusInternalServerError,
                          "Fehler beim Laden der Transaktionen");
        return;
    }
    TransactionCells cells = ctx.edition.transactionCells(page->portfolio, *shown);
    std::vector<model::Portfolio> portfolios =
        getUserPortfolios(ctx.database, page->session.username);
    answerPage(res, templates::PortfolioTransactions(
                        page->session.authenticated, page->session.username,
                        std::move(page->portfolio), std::move(*shown), std::move(portfolios),
                        std::move(filter), std::move(cells.price), std::move(cells.total),
                        std::move(cells.splits), ctx.edition.transactionForms()));
}

}  // namespace handler

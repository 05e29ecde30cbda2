// The lean program's portfolio page: no positions are calculated; the page summarises the
// activities itself.
#include "internal/edition/lean/templates/portfolio_detail.h"
#include "internal/edition/lean/lean.h"
#include "internal/edition/lean/templates/helpers.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/log.h"

namespace handler::lean {

TransactionCells transactionCells(const std::string& baseCurrency,
                                  const std::vector<const model::Activity*>&) {
    return TransactionCells{
        .price =
            [baseCurrency](const model::Activity& a) {
                return templates::lean::getConvertedPrice(a, baseCurrency);
            },
        .total =
            [baseCurrency](const model::Activity& a) {
                return templates::lean::getConvertedTotal(a, baseCurrency);
            },
    };
}

void PortfolioDetailHandler(const app::Context&, const http::Request& req, http::Response& res) {
    // The view's dozen log lines go out in one write.
    platform::LogBatch log;
    auto page = loadPortfolioPage(req, res);
    if (!page) return;
    std::vector<model::Portfolio> portfolios = getUserPortfolios(page->session.username);
    answerPage(res,
               templates::lean::PortfolioDetail(page->session.authenticated, page->session.username,
                                                std::move(page->portfolio), std::move(portfolios)));
}

}  // namespace handler::lean

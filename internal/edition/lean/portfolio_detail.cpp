// The lean program's portfolio page: no positions are calculated; the page summarises the
// activities itself.
#include "internal/edition/lean/templates/portfolio_detail.h"
#include "internal/edition/lean/lean.h"
#include "internal/edition/lean/templates/helpers.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/market/split_history.h"
#include "internal/platform/log.h"

#include <set>

namespace handler::lean {

namespace {

// The lean program counts no positions, but says which of them a split changed: it asks the
// split histories of the portfolio's stocks as the full program does.
model::SplitBook splitBookOf(const model::Portfolio& portfolio) {
    std::set<std::string> stocks;
    for (const model::Activity& a : portfolio.Activities) stocks.insert(a.Stock);
    return model::SplitBook(portfolio.Activities, util::fetchSplitHistories(stocks));
}

}  // namespace

TransactionCells transactionCells(const model::Portfolio& portfolio,
                                  const model::ActivityPage& shown) {
    const std::string baseCurrency = portfolio.BaseCurrency;
    return TransactionCells{
        .price =
            [baseCurrency](const model::Activity& a) {
                return templates::lean::getConvertedPrice(a, baseCurrency);
            },
        .total =
            [baseCurrency](const model::Activity& a) {
                return templates::lean::getConvertedTotal(a, baseCurrency);
            },
        .splits =
            model::SplitBook(shown.splitBasis, util::fetchSplitHistories(std::set<std::string>(
                                                   shown.stocks.begin(), shown.stocks.end()))),
    };
}

void PortfolioDetailHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    // The view's dozen log lines go out in one write.
    platform::LogBatch log;
    auto page = loadPortfolioPage(ctx, req, res);
    if (!page) return;
    std::vector<model::Portfolio> portfolios =
        getUserPortfolios(ctx.database, page->session.username);
    model::SplitBook splits = splitBookOf(page->portfolio);
    answerPage(res, templates::lean::PortfolioDetail(
                        page->session.authenticated, page->session.username,
                        std::move(page->portfolio), std::move(portfolios), std::move(splits)));
}

}  // namespace handler::lean

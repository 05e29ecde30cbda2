/*
 * Turns the program's list of context-taking handlers into the plain request and response handlers
 * that the router accepts. The shared routes sit in a constant table; routeTable() wraps each of
 * them, then each route the edition adds, in a closure that supplies the context. Routes marked
 * answeredOnce get a second kind of closure, which runs the handler through answerRepeatOnce.
 */
#include "internal/app/routes.h"

#include "internal/edition/edition.h"

#include "internal/handler/account.h"
#include "internal/handler/api.h"
#include "internal/handler/assets.h"
#include "internal/handler/auth.h"
#include "internal/handler/details.h"
#include "internal/handler/framed_errors.h"
#include "internal/handler/pages.h"
#include "internal/handler/portfolio.h"
#include "internal/handler/portfolio_settings.h"
#include "internal/handler/portfolio_transfer.h"
#include "internal/handler/repeat_post.h"
#include "internal/handler/securities.h"
#include "internal/handler/summary.h"
#include "internal/handler/transactions.h"

namespace app {

namespace {

// Built on the first call and shared from then on. A two-field entry leaves tooLargeText empty and
// answeredOnce false; a third positional value, as on the import route, is the tooLargeText.
const std::vector<ContextRoute>& sharedRoutes() {
    static const std::vector<ContextRoute> routes{
        {"/", handler::Handler},
        {"/details", handler::framed<handler::DetailsHandler>},
        {"/api/yahoo", handler::JsonEndpoint},
        {"/api/yahoomaxdividends", handler::YahooMaxDividendsHandler},
        {"/api/stocksearch", handler::StockSearchEndpoint},
        {"/user/register", handler::RegisterHandler},
        {"/user/login", handler::LoginHandler},
        {"/user/logout", handler::LogoutHandler},
        {"/portfolio", handler::PortfolioHandler},
        {.pattern = "/portfolio/create",
         .handler = handler::CreatePortfolioHandler,
         .answeredOnce = true},
        {.pattern = "/portfolio/transaction",
         .handler = handler::PortfolioTransactionHandler,
         .answeredOnce = true},
        {.pattern = "/portfolio/transaction/edit",
         .handler = handler::EditTransactionHandler,
         .answeredOnce = true},
        {.pattern = "/portfolio/transaction/delete",
         .handler = handler::DeleteTransactionHandler,
         .answeredOnce = true},
        // The pages and routes beyond the original sixteen.
        {"/portfolio/export", handler::framed<handler::PortfolioExportHandler>},
        {"/portfolio/import", handler::PortfolioImportHandler, handler::kImportTooLarge},
        {"/portfolio/transactions", handler::framed<handler::PortfolioTransactionsHandler>},
        {"/api/portfolio-summary", handler::PortfolioSummaryHandler},
        {"/api/stock-currency", handler::StockCurrencyEndpoint},
        {"/securities", handler::framed<handler::SecuritiesHandler>},
        {"/assets/", handler::AssetHandler},
        // One's own data.
        {"/portfolio/settings", handler::PortfolioSettingsHandler},
        {"/portfolio/update", handler::UpdatePortfolioHandler},
        {"/portfolio/delete", handler::DeletePortfolioHandler},
        {"/account", handler::AccountHandler},
        {"/account/password", handler::ChangePasswordHandler},
        {"/account/export", handler::AccountExportHandler},
        {"/account/delete", handler::DeleteAccountHandler},
    };
    return routes;
}

}  // namespace

std::vector<http::Route> routeTable(const Context& ctx) {
    std::vector<http::Route> table;
    // The handler pointer, the pattern and the text are copied out of the ContextRoute, but the
    // context is captured by reference. The returned table may therefore outlive the route lists,
    // yet must not be used once ctx is gone.
    auto add = [&](const ContextRoute& route) {
        if (route.answeredOnce) {
            table.push_back(
                {route.pattern,
                 [&ctx, handler = route.handler](const http::Request& req, http::Response& res) {
                     // The handler writes to the response that answerRepeatOnce passes in as out,
                     // not directly to res, so a handler marked this way must not count on being
                     // given the caller's own response object. The ten-second window is measured
                     // with the context's clock.
                     handler::answerRepeatOnce(ctx.clock, req, res,
                                               [&](auto& out) { handler(ctx, req, out); });
                 },
                 route.tooLargeText});
            return;
        }
        table.push_back(
            {route.pattern,
             [&ctx, handler = route.handler](const http::Request& req, http::Response& res) {
                 handler(ctx, req, res);
             },
             route.tooLargeText});
    };
    // Shared routes come first and the edition's after them, both through the same wrapper, so an
    // edition route can use answeredOnce and tooLargeText in the same way.
    for (const ContextRoute& route : sharedRoutes()) add(route);
    for (const ContextRoute& route : ctx.edition.routes) add(route);
    return table;
}

}  // namespace app

#include "internal/app/routes.h"

#include "internal/handler/account.h"
#include "internal/handler/admin.h"
#include "internal/handler/api.h"
#include "internal/handler/auth.h"
#include "internal/handler/details.h"
#include "internal/handler/pages.h"
#include "internal/handler/portfolio.h"
#include "internal/handler/portfolio_settings.h"
#include "internal/handler/portfolio_transfer.h"
#include "internal/handler/summary.h"
#include "internal/handler/transactions.h"

namespace app {

std::vector<http::Route> sharedRoutes() {
    return {
        {"/", handler::Handler},
        {"/details", handler::DetailsHandler},
        {"/api/yahoo", handler::JsonEndpoint},
        {"/api/yahoomaxdividends", handler::YahooMaxDividendsHandler},
        {"/api/stocksearch", handler::StockSearchEndpoint},
        {"/api/admin/clear-currency-cache", handler::ClearCurrencyCacheHandler},
        {"/api/admin/currency-cache-info", handler::CurrencyCacheInfoHandler},
        {"/user/register", handler::RegisterHandler},
        {"/user/login", handler::LoginHandler},
        {"/user/logout", handler::LogoutHandler},
        {"/portfolio", handler::PortfolioHandler},
        {"/portfolio/create", handler::CreatePortfolioHandler},
        {"/portfolio/transaction", handler::PortfolioTransactionHandler},
        {"/portfolio/transaction/edit", handler::EditTransactionHandler},
        {"/portfolio/transaction/delete", handler::DeleteTransactionHandler},
        {"/portfolio/", handler::PortfolioDetailHandler},
        // The pages and routes beyond the original sixteen.
        {"/portfolio/export", handler::PortfolioExportHandler},
        {"/portfolio/import", handler::PortfolioImportHandler},
        {"/portfolio/transactions", handler::PortfolioTransactionsHandler},
        {"/api/portfolio-summary", handler::PortfolioSummaryHandler},
        {"/api/stock-currency", handler::StockCurrencyEndpoint},
        // One's own data.
        {"/portfolio/settings", handler::PortfolioSettingsHandler},
        {"/portfolio/update", handler::UpdatePortfolioHandler},
        {"/portfolio/delete", handler::DeletePortfolioHandler},
        {"/account", handler::AccountHandler},
        {"/account/password", handler::ChangePasswordHandler},
        {"/account/export", handler::AccountExportHandler},
        {"/account/delete", handler::DeleteAccountHandler},
    };
}

}  // namespace app

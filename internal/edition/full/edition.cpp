/*
 * Assembles the one Edition value this program runs with: how activity columns and pence prices
 * are treated, which currency a chart is read in, the functions that compute overview, card and
 * cell figures, and the paths with their handlers. Nothing is computed here; the table only names
 * functions defined elsewhere, two of them wrapped in framed.
 */
#include "internal/edition/edition.h"

#include "internal/edition/full/dividends.h"
#include "internal/edition/full/full.h"
#include "internal/edition/full/performance.h"
#include "internal/handler/framed_errors.h"

namespace edition {

// Built on the first call, once even when threads race for it; the returned reference stays valid
// until the program ends.
const Edition& full() {
    static const Edition edition{
        .activityColumns = db::ConversionColumns::With,
        .penceRule = service::PenceRule::StoreInPounds,
        .chartCurrency = service::currencyOfFullChart,
        .overviewTable = handler::overviewTable,
        .portfolioSummary = handler::portfolioSummaryJson,
        .transactionCells = handler::transactionCells,
        .routes =
            {
                {"/portfolio/", handler::framed<handler::PortfolioDetailHandler>},
                {"/portfolio/performance", handler::framed<handler::PortfolioPerformanceHandler>},
                {"/portfolio/benchmark", handler::ChooseBenchmarkHandler},
                {"/portfolio/dividends", handler::PortfolioDividendsHandler},
                {"/dividends", handler::AllDividendsHandler},
                {"/api/admin/clear-currency-cache", handler::ClearCurrencyCacheHandler},
                {"/api/admin/clean-expired-cache", handler::CleanExpiredCacheHandler},
                {"/api/admin/currency-cache-info", handler::CurrencyCacheInfoHandler},
            },
    };
    return edition;
}

}  // namespace edition

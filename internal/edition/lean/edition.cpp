/*
 * Assembles the lean program's choices into one Edition: settings, functions for figures and
 * cells, and the routes it adds. Shared code reaches the lean handlers through this table.
 */
#include "internal/edition/edition.h"

#include "internal/edition/lean/lean.h"
#include "internal/handler/framed_errors.h"

namespace edition {

// In app-lean "/api/admin/clean-expired-cache" and "/portfolio/performance" fall to the
// dashboard, as every path that no route claims.
const Edition& lean() {
    // Built on the first call, once even with several threads, and kept until the program ends, so
    // callers may hold the reference.
    static const Edition edition{
        .activityColumns = db::ConversionColumns::Without,
        .penceRule = service::PenceRule::StoreAsReported,
        .chartCurrency = service::currencyOfChartMeta,
        .overviewTable = handler::lean::overviewTable,
        .portfolioSummary = handler::lean::portfolioSummaryJson,
        .transactionCells = handler::lean::transactionCells,
        .routes =
            {
                {"/portfolio/", handler::framed<handler::lean::PortfolioDetailHandler>},
                {"/api/admin/clear-currency-cache", handler::lean::ClearCurrencyCacheHandler},
                {"/api/admin/currency-cache-info", handler::lean::CurrencyCacheInfoHandler},
            },
    };
    return edition;
}

}  // namespace edition

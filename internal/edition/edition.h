#pragma once
// What sets one program apart from the other, as a value: each entry point picks its edition and
// hands it to the same start-up (app::runEntryPoint), which keeps it in the context. The shared
// sources ask the edition; they never know which program they are in. What only one program
// has lives in its own folder, internal/edition/full (app) or internal/edition/lean (app-lean).
#include <string>
#include <string_view>
#include <vector>

#include "internal/app/context.h"
#include "internal/db/schema.h"
#include "internal/handler/portfolio_page.h"
#include "internal/model/portfolio.h"
#include "internal/platform/json.h"
#include "internal/service/pence_rule.h"
#include "internal/service/stock_currency.h"
#include "internal/web/templates/overview.h"
#include "internal/web/templates/transaction_dialogs.h"

namespace edition {

struct Edition {
    // app's activities carry the converted price, fee and taxes; app-lean's have no such columns
    // (a file shared with app keeps them, and rows written by app-lean leave them at their
    // default). The transaction files follow the columns.
    db::ConversionColumns activityColumns;
    // What the record, edit and import handlers store for a price quoted in pence.
    service::PenceRule penceRule;
    // The trading currency of a one-year chart answer, read with the program's chart record.
    service::ChartCurrencyReader chartCurrency;

    // The figures of the overview, one row per portfolio (given with their live activities).
    templates::OverviewTable (*overviewTable)(const std::vector<model::Portfolio>& portfolios);
    // The dashboard card's JSON object of one portfolio (given with its live activities).
    json::Value (*portfolioSummary)(const model::Portfolio& portfolio);
    // The converted cells of a transaction list; the cells own what they ask.
    handler::TransactionCells (*transactionCells)(const model::Portfolio& portfolio,
                                                  const model::ActivityPage& shown);

    // The routes that only this program has or that it answers its own way (the portfolio page,
    // the rate cache's administration), added to the shared ones.
    std::vector<app::ContextRoute> routes;

    bool keepsFeeAndTaxes() const { return activityColumns == db::ConversionColumns::With; }
    templates::TransactionForms transactionForms() const {
        return {.feeAndTaxes = keepsFeeAndTaxes(),
                .editsPenceInPounds = service::editsPenceInPounds(penceRule)};
    }
    db::Schema schema() const { return db::programSchema(activityColumns); }
};

// app: positions computed on every view, conversions at the rate of any date.
const Edition& full();
// app-lean: no positions, conversions at the latest rate only.
const Edition& lean();

}  // namespace edition

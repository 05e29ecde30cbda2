// The lean program's overview: what its portfolio pages show, the invested total at today's
// rate.
#include <fmt/format.h>

#include "internal/edition/lean/currency.h"
#include "internal/edition/lean/lean.h"
#include "internal/edition/lean/templates/helpers.h"

namespace handler::lean {

// One pass builds the rows and the grand total together. A row shows its figure in the portfolio's
// own base currency; the total at the foot alone is converted to the common one.
templates::OverviewTable overviewTable(const std::vector<model::Portfolio>& portfolios) {
    templates::OverviewTable table;
    table.figureHeads = {"Investiert"};
    double invested = 0;
    for (const model::Portfolio& p : portfolios) {
        table.rows.push_back(templates::OverviewRow{
            .id = p.ID,
            .name = p.Name,
            .currency = p.BaseCurrency,
            .transactions = p.Activities.size(),
            .figures = {{templates::lean::formatTotalInvestedWithConversion(p.Activities,
                                                                            p.BaseCurrency),
                         ""}},
        });
        // Conversion takes two steps: purchases into the portfolio's base currency first, then
        // that sum into kOverviewCurrency.
        const double own =
            templates::lean::calculateTotalInvestedInBaseCurrency(p.Activities, p.BaseCurrency);
        auto converted =
            util::lean::ConvertCurrency(own, p.BaseCurrency, templates::kOverviewCurrency);
        if (converted) {
            invested += *converted;
        } else {
            // A failed conversion adds the amount at face value, so 100 in a foreign currency
            // counts as 100, and the name is listed as unconverted.
            invested += own;
            table.unconverted.push_back(p.Name);
        }
    }
    table.totals = {{"Investiert", "invested", {fmt::format("{:.2f} EUR", invested), ""}}};
    return table;
}

}  // namespace handler::lean

/*
 * Builds one portfolio's JSON summary from its activities. The invested total goes out twice, as
 * display text under "figures" and as a bare number under "invested"; each call runs the sum
 * afresh, so conversions are asked for twice.
 */
#include "internal/edition/lean/lean.h"
#include "internal/edition/lean/templates/helpers.h"

namespace handler::lean {

json::Value portfolioSummaryJson(const model::Portfolio& portfolio) {
    const std::string& base = portfolio.BaseCurrency;
    return json::Value{
        {"currency", base},
        {"figures", json::Value::array({
                        {{"classes", ""},
                         {"label", "Gesamtwert investiert"},
                         {"text", templates::lean::formatTotalInvestedWithConversion(
                                      portfolio.Activities, base)}},
                    })},
        {"id", portfolio.ID},
        {"invested",
         templates::lean::calculateTotalInvestedInBaseCurrency(portfolio.Activities, base)},
    };
}

}  // namespace handler::lean

#include "internal/handler/summary.h"
#include "internal/edition/lean/templates/helpers.h"

namespace handler {

json::Value portfolioSummaryJson(const model::Portfolio& portfolio) {
    const std::string& base = portfolio.BaseCurrency;
    return json::Value{
        {"currency", base},
        {"figures",
         json::Value::array({
             {{"classes", ""},
              {"label", "Gesamtwert investiert"},
              {"text", templates::formatTotalInvestedWithConversion(portfolio.Activities, base)}},
         })},
        {"id", portfolio.ID},
        {"invested", templates::calculateTotalInvestedInBaseCurrency(portfolio.Activities, base)},
    };
}

}  // namespace handler

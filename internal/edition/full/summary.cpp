/*
 * Turns one portfolio into JSON for a summary card: labelled figures already formatted as text
 * with their CSS classes, beside the raw numbers. The calculation is the view service's, run on a
 * list of one, so front() is that portfolio's result.
 */
#include "internal/edition/full/full.h"
#include "internal/edition/full/templates/portfolio_detail.h"
#include "internal/platform/number_format.h"
#include "internal/service/portfolio_views.h"

namespace handler {

json::Value portfolioSummaryJson(const model::Portfolio& portfolio) {
    const auto view = service::CalculatePortfoliosForView({portfolio});
    // s refers into view, so view has to stay alive until the JSON is built.
    const model::PositionSummary& s = view.computed.front().summary;
    // A percentage of a cost basis of zero has no meaning, so without a positive basis only the
    // amount is shown.
    const std::string totalReturn =
        s.TotalCostBasis > 0
            ? platform::moneyAndPercentageText(s.TotalReturn, s.Currency, s.TotalReturnPct)
            : platform::moneyText(s.TotalReturn, s.Currency);
    json::Value figures = json::Value::array({
        {{"classes", ""},
         {"label", "Aktueller Wert"},
         {"text", platform::moneyText(s.TotalValue, s.Currency)}},
        {{"classes", templates::getColorClass(s.TotalReturn)},
         {"label", "Gesamtrendite"},
         {"text", totalReturn}},
    });
    // A card whose stocks lack a price says so rather than showing their cost as their value.
    if (const auto& missing = view.computed.front().withoutPrice; !missing.empty())
        figures.push_back({{"classes", "text-warning"},
                           {"label", "Hinweis"},
                           {"text", templates::withoutPriceText(missing)}});
    return json::Value{
        {"currency", s.Currency},        {"current_value", s.TotalValue},
        {"figures", std::move(figures)}, {"id", portfolio.ID},
        {"total_return", s.TotalReturn}, {"total_return_pct", s.TotalReturnPct},
    };
}

}  // namespace handler

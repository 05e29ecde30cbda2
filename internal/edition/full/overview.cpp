// The full program's overview: every portfolio computed as its own page computes it, the charts
// of all of them gathered once.
#include <fmt/format.h>

#include <set>

#include "internal/edition/full/full.h"
#include "internal/edition/full/templates/portfolio_detail.h"
#include "internal/platform/number_format.h"
#include "internal/service/portfolio_views.h"

namespace handler {

namespace {

// A money figure with its percentage in brackets when there is a cost basis, as the portfolio
// page's summary writes it.
templates::OverviewFigure withPercentage(double value, double percentage, double costBasis,
                                         const std::string& currency) {
    // The test is on the cost basis, not on the percentage: callers pass 0 per cent when there is
    // no basis, and that placeholder must not be printed. The colour follows the value alone.
    return {costBasis > 0 ? platform::moneyAndPercentageText(value, currency, percentage)
                          : platform::moneyText(value, currency),
            templates::getColorClass(value)};
}

// Running totals in the overview's currency. Percentages are not summed here, as they have to be
// derived from the finished sums.
struct Sums {
    double invested = 0, value = 0, unrealized = 0, dividends = 0, totalReturn = 0;
};

}  // namespace

// Collects the needed rates, has all portfolios computed in one call, then walks them once,
// writing each row in the portfolio's own currency while adding its converted figures to the
// totals.
templates::OverviewTable overviewTable(const std::vector<model::Portfolio>& portfolios) {
    // Besides what the portfolios need, today's rate of each base currency into the overview's.
    service::ViewNeeds needs;
    // A portfolio already in the overview's currency asks for no rate; the loop below keeps its
    // rate at 1 by the same test.
    for (const auto& p : portfolios)
        if (p.BaseCurrency != templates::kOverviewCurrency)
            needs.todaysRates.insert({p.BaseCurrency, templates::kOverviewCurrency});
    const service::PortfoliosView view =
        service::CalculatePortfoliosForView(portfolios, std::move(needs));
    // A reference into view, which therefore has to live as long as the rows are being built.
    // Entry i belongs to portfolios[i], and the loop below relies on that order.
    const auto& computed = view.computed;

    templates::OverviewTable table;
    table.figureHeads = {"Investiert", "Aktueller Wert", "Unrealisiert", "Dividenden",
                         "Gesamtrendite"};
    Sums eur;
    // The set names a stock once even when several portfolios hold it without a price, and puts
    // the names in sorted order.
    std::set<std::string> withoutPrice;
    for (const auto& c : computed)
        withoutPrice.insert(c.withoutPrice.begin(), c.withoutPrice.end());
    if (!withoutPrice.empty())
        table.withoutPrice =
            templates::withoutPriceText({withoutPrice.begin(), withoutPrice.end()});
    for (std::size_t i = 0; i < portfolios.size(); ++i) {
        const model::Portfolio& p = portfolios[i];
        const model::PositionSummary& s = computed[i].summary;
        // Guards the division when nothing is invested. A gain of 50 on a cost basis of 200 gives
        // 25.
        const double unrealizedPct =
            s.TotalCostBasis > 0 ? s.TotalUnrealizedPL / s.TotalCostBasis * 100 : 0;
        table.rows.push_back(templates::OverviewRow{
            .id = p.ID,
            .name = p.Name,
            .currency = p.BaseCurrency,
            .transactions = p.Activities.size(),
            .figures =
                {
                    {platform::moneyText(s.TotalCostBasis, s.Currency), ""},
                    {platform::moneyText(s.TotalValue, s.Currency), ""},
                    withPercentage(s.TotalUnrealizedPL, unrealizedPct, s.TotalCostBasis,
                                   s.Currency),
                    {platform::moneyText(s.TotalDividends, s.Currency), "text-success"},
                    withPercentage(s.TotalReturn, s.TotalReturnPct, s.TotalCostBasis, s.Currency),
                },
        });

        // One rate per portfolio for all its figures; without one they count as they are.
        double rate = 1;
        // With a rate of 0.9 a value of 1000 adds 900 to the totals. Without a rate it adds 1000,
        // and the portfolio's name goes into unconverted so that the table carries the gap along.
        if (p.BaseCurrency != templates::kOverviewCurrency) {
            auto converted =
                view.data.rate(p.BaseCurrency, templates::kOverviewCurrency, view.data.today);
            if (converted)
                rate = *converted;
            else
                table.unconverted.push_back(p.Name);
        }
        eur.invested += s.TotalCostBasis * rate;
        eur.value += s.TotalValue * rate;
        eur.unrealized += s.TotalUnrealizedPL * rate;
        eur.dividends += s.TotalDividends * rate;
        eur.totalReturn += s.TotalReturn * rate;
    }
    const std::string currency = templates::kOverviewCurrency;
    // Percentages of the totals come from the summed money, not from averaging the rows: gains of
    // 10 on 100 and 0 on 300 give 10 / 400 = 2.5 per cent, where the mean of the rows would be 5.
    auto share = [&](double v) { return eur.invested > 0 ? v / eur.invested * 100 : 0; };
    table.totals = {
        {"Investiert", "invested", {platform::moneyText(eur.invested, currency), ""}},
        {"Aktueller Wert", "value", {platform::moneyText(eur.value, currency), ""}},
        {"Unrealisiert", "unrealized",
         withPercentage(eur.unrealized, share(eur.unrealized), eur.invested, currency)},
        {"Dividenden", "dividends", {platform::moneyText(eur.dividends, currency), "text-success"}},
        {"Gesamtrendite", "total-return",
         withPercentage(eur.totalReturn, share(eur.totalReturn), eur.invested, currency)},
    };
    return table;
}

}  // namespace handler

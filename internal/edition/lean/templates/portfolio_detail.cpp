/*
 * Renders the portfolio page by filling the shared page skeleton with this program's own parts:
 * position rows, converted price and total cells, the conversion note and the summary.
 * PortfolioDetail wraps the content in the page layout, and the content embeds the summary. The
 * functions return components, closures that write their HTML only when they are called with a
 * writer, so each closure owns the data it needs.
 */
#include "internal/edition/lean/templates/portfolio_detail.h"
#include "internal/edition/lean/templates/helpers.h"
#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/portfolio_detail.h"

namespace templates::lean {

namespace {

void writePositionRows(html::Writer& w, bool hasActivities) {
    if (hasActivities)
        w.raw(R"(<tr><td colspan="6" class="text-center text-muted">)"
              R"(Positionsberechnung wird hier implementiert</td></tr>)");
    else
        writeNoPositionsRow(w);
}

// Supplies the wording for the shared function of the same name. The call needs its templates::
// qualifier: unqualified, the lookup would stop at this two-parameter function and not compile.
void writeConversionNote(html::Writer& w, const std::string& baseCurrency) {
    templates::writeConversionNote(
        w, "Währungsumrechnung", "Transaktionen in anderen Währungen werden automatisch in ",
        baseCurrency, " umgerechnet. Wechselkurse werden stündlich aktualisiert.");
}

}  // namespace

html::Component PortfolioSummary(std::vector<model::Activity> activities,
                                 std::string baseCurrency) {
    // Both arguments are moved into the closure because it runs after this function has returned;
    // captured references would dangle.
    return [activities = std::move(activities),
            base = std::move(baseCurrency)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="mb-3"><div class="text-muted">Anzahl Transaktionen</div>)"
              R"(<div class="h3 mb-0" data-figure="transactions">)")
            .number(static_cast<std::uint64_t>(activities.size()))
            .raw(R"(</div></div><div class="mb-3"><div class="text-muted">)"
                 R"(Gesamtwert investiert</div><div class="h2 mb-0" data-figure="invested">)")
            .text(formatTotalInvestedWithConversion(activities, base))
            .raw(R"(</div></div><div class="mb-3"><div class="text-muted">Letzter Kauf</div>)"
                 R"(<div class="h4 mb-0 text-muted" data-figure="last-buy">)")
            .text(getLastBuyDate(activities))
            .raw("</div></div>");
        // The writes above are chained without checks, so the writer's status is what tells the
        // caller about the outcome.
        return w.status();
    };
}

html::Component PortfolioDetailContent(model::Portfolio portfolio, model::SplitBook splits) {
    return [portfolio = std::move(portfolio),
            splits = std::move(splits)](html::Writer& w) -> platform::Result<void> {
        // This refers to the portfolio held by the closure. The section callbacks below capture it
        // and the portfolio by reference, so they're valid only during this call and mustn't be
        // stored.
        const std::string& base = portfolio.BaseCurrency;
        writePortfolioDetailContent(
            w, portfolio,
            DetailSections{
                .positionRows =
                    [&](html::Writer& body) {
                        writePositionRows(body, !portfolio.Activities.empty());
                    },
                .price = [&](const model::Activity& a) { return getConvertedPrice(a, base); },
                .total = [&](const model::Activity& a) { return getConvertedTotal(a, base); },
                .conversionNote = [&](html::Writer& note) { writeConversionNote(note, base); },
                .summary = PortfolioSummary(portfolio.Activities, base),
                .splits = splits,
            });
        return w.status();
    };
}

html::Component PortfolioDetail(bool authenticated, std::string username,
                                model::Portfolio portfolio,
                                std::vector<model::Portfolio> portfolios, model::SplitBook splits) {
    // The name has to be copied before the next line moves the portfolio away; read afterwards, it
    // could be empty.
    std::string title = portfolio.Name;
    html::Component content = PortfolioDetailContent(std::move(portfolio), std::move(splits));
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  std::move(content), std::move(portfolios));
}

}  // namespace templates::lean

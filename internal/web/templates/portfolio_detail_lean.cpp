/*
 * Builds the portfolio detail page as html::Component values: closures that own their data and
 * write it only when they are given a writer. PortfolioDetail puts PortfolioDetailContent into the
 * page layout, and that in turn renders PortfolioSummary inside a card of its right column. The
 * header, the transaction list and the card frames come from the shared functions of
 * portfolio_detail.h, while the position rows, the conversion text and the summary are written
 * here.
 */
#include "internal/web/templates/portfolio_detail_lean.h"
#include "internal/web/templates/components/icons.h"
#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/helpers_lean.h"
#include "internal/web/templates/portfolio_detail.h"
#include "internal/web/templates/transaction_dialogs.h"

namespace templates {

namespace {

void writePositions(html::Writer& w, bool hasActivities) {
    // Capturing by reference holds because writePositionsCard calls the body before it returns.
    // Either branch writes one row across all six columns.
    writePositionsCard(w, [&](html::Writer& body) {
        if (hasActivities)
            body.raw(R"(<tr><td colspan="6" class="text-center text-muted">)"
                     R"(Position calculation will be implemented here</td></tr>)");
        else
            body.raw(R"(<tr><td colspan="6" class="text-center text-muted">)"
                     R"(Keine Positionen vorhanden. Fügen Sie Ihre erste Transaktion hinzu.)"
                     R"(</td></tr>)");
    });
}

// Shares its name with the five-argument function in portfolio_detail.h; the call with two
// arguments picks this one.
void writeConversionNote(html::Writer& w, const std::string& baseCurrency) {
    w.raw(R"(<div class="card"><div class="card-body">)"
          R"(<div class="d-flex align-items-center mb-2">)");
    components::writeIcon(w, components::Icon::InfoCircle, 24, "icon text-blue me-2");
    w.raw(R"(<h3 class="card-title mb-0">Währungsumrechnung</h3></div>)"
          R"(<div class="small text-muted">Transaktionen in anderen Währungen werden )"
          R"(automatisch in )")
        .text(baseCurrency)
        .raw(R"( umgerechnet. Wechselkurse werden stündlich aktualisiert.</div></div></div>)");
}

}  // namespace

html::Component PortfolioSummary(std::vector<model::Activity> activities,
                                 std::string baseCurrency) {
    // The closure takes over both values, so it can be rendered after the caller's own objects are
    // gone.
    return [activities = std::move(activities),
            base = std::move(baseCurrency)](html::Writer& w) -> platform::Result<void> {
        // The count covers activities of every type, dividends and splits included, not just
        // purchases.
        w.raw(R"(<div class="mb-3"><div class="text-muted">Anzahl Transaktionen</div>)"
              R"(<div class="h3 mb-0">)")
            .number(static_cast<std::uint64_t>(activities.size()))
            .raw(R"(</div></div><div class="mb-3"><div class="text-muted">)"
                 R"(Gesamtwert investiert</div><div class="h2 mb-0">)")
            .text(formatTotalInvestedWithConversion(activities, base))
            .raw(R"(</div></div><div class="mb-3"><div class="text-muted">Letzter Kauf</div>)"
                 R"(<div class="h4 mb-0 text-muted">)")
            .text(getLastBuyDate(activities))
            .raw("</div></div>");
        // The writes above are not checked one by one; the writer's status at the end stands for
        // all of them.
        return w.status();
    };
}

html::Component PortfolioDetailContent(model::Portfolio portfolio) {
    return [portfolio = std::move(portfolio)](html::Writer& w) -> platform::Result<void> {
        // A reference into the captured portfolio, valid as long as this closure is. The lambdas
        // below use it only while the page is being written.
        const std::string& base = portfolio.BaseCurrency;
        w.raw(R"(<div class="container-fluid mt-4">)");
        writePortfolioHeader(w, portfolio);
        w.raw(R"(<div class="row row-cards mt-3"><div class="col-md-8">)");
        writePositions(w, !portfolio.Activities.empty());
        writeTransactionsCard(
            w, portfolio, [&](const model::Activity& a) { return getConvertedPrice(a, base); },
            [&](const model::Activity& a) { return getConvertedTotal(a, base); });
        w.raw(R"(</div><div class="col-md-4">)");
        writeConversionNote(w, base);
        // The summary gets copies of the activities and the currency. The captured portfolio is
        // const here and stays intact, so the component can be rendered again.
        w.raw(R"(<div class="card mt-3"><div class="card-header">)"
              R"(<h3 class="card-title">Portfolio-Zusammenfassung</h3></div>)"
              R"(<div class="card-body">)")
            .render(PortfolioSummary(portfolio.Activities, base))
            .raw("</div></div>");
        writeAllocationCard(w);
        w.raw("</div></div>");
        writeTransactionDialogs(w, portfolio.ID, base);
        w.raw("</div>");
        return w.status();
    };
}

html::Component PortfolioDetail(bool authenticated, std::string username,
                                model::Portfolio portfolio,
                                std::vector<model::Portfolio> portfolios) {
    // The name has to be copied before the next line moves the portfolio away; afterwards its
    // content would be unspecified.
    std::string title = portfolio.Name;
    html::Component content = PortfolioDetailContent(std::move(portfolio));
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  std::move(content), std::move(portfolios));
}

}  // namespace templates

/*
 * Builds the portfolio detail page as components that write nothing until they are run with a
 * writer. PortfolioDetail wraps the content in the page layout; PortfolioDetailContent fills a
 * DetailSections with callbacks and hands it to the shared writePortfolioDetailContent, which lays
 * out the page. The callbacks lead back to the row, note and summary writers here, so this code
 * supplies the position figures and converted cells while the shared template keeps the order.
 * Each component owns the data it was given and returns the writer's status as its result.
 */
#include "internal/edition/full/templates/portfolio_detail.h"

#include <algorithm>

#include "internal/edition/edition.h"
#include "internal/edition/full/templates/allocation_card.h"

#include "internal/platform/json.h"
#include "internal/platform/number_format.h"
#include "internal/web/templates/components/icons.h"
#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/portfolio_detail.h"

namespace templates {

namespace {

// Writes six cells, the number that the colspan of the warning row in writePositionRows has to
// match. A position that is not priced keeps all its figures and only gains the badge.
void writePositionRow(html::Writer& w, const model::Position& p, bool priced) {
    // One colour class serves both the gain and its percentage, so the two cannot differ in sign
    // colour.
    const std::string color = p.GetUnrealizedPLColor();
    w.raw("<tr")
        .attr("data-position", p.Stock)
        .raw(R"(><td><div class="fw-bold">)")
        .text(p.Stock)
        .raw(R"(</div><div class="small text-muted">)")
        .text(p.Currency)
        .raw("</div>");
    // Still inside the first cell, under the currency; the cell is closed by the next write.
    if (!priced)
        w.raw(R"(<span class="badge bg-yellow-lt" data-without-price>kein aktueller Kurs</span>)");
    w.raw(R"(</td><td><span class="fw-bold" data-figure="shares">)")
        .text(p.FormatShares())
        .raw(R"(</span></td><td data-figure="average-cost">)")
        .text(p.FormatCurrency(p.AverageCostPrice))
        .raw(R"(</td><td><div data-figure="price">)")
        .text(p.FormatCurrency(p.CurrentPrice))
        .raw(R"(</div><div class="small text-muted" data-figure="current-value">)")
        .text(p.FormatCurrency(p.CurrentValue))
        .raw("</div></td><td><div")
        .attr("class", color)
        .raw(R"( data-figure="gain"><strong>)")
        .text(p.FormatCurrency(p.UnrealizedPL))
        .raw("</strong></div><div")
        .attr("class", color + " small")
        .raw(R"( data-figure="gain-pct">)")
        .text(p.FormatPercentage())
        .raw(R"(</div></td><td><a class="btn btn-sm btn-outline-primary")")
        .href(stockDetailsUrl(p.Stock))
        .raw(">Details</a></td></tr>");
}

// A position without a current price says so, above the rows and in its own row, rather than
// showing a result of 0.00 as if the price had not moved.
void writePositionRows(html::Writer& w, const std::vector<model::Position>& positions,
                       const std::vector<std::string>& withoutPrice) {
    // The early return also leaves out the warning, so a portfolio without positions shows just
    // the placeholder row.
    if (positions.empty()) {
        writeNoPositionsRow(w);
        return;
    }
    // The check is needed because withoutPriceText returns a full sentence even for an empty list.
    if (!withoutPrice.empty()) {
        w.raw(R"(<tr><td colspan="6"><div class="alert alert-warning mb-0" role="status" )"
              R"(data-note="without-price">)")
            .text(withoutPriceText(withoutPrice))
            .raw("</div></td></tr>");
    }
    for (const auto& p : positions) {
        // The list may hold positions that are no longer open; they get no row.
        if (!p.IsOpen()) continue;
        // Matched by exact string, so the caller must spell the stocks in withoutPrice as in
        // Position::Stock.
        const bool priced =
            std::find(withoutPrice.begin(), withoutPrice.end(), p.Stock) == withoutPrice.end();
        writePositionRow(w, p, priced);
    }
}

// The qualified call picks the shared function with the longer parameter list. Unqualified, the
// name would find this two-parameter function first, which hides the other one, and the call would
// not compile.
void writeConversionNote(html::Writer& w, const std::string& baseCurrency) {
    templates::writeConversionNote(
        w, "Historische Währungsumrechnung",
        "Transaktionen werden mit den historischen Wechselkursen vom Transaktionsdatum in ",
        baseCurrency,
        " umgerechnet. Bei nicht verfügbaren historischen Kursen werden aktuelle Kurse "
        "verwendet (markiert mit *).");
}

// A figure with a percentage in brackets beside it, shown only when there is a cost basis.
void writeFigureWithPercentage(html::Writer& w, html::Literal label, html::Literal figure,
                               double value, double percentage, const model::PositionSummary& s) {
    // The label goes out unescaped through raw, which is why it is a Literal, while the formatted
    // amounts go through text. The colour follows the amount, not the percentage.
    w.raw(R"(<div class="mb-3"><div class="text-muted">)")
        .raw(label)
        .raw("</div><div")
        .attr("class", getColorClass(value) + " h3 mb-0")
        .attr("data-figure", figure.view())
        .raw(">")
        .text(platform::moneyText(value, s.Currency))
        .raw(" ");
    // With a cost basis of zero a percentage has no meaning, so the amount stands alone rather
    // than beside a misleading 0 %.
    if (s.TotalCostBasis > 0)
        w.raw(R"(<small class="ms-1">()")
            .text(platform::percentageText(percentage))
            .raw(")</small>");
    w.raw("</div></div>");
}

}  // namespace

// The separator is put before every stock but the first, so a single stock gets no comma.
std::string withoutPriceText(const std::vector<std::string>& stocks) {
    std::string text = "Kein aktueller Kurs für: ";
    for (std::size_t i = 0; i < stocks.size(); ++i) text += (i ? ", " : "") + stocks[i];
    return text + " – bewertet zum Einstandswert";
}

// NaN fails both comparisons and so reaches the last line. The raw value decides, before any
// rounding for display.
std::string getColorClass(double value) {
    if (value > 0) return "text-success";
    if (value < 0) return "text-danger";
    return "text-muted";
}

// The summary is moved into the closure, so the component can run after the caller's data is gone.
html::Component PortfolioSummary(model::PositionSummary summary, int transactionCount) {
    return [s = std::move(summary), transactionCount](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="mb-3"><div class="text-muted">Anzahl Transaktionen</div>)"
              R"(<div class="h3 mb-0" data-figure="transactions">)")
            .number(transactionCount)
            .raw(R"(</div></div><div class="mb-3"><div class="text-muted">)"
                 R"(Aktueller Portfoliowert</div><div class="h2 mb-0" data-figure="value">)")
            .text(platform::moneyText(s.TotalValue, s.Currency))
            .raw(R"(</div></div><div class="mb-3"><div class="text-muted">)"
                 R"(Gesamtwert investiert</div><div class="h3 mb-0" data-figure="invested">)")
            .text(platform::moneyText(s.TotalCostBasis, s.Currency))
            .raw("</div></div>");
        // Worked out here from the two totals, whereas the total return brings its own percentage:
        // a gain of 150 on a cost of 1200 gives 12.5. The 0 for a missing cost basis only avoids
        // the division; writeFigureWithPercentage then leaves the percentage out.
        const double unrealizedPct =
            s.TotalCostBasis > 0 ? s.TotalUnrealizedPL / s.TotalCostBasis * 100 : 0;
        writeFigureWithPercentage(w, "Unrealisierte Gewinne/Verluste", "unrealized",
                                  s.TotalUnrealizedPL, unrealizedPct, s);
        w.raw(R"(<div class="mb-3"><div class="text-muted">Dividenden erhalten</div>)"
              R"(<div class="h4 mb-0 text-success" data-figure="dividends">)")
            .text(platform::moneyText(s.TotalDividends, s.Currency))
            .raw("</div></div>");
        writeFigureWithPercentage(w, "Gesamtrendite", "total-return", s.TotalReturn,
                                  s.TotalReturnPct, s);
        return w.status();
    };
}

// The closure takes over every argument, because the component runs only when the page is written.
// Its captures are const, so running it does not use them up.
html::Component PortfolioDetailContent(model::Portfolio portfolio,
                                       std::vector<model::Position> positions,
                                       model::PositionSummary positionSummary,
                                       model::SplitBook splits,
                                       std::vector<std::string> withoutPrice, RateLookup rates,
                                       std::vector<service::allocation::View> allocation) {
    return [portfolio = std::move(portfolio), positions = std::move(positions),
            summary = std::move(positionSummary), splits = std::move(splits),
            withoutPrice = std::move(withoutPrice), rates = std::move(rates),
            allocation = std::move(allocation)](html::Writer& w) -> platform::Result<void> {
        // Refers into the closure's own portfolio, which outlives the call below.
        const std::string& base = portfolio.BaseCurrency;
        // The callbacks capture by reference, and what they refer to belongs to this closure and
        // this run. They may therefore be called only while writePortfolioDetailContent is running
        // and must not be stored beyond it. The summary's transaction count is the size of the
        // portfolio's whole activity list.
        writePortfolioDetailContent(
            w, portfolio,
            DetailSections{
                .positionRows =
                    [&](html::Writer& body) { writePositionRows(body, positions, withoutPrice); },
                .price =
                    [&](const model::Activity& a) { return getConvertedPrice(a, base, rates); },
                .total =
                    [&](const model::Activity& a) {
                        return getConvertedTotalWithFallbackInfo(a, base, rates);
                    },
                .conversionNote = [&](html::Writer& note) { writeConversionNote(note, base); },
                .summary = PortfolioSummary(summary, static_cast<int>(portfolio.Activities.size())),
                .allocation =
                    [&](html::Writer& card) { writeAllocationViews(card, allocation, base); },
                .headerActions =
                    [&](html::Writer& actions) {
                        // Both links carry the numeric portfolio ID, so the query needs no
                        // encoding.
                        actions.raw(R"(<a class="btn btn-outline-primary")")
                            .href("/portfolio/performance?id=" + std::to_string(portfolio.ID))
                            .raw(">");
                        components::writeIcon(actions, components::Icon::ChartLine);
                        actions.raw("Wertentwicklung</a>");
                        actions.raw(R"(<a class="btn btn-outline-primary")")
                            .href("/portfolio/dividends?id=" + std::to_string(portfolio.ID))
                            .raw(">Dividenden</a>");
                    },
                .splits = splits,
                .forms = edition::full().transactionForms(),
            });
        return w.status();
    };
}

html::Component PortfolioDetail(bool authenticated, std::string username,
                                model::Portfolio portfolio,
                                std::vector<model::Portfolio> portfolios,
                                std::vector<model::Position> positions,
                                model::PositionSummary summary, model::SplitBook splits,
                                std::vector<std::string> withoutPrice, RateLookup rates,
                                std::vector<service::allocation::View> allocation) {
    // Copied before the portfolio is moved into the content on the next lines; read afterwards,
    // the name could be empty.
    std::string title = portfolio.Name;
    html::Component content = PortfolioDetailContent(
        std::move(portfolio), std::move(positions), std::move(summary), std::move(splits),
        std::move(withoutPrice), std::move(rates), std::move(allocation));
    // The content is passed on unrun; the separate list of portfolios goes to the frame, not to
    // the content.
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  std::move(content), std::move(portfolios));
}

}  // namespace templates

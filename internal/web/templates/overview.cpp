/*
 * Renders the signed-in user's portfolio overview from an OverviewTable whose figures arrive as
 * finished text; nothing is calculated here. PortfolioOverviewContent writes the header, the
 * table, the totals and the add dialog in that order, and PortfolioOverview puts the result into
 * the frame. The header and the dialog come from portfolio.cpp and belong together, since the
 * header's button opens the dialog by its id.
 */
#include "internal/web/templates/overview.h"

#include "internal/web/templates/components/dialog_fields.h"
#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/portfolio.h"

namespace templates {

namespace {

// Adds a span only if there are classes to carry; a plain figure stays bare text in its cell.
void writeFigure(html::Writer& w, const OverviewFigure& f) {
    if (f.classes.empty())
        w.text(f.text);
    else
        w.raw("<span").attr("class", f.classes).raw(">").text(f.text).raw("</span>");
}

// Three fixed columns come first, then one per figure head, so the same code serves tables with
// different sets of figures.
void writeTable(html::Writer& w, const OverviewTable& table) {
    w.raw(R"(<div class="card"><div class="card-header"><h3 class="card-title">)"
          R"(Portfolio-Übersicht</h3></div><div class="table-responsive">)"
          R"(<table class="table table-vcenter card-table"><thead><tr><th>Portfolio</th>)"
          R"(<th>Währung</th><th>Transaktionen</th>)");
    for (const html::Literal& head : table.figureHeads) w.raw("<th>").raw(head).raw("</th>");
    w.raw("</tr></thead><tbody>");
    if (table.rows.empty()) {
        // The note has to span the whole table: with 4 figure heads the colspan is 3 + 4 = 7.
        // Being a single cell, it is also passed over by the labelling script of
        // writeResponsiveScript.
        w.raw(R"(<tr><td colspan=")")
            .number(static_cast<std::uint64_t>(3 + table.figureHeads.size()))
            .raw(R"(" class="text-center text-muted">Keine Portfolios )"
                 R"(vorhanden. Legen Sie Ihr erstes Portfolio über „Neues Portfolio erstellen“ an.)"
                 R"(</td></tr>)");
    }
    for (const OverviewRow& row : table.rows) {
        w.raw("<tr")
            .attr("data-portfolio", std::to_string(row.id))
            .raw(R"(><td><a class="fw-bold")")
            .href("/portfolio/" + std::to_string(row.id))
            .raw(">")
            .text(row.name)
            .raw("</a></td><td>")
            .text(row.currency)
            .raw("</td><td>")
            .number(row.transactions)
            .raw("</td>");
        // Each row needs as many figures as there are figure heads. Otherwise the columns shift,
        // and the labelling script skips the row because its cell count differs from the head's.
        for (const OverviewFigure& f : row.figures) {
            w.raw(R"(<td class="text-nowrap">)");
            writeFigure(w, f);
            w.raw("</td>");
        }
        w.raw("</tr>");
    }
    w.raw("</tbody></table></div></div>");
}

void writeTotals(html::Writer& w, const OverviewTable& table) {
    w.raw(R"(<div class="card mt-3" id="overview-totals"><div class="card-header">)"
          R"(<h3 class="card-title">Gesamt in EUR</h3></div><div class="card-body">)"
          R"(<div class="row g-3">)");
    // One unconverted portfolio is enough to mark every total, since the mark belongs to the sums
    // as a whole and not to a single figure. It also decides which of the two notes below is
    // written.
    const bool marked = !table.unconverted.empty();
    for (const OverviewTotal& total : table.totals) {
        w.raw(R"(<div class="col-6 col-lg"><div class="text-muted">)")
            .raw(total.label)
            .raw(R"(</div><div class="h3 mb-0")")
            .attr("data-figure", total.figure.view())
            .raw(">");
        writeFigure(w, total.value);
        if (marked) w.raw("*");
        w.raw("</div></div>");
    }
    w.raw("</div>");
    if (marked) {
        w.raw(R"(<div class="small text-muted mt-3">* Nicht in EUR umrechenbar und )"
              R"(unverändert addiert: )");
        // The separator goes before each name but the first, so two names read "A, B" and a single
        // one stands alone.
        for (std::size_t i = 0; i < table.unconverted.size(); ++i) {
            if (i) w.raw(", ");
            w.text(table.unconverted[i]);
        }
        w.raw("</div>");
    } else {
        w.raw(R"(<div class="small text-muted mt-3">Umgerechnet zum heutigen Kurs.</div>)");
    }
    if (!table.withoutPrice.empty())
        w.raw(R"(<div class="alert alert-warning mt-3 mb-0" role="status" )"
              R"(data-note="without-price">)")
            .text(table.withoutPrice)
            .raw("</div>");
    w.raw("</div></div>");
}

}  // namespace

// Takes both arguments by value and moves them into the component, which therefore owns what it
// reads when it is rendered after this call has returned.
html::Component PortfolioOverviewContent(OverviewTable table,
                                         std::vector<model::Portfolio> portfolios) {
    return [table = std::move(table),
            portfolios = std::move(portfolios)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-fluid mt-4">)");
        writeOverviewHeader(w);
        w.raw(R"(<div class="mt-3">)");
        writeTable(w, table);
        // Without portfolios there is nothing to add up, and the note in the table stands alone.
        if (!table.rows.empty()) writeTotals(w, table);
        w.raw("</div>");
        writeOverviewAddDialog(w, portfolios);
        // Presets the dialog's date once the document is parsed. The slice keeps the first 10
        // characters, so "2024-03-05T09:30:00.000Z" becomes "2024-03-05", the form a date input
        // accepts.
        w.raw(R"(<script>
document.addEventListener('DOMContentLoaded', function () {
  var date = document.getElementById('transaction-date');
  if (date) date.value = new Date().toISOString().slice(0, 10);
});
</script>)");
        components::writeDialogFieldsScript(w);
        w.raw("</div>");
        return w.status();
    };
}

html::Component PortfolioOverview(bool authenticated, std::string username,
                                  std::vector<model::Portfolio> portfolios, OverviewTable table) {
    // The portfolios are copied here and moved in the next statement, because both the dialog's
    // selection and the frame need them.
    html::Component content = PortfolioOverviewContent(std::move(table), portfolios);
    return components::PageLayout(authenticated, std::move(username), "Portfolio",
                                  std::move(content), std::move(portfolios));
}

}  // namespace templates

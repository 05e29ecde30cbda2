/*
 * Folds the activities of a list of portfolios into one row per symbol and renders the rows as an
 * HTML table inside the page layout. Securities keeps a slimmed copy of the list for the sidebar
 * and moves the full one into the closure built by SecuritiesContent. When that closure is
 * rendered it calls securitiesOf and passes the rows one by one to writeRow. The rows hold
 * pointers into the closure's own list, so they are built and used up within a single render.
 */
#include "internal/web/templates/securities.h"

#include <algorithm>
#include <map>

#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/portfolio_detail.h"

namespace templates {

std::vector<SecurityRow> securitiesOf(const std::vector<model::Portfolio>& portfolios) {
    // The map sorts by symbol, so the rows come out ordered without a separate sort. Keys compare
    // by exact characters: "AAPL" and "aapl" give two rows.
    std::map<std::string, SecurityRow> bySymbol;
    for (const model::Portfolio& p : portfolios) {
        for (const model::Activity& a : p.Activities) {
            auto [it, fresh] = bySymbol.try_emplace(a.Stock);
            SecurityRow& row = it->second;
            // Both dates start from the first activity seen, not from a default time, which could
            // wrongly stay as the earliest or latest. Later activities can only widen the range,
            // whatever order they come in.
            if (fresh) {
                row.stock = a.Stock;
                row.first = row.last = a.Date;
            }
            // Looking at the last pointer alone prevents duplicates because the outer loop
            // finishes one portfolio before the next. Three activities of one symbol in the same
            // portfolio give one pointer and a count of 3.
            if (row.portfolios.empty() || row.portfolios.back() != &p) row.portfolios.push_back(&p);
            ++row.transactions;
            if (a.Date.unixNanos < row.first.unixNanos) row.first = a.Date;
            if (a.Date.unixNanos > row.last.unixNanos) row.last = a.Date;
        }
    }
    std::vector<SecurityRow> rows;
    rows.reserve(bySymbol.size());
    for (auto& [symbol, row] : bySymbol) rows.push_back(std::move(row));
    return rows;
}

namespace {

void writeRow(html::Writer& w, const SecurityRow& row) {
    w.raw(R"(<tr><td><a class="fw-bold")")
        .href(stockDetailsUrl(row.stock))
        .raw(">")
        .text(row.stock)
        .raw("</a></td><td>");
    for (std::size_t i = 0; i < row.portfolios.size(); ++i) {
        if (i > 0) w.raw(", ");
        w.raw("<a").href("/portfolio/" + std::to_string(row.portfolios[i]->ID)).raw(">");
        w.text(row.portfolios[i]->Name).raw("</a>");
    }
    w.raw("</td><td>")
        .number(row.transactions)
        .raw("</td><td>")
        .text(platform::germanDate(row.first))
        .raw("</td><td>")
        .text(platform::germanDate(row.last))
        .raw("</td></tr>");
}

html::Component SecuritiesContent(std::vector<model::Portfolio> portfolios) {
    // The closure owns the list because rendering happens after this function has returned.
    return [portfolios = std::move(portfolios)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-fluid mt-4"><div class="page-header"><h2 )"
              R"(class="page-title">Wertpapiere</h2><div class="page-subtitle">Alle Wertpapiere, )"
              R"(die Sie halten oder gehalten haben, über alle Portfolios</div></div>)"
              R"(<div class="card mt-3"><div class="table-responsive">)"
              R"(<table class="table table-vcenter card-table"><thead><tr>)"
              R"(<th>Wertpapier</th><th>Portfolios</th><th>Transaktionen</th>)"
              R"(<th>Erste Transaktion</th><th>Letzte Transaktion</th></tr></thead><tbody>)");
        const std::vector<SecurityRow> rows = securitiesOf(portfolios);
        // The placeholder row spans all five header columns; the loop below then has nothing to
        // write.
        if (rows.empty())
            w.raw(R"(<tr><td colspan="5" class="text-center text-muted">Noch keine )"
                  R"(Wertpapiere. Fügen Sie einem Portfolio Ihre erste Transaktion hinzu.)"
                  R"(</td></tr>)");
        for (const SecurityRow& row : rows) writeRow(w, row);
        w.raw("</tbody></table></div></div></div>");
        return w.status();
    };
}

}  // namespace

html::Component Securities(bool authenticated, std::string username,
                           std::vector<model::Portfolio> portfolios) {
    // The sidebar lists the same portfolios; it needs no activities.
    std::vector<model::Portfolio> menu = portfolios;
    // Clearing touches only the copy; the original still carries its activities when it is moved
    // into the content below.
    for (model::Portfolio& p : menu) p.Activities.clear();
    return components::PageLayout(authenticated, std::move(username), "Wertpapiere",
                                  SecuritiesContent(std::move(portfolios)), std::move(menu));
}

}  // namespace templates

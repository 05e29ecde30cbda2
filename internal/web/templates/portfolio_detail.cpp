/*
 * Writes the HTML of a portfolio's detail page, piece by piece, into one html::Writer.
 * writePortfolioDetailContent fixes the order of the pieces and takes the parts that differ
 * between pages as callbacks in DetailSections. Markup is opened and closed across calls: a
 * function may leave a table or a start tag open for the next call to finish, so the order of
 * calls is part of the result. Stored strings go through text, attr or href, and fixed markup
 * through raw. The row buttons carry an activity's values as data attributes, and the dialogs at
 * the end of the page are written once for all rows.
 */
#include "internal/web/templates/portfolio_detail.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/model/type_label.h"
#include "internal/platform/http.h"
#include "internal/platform/number_format.h"
#include "internal/platform/time.h"
#include "internal/web/templates/components/icons.h"
#include "internal/web/templates/portfolio_transfer.h"
#include "internal/web/templates/transaction_dialogs.h"

namespace templates {

// The kit's badge text is its muted grey whatever the background; each colour gets a text
// colour that keeps at least 4.5:1 against it. The kit's light foreground reaches that on blue
// and grey but not on green (2.6:1, so dark text, 5.5:1) nor quite on red (4.46:1, so white,
// 4.66:1).
void writeTypeBadge(html::Writer& w, const std::string& type) {
    struct Colour {
        std::string_view type;
        std::string_view classes;
    };
    // The match below is exact, so "buy" in lower case would not find "BUY" and would end in the
    // grey badge.
    static constexpr Colour kColours[] = {
        {"BUY", "badge bg-green text-dark"},
        {"SELL", "badge bg-red text-white"},
        {"DIVIDEND", "badge bg-blue text-blue-fg"},
        {"SPLIT", "badge bg-purple text-purple-fg"},
    };
    for (const Colour& c : kColours)
        if (c.type == type) {
            w.raw("<span").attr("class", c.classes).raw(">").text(model::typeLabel(type));
            w.raw("</span>");
            return;
        }
    // Reached only when no entry matched. It writes the stored type itself and not the result of
    // typeLabel.
    w.raw(R"(<span class="badge bg-secondary text-secondary-fg">)").text(type).raw("</span>");
}

void writeEstimatedCurrencyBadge(html::Writer& w) {
    // The leading blank keeps the badge apart from the price written just before it in the same
    // cell. The pieces of the literal join without a separator, so the blank before title is
    // needed too.
    w.raw(R"( <span class="badge bg-yellow-lt text-dark" data-currency-estimated )"
          R"(title="Der Kursdienst konnte beim Speichern keine Währung nennen; angenommen )"
          R"(wurde die Basiswährung. Unter „Bearbeiten“ lässt sich die Währung wählen.">)"
          R"(Währung geschätzt</span>)");
}

html::Writer& writeEstimatedCurrencyAlert(html::Writer& w,
                                          const std::vector<model::Activity>& activities,
                                          std::string_view baseCurrency) {
    // Each symbol is kept once, however many of its transactions are marked: marked rows for B, A
    // and B give B, A here and "A, B" after the sort.
    std::vector<std::string> stocks;
    for (const auto& a : activities)
        if (a.CurrencyEstimated && std::ranges::find(stocks, a.Stock) == stocks.end())
            stocks.push_back(a.Stock);
    // This return comes before any markup, so a portfolio without guessed currencies gets no empty
    // alert box.
    if (stocks.empty()) return w;
    // Sorting makes the text independent of the order in which the activities are stored.
    std::ranges::sort(stocks);
    std::string list;
    for (const auto& s : stocks) list += (list.empty() ? "" : ", ") + s;
    return w
        .raw(R"(<div class="alert alert-warning mt-3" role="alert" data-currency-estimated-alert>)"
             R"(Währung geschätzt für: )")
        .text(list)
        .raw(
            " – der Kursdienst konnte beim Speichern keine Währung nennen, angenommen wurde "
            "die Basiswährung ")
        .text(baseCurrency)
        .raw(R"(. Bitte prüfen Sie die markierten Transaktionen und wählen Sie unter )"
             R"(„Bearbeiten“ die richtige Währung.</div>)");
}

namespace {

// Writes the last cell of a row. Both menu entries use the same attribute names but not the same
// formats: the edit entry gets values to be stored again, the delete entry gets rounded and
// German-formatted text for display.
void writeRowButtons(html::Writer& w, const model::Activity& a) {
    const std::string id = std::to_string(a.ID);
    // Only the delete entry uses this rounded text: 1.23456 becomes 1.235. In the edit entry it
    // would change the stored amount when the dialog is saved.
    const std::string amount = fmt::format("{:.3f}", a.Amount);
    // One compact menu per row keeps the table within 1,024px; on a phone the menu's entries
    // stand in the row as full-width buttons instead (see the frame's style rules).
    w.raw(R"(<td class="row-actions"><div class="dropdown">)"
          R"(<button type="button" class="btn btn-sm btn-ghost-secondary btn-icon )"
          R"(row-actions-toggle" data-bs-toggle="dropdown" aria-expanded="false" )"
          R"(aria-label="Aktionen">)");
    components::writeIcon(w, components::Icon::DotsVertical);
    // The start tag of the edit entry stays open here, and its ">" comes only with the text
    // "Bearbeiten". Until then nothing but attributes may be written.
    w.raw(R"(</button><div class="dropdown-menu dropdown-menu-end">)"
          R"(<button type="button" class="dropdown-item" )"
          R"(data-bs-toggle="modal" data-bs-target="#editTransactionModal")")
        .attr("data-activity-id", id)
        .attr("data-activity-type", a.Type)
        .attr("data-activity-stock", a.Stock)
        // The stored numbers in their shortest exact form, so that saving the dialog unchanged
        // stores them again as they are.
        .attr("data-activity-amount", platform::defaultNumberText(a.Amount))
        .attr("data-activity-price", platform::defaultNumberText(a.Price))
        .attr("data-activity-date", platform::dateText(a.Date))
        .attr("data-activity-note", a.Note)
        .attr("data-activity-fee", platform::defaultNumberText(a.Fee))
        .attr("data-activity-taxes", platform::defaultNumberText(a.Taxes))
        .attr("data-activity-currency", a.Currency)
        .attr("data-activity-currency-estimated", a.CurrencyEstimated ? "1" : "0");
    // A split keeps its ratio in the two number fields, Amount as the first part and Price as the
    // second. This has to run before the tag is closed below.
    if (a.Type == model::kSplit)
        w.attr("data-activity-ratio", model::splitRatioText(a.Amount, a.Price));
    w.raw(R"(>Bearbeiten</button>)"
          R"(<button type="button" class="dropdown-item text-danger" )"
          R"(data-bs-toggle="modal" data-bs-target="#deleteTransactionModal")")
        .attr("data-activity-id", id)
        .attr("data-activity-type", a.Type)
        .attr("data-activity-stock", a.Stock)
        .attr("data-activity-amount", amount)
        .attr("data-activity-date", platform::germanDate(a.Date))
        .raw(R"(>Löschen</button></div></div></td>)");
}

}  // namespace

// Writes one complete row of nine cells, matching writeTransactionsTableHead. The callbacks price
// and total are called only for a non-split activity in another currency. For such a row both must
// be set, because calling an empty std::function throws.
void writeTransactionRow(html::Writer& w, const model::Activity& a, const std::string& baseCurrency,
                         const ConvertedCell& price, const ConvertedCell& total,
                         const model::SplitBook& splits) {
    // A plain string comparison: a different spelling of the same currency, or an empty one,
    // counts as a foreign currency and goes to the callbacks.
    const bool sameCurrency = a.Currency == baseCurrency;
    w.raw("<tr><td>").text(platform::germanDate(a.Date)).raw("</td><td>");
    writeTypeBadge(w, a.Type);
    w.raw(R"(</td><td><a class="text-reset text-decoration-none")")
        .href(stockDetailsUrl(a.Stock))
        .raw(">")
        .text(a.Stock)
        .raw("</a></td><td>");
    if (a.Type == model::kSplit) {
        // A split moves no money: its ratio stands where the shares would.
        w.text(model::splitRatioText(a.Amount, a.Price));
        // The one wide cell replaces price, converted price, total and converted total, so the row
        // still has 3 + 1 + 4 + 1 = 9 columns. A change to the table head has to be followed here
        // and in the empty row of writeTransactionsCard.
        w.raw(R"(</td><td colspan="4" class="text-muted">)")
            .raw("Neue Stückzahl für alle früheren Käufe und Verkäufe</td>");
        writeRowButtons(w, a);
        w.raw("</tr>");
        return;
    }
    // The split book gives the share count after later splits. The comparison is exact, so the
    // single number appears only if the amount came back unchanged; otherwise both counts are
    // shown.
    const double counted = splits.counted(a).Amount;
    if (counted != a.Amount)
        w.text(model::sharesWithSplitText(a.Amount, counted));
    else
        w.text(fmt::format("{:.3f}", a.Amount));
    w.raw("</td><td>").text(fmt::format("{:.2f} {}", a.Price, a.Currency));
    if (a.CurrencyEstimated) writeEstimatedCurrencyBadge(w);
    w.raw("</td><td>");
    if (sameCurrency)
        w.raw(R"(<span class="text-muted">-</span>)");
    else
        w.text(price(a));
    // The total uses the stored amount with the stored price, not the counted shares. A purchase
    // of 1 share at 500 that now counts as 10 still shows 500.00; 10 times the old price would
    // show 5000.00. Fee and taxes are not included.
    w.raw("</td><td>")
        .text(fmt::format("{:.2f} {}", a.Amount * a.Price, a.Currency))
        .raw("</td><td>");
    if (sameCurrency)
        w.raw(R"(<span class="text-muted">-</span>)");
    else
        w.text(total(a));
    w.raw("</td>");
    writeRowButtons(w, a);
    w.raw("</tr>");
}

// Sorts pointers instead of copying activities. The result is valid only while the passed vector
// lives and is not changed, so do not pass a temporary and keep the result.
std::vector<const model::Activity*> recentActivities(const std::vector<model::Activity>& activities,
                                                     std::size_t count) {
    std::vector<const model::Activity*> out;
    out.reserve(activities.size());
    for (const auto& a : activities) out.push_back(&a);
    // The full timestamp is compared, so the time of day counts where one is stored. For equal
    // timestamps the ID decides: 7 comes before 4. Without that, the order of such entries would
    // be unspecified.
    auto newerFirst = [](const model::Activity* a, const model::Activity* b) {
        if (a->Date.unixNanos != b->Date.unixNanos) return a->Date.unixNanos > b->Date.unixNanos;
        return a->ID > b->ID;
    };
    // Limits the count to what exists: with 3 activities and a count of 10 this is 3. Without it
    // the iterator below would run past the end. An empty list gives 0 and an empty result.
    const std::size_t shown = std::min(count, out.size());
    // Only the first `shown` places end up sorted. The rest are left in no particular order, which
    // is why they are cut off next.
    std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(shown), out.end(),
                      newerFirst);
    out.resize(shown);
    return out;
}

std::string stockDetailsUrl(std::string_view stock) {
    return "/details?stock=" + http::encodeQueryValue(stock);
}

html::Writer& writePortfolioHeader(html::Writer& w, const model::Portfolio& portfolio,
                                   const std::function<void(html::Writer&)>& actions) {
    w.raw(R"(<div class="page-header"><div class="row align-items-center"><div class="col">)"
          R"(<h2 class="page-title">)")
        .text(portfolio.Name)
        .raw(" (")
        .text(portfolio.BaseCurrency)
        .raw(R"()</h2><div class="page-subtitle">)");
    if (!portfolio.Description.empty())
        w.text(portfolio.Description);
    else
        w.raw("Erstellt am ").text(platform::germanDate(portfolio.CreatedAt));
    // The header's buttons sit in a list that wraps: below 1,200px they take a line of their own
    // below the title, however many there are; from there on they stay at the right end.
    w.raw(R"(</div></div><div class="col-12 col-xl-auto ms-auto d-print-none mt-2 mt-xl-0">)"
          R"(<div class="btn-list">)");
    writeTransferButtons(w, portfolio.ID);
    // The default argument is an empty function, and calling that would throw, hence the test.
    if (actions) actions(w);
    w.raw(R"(<a class="btn btn-outline-secondary")")
        .href("/portfolio/settings?id=" + std::to_string(portfolio.ID))
        .raw(">");
    components::writeIcon(w, components::Icon::Pencil);
    w.raw("Verwalten</a>");
    // The button only names its dialog by id; the element addTransactionModal has to be elsewhere
    // on the same page.
    w.raw(R"(<button type="button" class="btn btn-primary" data-bs-toggle="modal" )"
          R"(data-bs-target="#addTransactionModal">)");
    components::writeIcon(w, components::Icon::Plus);
    return w.raw("Transaktion hinzufügen</button></div></div></div></div>");
}

// The callback is called without a test and must be set. It runs inside the open tbody, so it has
// to write whole rows, each filling the six columns of the head.
html::Writer& writePositionsCard(html::Writer& w, const std::function<void(html::Writer&)>& body) {
    w.raw(
        R"(<div class="card"><div class="card-header"><h3 class="card-title">Positionen</h3>)"
        R"(</div><div class="table-responsive"><table class="table table-vcenter card-table">)"
        R"(<thead><tr><th>Wertpapier</th><th>Anzahl</th><th>Ø Einkaufspreis</th>)"
        R"(<th data-stack="lead">Aktueller Wert</th><th>+/- Gesamt</th><th></th></tr></thead><tbody>)");
    body(w);
    return w.raw("</tbody></table></div></div>");
}

html::Writer& writeNoPositionsRow(html::Writer& w) {
    return w.raw(R"(<tr><td colspan="6" class="text-center text-muted">)"
                 R"(Keine Positionen vorhanden. Fügen Sie Ihre erste Transaktion hinzu.)"
                 R"(</td></tr>)");
}

std::string transactionsUrl(std::uint64_t portfolioId) {
    return "/portfolio/transactions?id=" + std::to_string(portfolioId);
}

// Leaves the wrapper div, the table and its tbody open. The caller writes the rows and then closes
// all three, as writeTransactionsCard does.
html::Writer& writeTransactionsTableHead(html::Writer& w, std::string_view baseCurrency) {
    return w
        // Cells keep to one line while the card is wide enough; narrower, the frame lets the
        // heads and then the figures wrap, and a phone stacks the rows.
        .raw(R"(<div class="table-responsive"><table class="table table-sm table-vcenter )"
             R"(card-table text-nowrap"><thead><tr><th>Datum</th><th>Typ</th>)"
             R"(<th data-stack="title">Wertpapier</th>)"
             R"(<th>Anzahl</th><th>Preis</th><th>Preis ()")
        .text(baseCurrency)
        .raw(R"()</th><th data-stack="lead">Gesamt</th><th>Gesamt ()")
        .text(baseCurrency)
        .raw(R"()</th><th></th></tr></thead><tbody>)");
}

html::Writer& writeTransactionsCard(html::Writer& w, const model::Portfolio& portfolio,
                                    const ConvertedCell& price, const ConvertedCell& total,
                                    const model::SplitBook& splits) {
    w.raw(R"(<div class="card mt-3"><div class="card-header">)"
          R"(<h3 class="card-title">Letzte Transaktionen</h3>)");
    // The link appears only when rows are left out: 10 activities get none, 11 get "Alle anzeigen
    // (11)" above a list of 10. The number is the full count, not the number hidden.
    if (portfolio.Activities.size() > kRecentTransactions) {
        // The older ones are on the history page, where they can be edited and deleted too.
        w.raw(R"(<div class="card-actions"><a class="btn btn-sm btn-outline-primary")")
            .href(transactionsUrl(portfolio.ID))
            .raw(">Alle anzeigen (")
            .number(static_cast<std::uint64_t>(portfolio.Activities.size()))
            .raw(")</a></div>");
    }
    // Closes the card header, which stayed open so that the optional link could go inside it.
    w.raw("</div>");
    writeTransactionsTableHead(w, portfolio.BaseCurrency);
    if (portfolio.Activities.empty()) {
        w.raw(R"(<tr><td colspan="9" class="text-center text-muted">)"
              R"(Keine Transaktionen vorhanden</td></tr>)");
    }
    // The pointers refer to portfolio.Activities, which outlives the loop. For an empty portfolio
    // the loop does nothing and the row above stands alone.
    for (const model::Activity* a : recentActivities(portfolio.Activities)) {
        // Once the writer has failed, formatting and converting further rows would be wasted work.
        if (!w.ok()) break;
        writeTransactionRow(w, *a, portfolio.BaseCurrency, price, total, splits);
    }
    return w.raw("</tbody></table></div></div>");
}

html::Writer& writeSplitsCard(html::Writer& w,
                              const std::map<std::string, std::vector<model::Split>>& splits) {
    if (splits.empty()) return w;
    w.raw(R"(<div class="card mt-3" id="splits"><div class="card-header">)"
          R"(<h3 class="card-title">Aktiensplits</h3></div><div class="card-body">)"
          R"(<div class="small text-muted mb-2">Käufe und Verkäufe vor einem Split zählen in )"
          R"(heutigen Stück zum geteilten Preis.</div><ul class="list-unstyled mb-0">)");
    // The map gives the stocks in the order of their symbols; the splits of one stock keep the
    // order of their list.
    for (const auto& [stock, list] : splits) {
        for (const model::Split& s : list) {
            // The tag is left open for the attribute and closed by the "><strong>" that follows.
            // The split's day is a day number, turned into a calendar date and then into midnight
            // UTC for germanDate.
            w.raw("<li")
                .attr("data-split-stock", stock)
                .raw("><strong>")
                .text(stock)
                .raw("</strong> ")
                .text(model::splitRatioText(s.numerator, s.denominator))
                .raw(" am ")
                .text(platform::germanDate(*platform::midnightUTC(platform::civilFromDays(s.day))));
            if (s.manual) w.raw(R"( <span class="text-muted">(manuell)</span>)");
            w.raw("</li>");
        }
    }
    return w.raw("</ul></div></div>");
}

html::Writer& writeAllocationCard(html::Writer& w) {
    return w.raw(R"(<div class="card mt-3"><div class="card-header">)"
                 R"(<h3 class="card-title">Allokation</h3></div><div class="card-body">)"
                 R"(<div id="allocationChart"></div>)"
                 R"(<div class="text-center text-muted">Allokations-Chart wird hier implementiert)"
                 R"(</div></div></div>)");
}

// The literals title, before and after go out through raw, so markup in them takes effect, while
// the currency goes through text. No blanks are added: "in " and " um" around EUR give "in EUR
// um".
html::Writer& writeConversionNote(html::Writer& w, html::Literal title, html::Literal before,
                                  std::string_view baseCurrency, html::Literal after) {
    w.raw(R"(<div class="card"><div class="card-body">)"
          R"(<div class="d-flex align-items-center mb-2">)");
    components::writeIcon(w, components::Icon::InfoCircle, 24, "icon text-blue me-2");
    return w.raw(R"(<h3 class="card-title mb-0">)")
        .raw(title)
        .raw(R"(</h3></div><div class="small text-muted">)")
        .raw(before)
        .text(baseCurrency)
        .raw(after)
        .raw("</div></div></div>");
}

// positionRows and conversionNote are called without a test, so the caller must set them.
// headerActions and allocation may be empty. The column and row divs opened here are closed
// between the calls, so moving a card means keeping it inside its column.
html::Writer& writePortfolioDetailContent(html::Writer& w, const model::Portfolio& portfolio,
                                          const DetailSections& sections) {
    w.raw(R"(<div class="container-fluid mt-4">)");
    writePortfolioHeader(w, portfolio, sections.headerActions);
    writeEstimatedCurrencyAlert(w, portfolio.Activities, portfolio.BaseCurrency);
    // The transaction table needs about 740px; beside the summary column it gets that only from
    // 1,400px on, so below that the summary column follows the tables at full width. On a phone
    // the columns dissolve and the summary comes first (the frame's style rules).
    w.raw(R"(<div class="row row-cards mt-3 portfolio-columns"><div class="col-xxl-8">)");
    writePositionsCard(w, sections.positionRows);
    writeTransactionsCard(w, portfolio, sections.price, sections.total, sections.splits);
    w.raw(R"(</div><div class="col-xxl-4">)");
    sections.conversionNote(w);
    w.raw(R"(<div class="card mt-3 portfolio-summary-card"><div class="card-header">)"
          R"(<h3 class="card-title">Portfolio-Zusammenfassung</h3></div>)"
          R"(<div class="card-body">)")
        .render(sections.summary)
        .raw("</div></div>");
    // The same split book feeds the share counts in the transaction rows, so the list and this
    // card agree on which splits were counted.
    writeSplitsCard(w, sections.splits.allApplied());
    if (sections.allocation)
        sections.allocation(w);
    else
        writeAllocationCard(w);
    w.raw("</div></div>");
    // The dialogs stand outside the two columns but inside the container. One set serves all rows,
    // because the button that opens a dialog carries the values of its row.
    writeTransactionDialogs(w, portfolio.ID, portfolio.BaseCurrency, {}, sections.forms);
    writeImportDialog(w, portfolio.ID, importFileMaxBytes());
    return w.raw("</div>");
}

}  // namespace templates

/*
 * Writes the guest's portfolio page and the parts it shares with the signed-in overview in
 * overview.cpp: the page header and the dialog for adding a transaction. PortfolioContent puts
 * together the header, two columns of fixed placeholder content and the guest's form of the
 * dialog. The overview calls writeOverviewHeader and writeOverviewAddDialog instead and writes its
 * own table between them. Both forms of the dialog come from writeAddTransactionModal, which tells
 * them apart by whether it is given a list of portfolios.
 */
#include "internal/web/templates/portfolio.h"

#include "internal/web/templates/components/dialog_fields.h"
#include "internal/web/templates/components/icons.h"
#include "internal/web/templates/components/modal.h"
#include "internal/web/templates/components/transaction_types.h"

namespace templates {

// The button opens its dialog through the id addTransactionModal, so a page with this header also
// has to write the dialog, as both users of this function do.
html::Writer& writeOverviewHeader(html::Writer& w) {
    w.raw(R"(<div class="page-header"><div class="row align-items-center"><div class="col">)"
          R"(<h2 class="page-title">Portfolio</h2>)"
          R"(<div class="page-subtitle">Verwalten Sie Ihre Investitionen</div></div>)"
          R"(<div class="col-auto ms-auto d-print-none">)"
          R"(<button type="button" class="btn btn-primary" data-bs-toggle="modal" )"
          R"(data-bs-target="#addTransactionModal">)");
    components::writeIcon(w, components::Icon::Plus);
    return w.raw("Transaktion hinzufügen</button></div></div></div>");
}

namespace {

// Fixed markup for a table without positions. The note's colspan of 6 matches the six heads, the
// last of which is empty; a column added to the head has to be counted there too.
void writeOverviewCard(html::Writer& w) {
    w.raw(R"(<div class="col-md-8"><div class="card"><div class="card-header">)"
          R"(<h3 class="card-title">Portfolio-Übersicht</h3></div>)"
          R"(<div class="table-responsive"><table class="table table-vcenter card-table">)"
          R"(<thead><tr><th>Wertpapier</th><th>Anzahl</th><th>Kurs</th><th>Wert</th>)"
          R"(<th>+/-</th><th></th></tr></thead>)"
          R"(<tbody><tr><td colspan="6" class="text-center text-muted">)"
          R"(Keine Positionen vorhanden. Fügen Sie Ihre erste Transaktion hinzu.)"
          R"(</td></tr></tbody></table></div></div></div>)");
}

// The zero amounts and the empty transaction list are literal text, not results; no portfolio data
// is read here.
void writeSummaryColumn(html::Writer& w) {
    w.raw(R"(<div class="col-md-4"><div class="card"><div class="card-header">)"
          R"(<h3 class="card-title">Zusammenfassung</h3></div><div class="card-body">)"
          R"(<div class="mb-3"><div class="text-muted">Gesamtwert</div>)"
          R"(<div class="h1 mb-0">€0,00</div></div>)"
          R"(<div class="mb-3"><div class="text-muted">Gewinn/Verlust</div>)"
          R"(<div class="h3 mb-0 text-success">€0,00</div></div>)"
          R"(<div><div class="text-muted">Rendite</div>)"
          R"(<div class="h3 mb-0 text-success">0,00%</div></div>)"
          R"(</div></div>)"
          R"(<div class="card mt-3"><div class="card-header">)"
          R"(<h3 class="card-title">Letzte Transaktionen</h3></div><div class="card-body">)"
          R"(<div class="text-center text-muted">Keine Transaktionen vorhanden</div>)"
          R"(</div></div></div>)");
}

// The guest's dialog carries no portfolio field: the guest has no portfolio. A signed-in user
// chooses one of theirs (`choices`), and the dialog then also follows the field rules of the
// portfolio page (dividend amount, the price's currency).
void writeAddTransactionModal(html::Writer& w, const std::vector<model::Portfolio>* choices) {
    // The dialog is opened before the form and closed after it, so the form lies wholly inside.
    // The id has to stay the one that the button of writeOverviewHeader targets.
    components::modalBegin(w, "addTransactionModal", "Transaktion hinzufügen");
    // A null pointer means the guest, while a list without entries still means a signed-in user.
    // That user gets the selection with just its empty first option, and as the field is required,
    // the browser then refuses to submit.
    if (!choices) {
        w.raw(R"(<form action="/portfolio/transaction" method="POST" data-dialog-form>)"
              R"(<div class="modal-body">)");
    } else {
        w.raw(R"(<form action="/portfolio/transaction" method="POST" data-dialog-form )"
              R"(data-transaction-form>)"
              R"(<div class="modal-body"><div class="mb-3"><label for="transaction-portfolio" )"
              R"(class="form-label">Portfolio</label><select class="form-select" )"
              R"(id="transaction-portfolio" name="portfolio_id" data-role="portfolio" required>)"
              R"(<option value="">Wählen Sie ein Portfolio</option>)");
        // A portfolio named "Depot" in EUR is shown as "Depot (EUR)". Its id is the submitted
        // value, and data-currency keeps the currency at hand for scripts without taking the
        // visible text apart.
        for (const model::Portfolio& p : *choices) {
            w.raw(R"(<option value=")")
                .number(p.ID)
                .raw(R"(")")
                .attr("data-currency", p.BaseCurrency)
                .raw(">")
                .text(p.Name)
                .raw(" (")
                .text(p.BaseCurrency)
                .raw(")</option>");
        }
        w.raw("</select></div>");
    }
    w.raw(R"(<div class="mb-3"><label for="transaction-type" class="form-label">Typ</label>)");
    if (!choices)
        w.raw(R"(<select class="form-select" id="transaction-type" name="type" required>)");
    else
        w.raw(R"(<select class="form-select" id="transaction-type" name="type" data-role="type" )"
              R"(required>)");
    // False leaves out SPLIT, so this dialog offers buy, sell and dividend; it has no field for a
    // split's ratio.
    components::writeTransactionTypeOptions(w, false);
    w.raw(
        R"(</select></div>)"
        R"(<div class="mb-3"><label for="transaction-stock" class="form-label">Wertpapier</label>)"
        R"(<input type="text" class="form-control" id="transaction-stock" name="stock" )");
    // The literal before this ends inside the input tag with a space, and this piece ends with one
    // too, so the attributes stay apart whether or not the role is written.
    if (choices) w.raw(R"(data-role="stock" )");
    w.raw(R"(placeholder="z.B. AAPL" required></div>)");
    // Both branches submit the same field names, amount and price; the signed-in one adds the
    // data-role marks and an empty hint. In both, the step of 0.01 with a minimum of 0 makes the
    // browser accept 12.34 and 0 but refuse 12.345 and negative numbers.
    if (!choices)
        w.raw(R"(<div class="mb-3"><label for="transaction-amount" class="form-label">)"
              R"(Anzahl</label>)"
              R"(<input type="number" class="form-control" id="transaction-amount" )"
              R"(name="amount" step="0.01" min="0" required></div>)"
              R"(<div class="mb-3"><label for="transaction-price" class="form-label">)"
              R"(Preis</label>)"
              R"(<input type="number" class="form-control" id="transaction-price" )"
              R"(name="price" step="0.01" min="0" required></div>)");
    else
        w.raw(R"(<div class="mb-3"><label for="transaction-amount" class="form-label" )"
              R"(data-role="amount-label">Anzahl</label>)"
              R"(<input type="number" class="form-control" id="transaction-amount" )"
              R"(name="amount" step="0.01" min="0" required></div>)"
              R"(<div class="mb-3" data-role="price-group"><label for="transaction-price" )"
              R"(class="form-label">Preis</label>)"
              R"(<input type="number" class="form-control" id="transaction-price" )"
              R"(name="price" step="0.01" min="0" data-role="price" required>)"
              R"(<small class="form-hint" data-role="price-hint"></small></div>)");
    // Follows the price it belongs to. The guest's form has no such field, so a request from it
    // carries neither a currency nor a portfolio.
    if (choices) components::writeCurrencyField(w, "transaction-currency");
    // The last closing div here ends the modal body that was opened together with the form, so the
    // footer becomes its sibling and not part of the body.
    w.raw(
        R"(<div class="mb-3"><label for="transaction-date" class="form-label">Datum</label>)"
        R"(<input type="date" class="form-control" id="transaction-date" name="date" required>)"
        R"(</div>)"
        R"(<div class="mb-3"><label for="transaction-note" class="form-label">Notiz (optional)</label>)"
        R"(<textarea class="form-control" id="transaction-note" name="note" rows="2"></textarea>)"
        R"(</div>)"
        R"(</div>)");
    // The footer is written before the form is closed, so that what it contains belongs to the
    // form.
    components::modalFooter(w, "Speichern").raw("</form>");
    components::modalEnd(w);
}

}  // namespace

// Takes a reference where the inner function takes a pointer, so callers from outside get the
// signed-in form in every case, even with an empty list. The choices are read during the call and
// not kept.
html::Writer& writeOverviewAddDialog(html::Writer& w,
                                     const std::vector<model::Portfolio>& choices) {
    writeAddTransactionModal(w, &choices);
    return w;
}

// The username does not enter the markup, and the component captures nothing, so each rendering
// writes the same page.
html::Component PortfolioContent(std::string username) {
    (void)username;
    return [](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-fluid mt-4">)");
        writeOverviewHeader(w);
        w.raw(R"(<div class="row row-cards mt-3">)");
        writeOverviewCard(w);
        writeSummaryColumn(w);
        w.raw("</div>");
        // The null pointer selects the guest's form. The dialog is written after the row of
        // columns is closed, so it does not become a column of the grid.
        writeAddTransactionModal(w, nullptr);
        w.raw("</div>");
        return w.status();
    };
}

}  // namespace templates

/*
 * Writes the dialogs for adding, editing and deleting a transaction, followed by the scripts that
 * drive them. The page's row buttons carry a transaction's values in data attributes; on a click
 * the page script copies them into the edit or delete dialog, and submitting posts the form to its
 * own route. All of this rests on matching names: the setValue calls use the ids written here, and
 * the add and edit forms mark corresponding fields with the same data-role. The ids are fixed, so
 * the dialogs belong on a page once.
 */
#include "internal/web/templates/transaction_dialogs.h"

#include <string>
#include <utility>

#include "internal/web/templates/components/dialog_fields.h"
#include "internal/web/templates/components/modal.h"
#include "internal/web/templates/components/transaction_types.h"

namespace templates {

namespace {

// The value is a number, so it can stand between raw quotes without going through attr().
void writePortfolioField(html::Writer& w, std::uint64_t portfolioId) {
    w.raw(R"(<input type="hidden" name="portfolio_id" value=")").number(portfolioId).raw(R"(">)");
}

// The page the transaction handlers lead back to, when it is not the portfolio page.
void writeReturnField(html::Writer& w, std::string_view returnTo) {
    // With an empty target the field is left out entirely, so the request carries no return_to
    // instead of a blank one.
    if (returnTo.empty()) return;
    w.raw(R"(<input type="hidden" name="return_to")").attr("value", returnTo).raw(">");
}

// The optional fee and taxes of a transaction, in the currency of its price.
void writeFeeFields(html::Writer& w, std::string_view idPrefix) {
    // The name serves twice: as the submitted field name and, behind the prefix, as the id. The
    // prefix "edit-transaction-" gives "edit-transaction-fee", the id the page script fills; the
    // prefix also keeps the ids of the two dialogs apart, while both submit plain "fee" and
    // "taxes".
    for (auto [name, label] : {std::pair{"fee", "Gebühren"}, std::pair{"taxes", "Steuern"}}) {
        const std::string id = std::string(idPrefix) + name;
        // Neither field is required, so it may stay blank and is then submitted as an empty value.
        // The step "any" admits amounts of any precision, such as 9.995, and the label's "for"
        // must equal the input's id for a click on it to focus the field.
        w.raw(R"(<div class="mb-3"><label class="form-label")")
            .attr("for", id)
            .raw(">")
            .text(std::string(label) + " (optional)")
            .raw(R"(</label><input type="number" class="form-control" step="any" min="0")")
            .attr("id", id)
            .attr("name", name)
            .raw("></div>");
    }
}

// Writes the form for a new transaction in a known portfolio. The base currency goes both into a
// data attribute of the form, where scripts can read it, and into the text beside the price as the
// starting display. Script hooks are the data-role attributes, which are the same in the edit
// dialog although the ids differ, so one set of field rules can serve both forms.
void writeAddDialog(html::Writer& w, std::uint64_t portfolioId, std::string_view baseCurrency,
                    std::string_view returnTo, bool feeAndTaxes) {
    components::modalBegin(w, "addTransactionModal", "Transaktion hinzufügen");
    w.raw(
         R"(<form action="/portfolio/transaction" method="POST" data-dialog-form data-transaction-form)")
        .attr("data-base-currency", baseCurrency)
        .raw(R"(><div class="modal-body">)");
    // The portfolio is not a choice in this dialog; it travels as a hidden field with the form.
    writePortfolioField(w, portfolioId);
    writeReturnField(w, returnTo);
    w.raw(R"(<div class="mb-3"><label for="transaction-type" class="form-label">Typ</label>)"
          R"(<select class="form-select" id="transaction-type" name="type" data-role="type" )"
          R"(required>)");
    components::writeTransactionTypeOptions(w, true);
    // The ratio group starts hidden, and its input is not marked required: a browser would refuse
    // to submit a form with a required field that is empty, even one the user cannot see. Amount
    // and price start visible and required. The ratio reads new to old shares, so with 10:1 a
    // holding of 5 old shares counts as 50 afterwards.
    w.raw(R"(</select></div>)"
          R"(<div class="mb-3"><label for="transaction-stock" class="form-label">)"
          R"(Wertpapier</label><input type="text" class="form-control" )"
          R"(id="transaction-stock" name="stock" placeholder="z.B. AAPL" data-role="stock" )"
          R"(required></div>)"
          R"(<div class="mb-3" data-role="amount-group"><label for="transaction-amount" )"
          R"(class="form-label" data-role="amount-label">Anzahl</label><input type="number" )"
          R"(class="form-control" id="transaction-amount" name="amount" step="0.001" )"
          R"(min="0" data-role="amount" required></div>)"
          R"(<div class="mb-3 d-none" data-role="ratio-group"><label for="transaction-ratio" )"
          R"(class="form-label">Verhältnis (neue:alte Anteile)</label><input type="text" )"
          R"(class="form-control" id="transaction-ratio" name="ratio" placeholder="z.B. 10:1" )"
          R"(data-role="ratio"><small class="form-hint">Käufe und Verkäufe vor diesem Datum )"
          R"(zählen danach in neuen Anteilen.</small></div>)"
          R"(<div class="mb-3" data-role="price-group"><label for="transaction-price" )"
          R"(class="form-label">Preis</label>)"
          R"(<div class="input-group"><input type="number" class="form-control" )"
          R"(id="transaction-price" name="price" step="0.01" min="0" data-role="price" )"
          R"(required><span class="input-group-text" data-role="price-currency">)")
        .text(baseCurrency)
        .raw(R"(</span></div><small class="form-hint" data-role="price-hint"></small></div>)");
    components::writeCurrencyField(w, "transaction-currency");
    // The prefix continues the id scheme of this dialog, giving "transaction-fee" and
    // "transaction-taxes".
    if (feeAndTaxes) writeFeeFields(w, "transaction-");
    // The page script sets this date once, when the document has loaded, to the current day in
    // UTC; the user can change it before saving.
    w.raw(R"(<div class="mb-3"><label for="transaction-date" class="form-label">Datum</label>)"
          R"(<input type="date" class="form-control" id="transaction-date" name="date" )"
          R"(required></div>)"
          R"(<div class="mb-3"><label for="transaction-note" class="form-label">)"
          R"(Notiz (optional)</label><textarea class="form-control" id="transaction-note" )"
          R"(name="note" rows="2"></textarea></div></div>)");
    components::modalFooter(w, "Speichern");
    w.raw("</form>");
    components::modalEnd(w);
}

// Mirrors the add dialog with three differences that matter: a hidden activity_id names the
// transaction to change, the ids start with "edit-" so both dialogs can share a page, and the
// number fields accept any step. The fields are empty as written and get their values when an edit
// button is clicked.
void writeEditDialog(html::Writer& w, std::uint64_t portfolioId, std::string_view baseCurrency,
                     std::string_view returnTo, TransactionForms forms) {
    components::modalBegin(w, "editTransactionModal", "Transaktion bearbeiten");
    w.raw(
         R"(<form action="/portfolio/transaction/edit" method="POST" data-dialog-form data-transaction-form)")
        .attr("data-base-currency", baseCurrency);
    // The attribute has no value; its presence alone is the signal. It has to be written here,
    // while the form tag is still open, because the next write closes the tag.
    if (forms.editsPenceInPounds) w.raw(" data-pence-in-pounds");
    // The empty activity_id is filled from the clicked row's data-activity-id, so the same dialog
    // serves all rows.
    w.raw(R"(><div class="modal-body">)"
          R"(<input type="hidden" id="edit-activity-id" name="activity_id" value="">)");
    writePortfolioField(w, portfolioId);
    writeReturnField(w, returnTo);
    // Each id in this form must match its setValue call in the page script. A lookup that finds no
    // element is skipped silently, so after a renamed id the field would simply keep its previous
    // content.
    w.raw(R"(<div class="mb-3"><label for="edit-transaction-type" class="form-label">Typ</label>)"
          R"(<select class="form-select" id="edit-transaction-type" name="type" data-role="type" )"
          R"(required>)");
    components::writeTransactionTypeOptions(w, true);
    // The ratio group is hidden at first here too. Values set by a script raise no change event in
    // the browser, so after filling the form the page script sends one itself to the type and
    // stock fields, which lets the field rules catch up with the row.
    w.raw(R"(</select></div>)"
          R"(<div class="mb-3"><label for="edit-transaction-stock" class="form-label">)"
          R"(Wertpapier</label><input type="text" class="form-control" )"
          R"(id="edit-transaction-stock" name="stock" placeholder="z.B. AAPL" )"
          R"(data-role="stock" required></div>)"
          // The fields hold the stored numbers exactly (0.4314, 1e-7), which a step of 0.001
          // or 0.01 would refuse to submit.
          R"(<div class="mb-3" data-role="amount-group"><label )"
          R"(for="edit-transaction-amount" class="form-label" data-role="amount-label">)"
          R"(Anzahl</label><input type="number" class="form-control" )"
          R"(id="edit-transaction-amount" name="amount" step="any" min="0" )"
          R"(data-role="amount" required></div>)"
          R"(<div class="mb-3 d-none" data-role="ratio-group"><label )"
          R"(for="edit-transaction-ratio" class="form-label">Verhältnis (neue:alte Anteile))"
          R"(</label><input type="text" class="form-control" id="edit-transaction-ratio" )"
          R"(name="ratio" placeholder="z.B. 10:1" data-role="ratio"></div>)"
          R"(<div class="mb-3" data-role="price-group"><label )"
          R"(for="edit-transaction-price" class="form-label">Preis</label>)"
          R"(<div class="input-group"><input type="number" class="form-control" )"
          R"(id="edit-transaction-price" name="price" step="any" min="0" data-role="price" )"
          R"(required><span class="input-group-text" data-role="price-currency">)")
        .text(baseCurrency)
        .raw(R"(</span></div><small class="form-hint" data-role="price-hint"></small></div>)");
    // The page script finds this field by the id given here. A stored currency is put in together
    // with data-filled-for, which records the trimmed, upper-case symbol it belongs to: " aapl" is
    // noted as "AAPL". If the row marks its currency as estimated, the field is emptied and the
    // note removed.
    components::writeCurrencyField(w, "edit-transaction-currency");
    // When these fields are left out, the page script's attempts to fill fee and taxes find no
    // element and do nothing.
    if (forms.feeAndTaxes) writeFeeFields(w, "edit-transaction-");
    w.raw(R"(<div class="mb-3"><label for="edit-transaction-date" class="form-label">)"
          R"(Datum</label><input type="date" class="form-control" )"
          R"(id="edit-transaction-date" name="date" required></div>)"
          R"(<div class="mb-3"><label for="edit-transaction-note" class="form-label">)"
          R"(Notiz (optional)</label><textarea class="form-control" )"
          R"(id="edit-transaction-note" name="note" rows="2"></textarea></div></div>)");
    components::modalFooter(w, "Speichern");
    w.raw("</form>");
    components::modalEnd(w);
}

// Asks for confirmation before a delete. The dialog writes its own footer instead of using
// modalFooter, because its form holds only the hidden fields and the delete button; the cancel
// button stands outside the form and just closes the dialog.
void writeDeleteDialog(html::Writer& w, std::uint64_t portfolioId, std::string_view returnTo) {
    components::modalBegin(w, "deleteTransactionModal", "Transaktion löschen",
                           components::ModalSize::Small);
    // The script replaces the contents of "delete-transaction-details" with the clicked row's
    // type, stock, amount and date, so the user sees which transaction is meant. It also sets
    // delete-activity-id, which is empty until then.
    w.raw(R"(<div class="modal-body"><p>Möchten Sie diese Transaktion wirklich löschen?</p>)"
          R"(<div class="text-muted" id="delete-transaction-details"><small>)"
          R"(Diese Aktion kann nicht rückgängig gemacht werden.</small></div></div>)"
          R"(<div class="modal-footer">)"
          R"(<button type="button" class="btn btn-secondary" data-bs-dismiss="modal">)"
          R"(Abbrechen</button>)"
          R"(<form action="/portfolio/transaction/delete" method="POST" class="d-inline" )"
          R"(data-dialog-form>)"
          R"(<input type="hidden" id="delete-activity-id" name="activity_id" value="">)");
    // The request names the portfolio as well as the activity, as the edit form does.
    writePortfolioField(w, portfolioId);
    writeReturnField(w, returnTo);
    w.raw(R"(<button type="submit" class="btn btn-danger">Löschen</button></form></div>)");
    components::modalEnd(w);
}

// Values from the rows travel only through data attributes and are put into the dialogs as
// field values and text nodes, never as markup.
constexpr html::Literal kPageScript = R"JS(<script>
document.addEventListener('DOMContentLoaded', function () {
  var addDate = document.getElementById('transaction-date');
  if (addDate) addDate.value = new Date().toISOString().slice(0, 10);

  function setValue(id, value) {
    var field = document.getElementById(id);
    if (field) field.value = value === null ? '' : value;
  }

  document.addEventListener('click', function (event) {
    var target = event.target instanceof Element ? event.target : null;
    if (!target) return;

    var edit = target.closest('[data-bs-target="#editTransactionModal"]');
    if (edit) {
      setValue('edit-activity-id', edit.getAttribute('data-activity-id'));
      setValue('edit-transaction-type', edit.getAttribute('data-activity-type'));
      setValue('edit-transaction-stock', edit.getAttribute('data-activity-stock'));
      setValue('edit-transaction-amount', edit.getAttribute('data-activity-amount'));
      setValue('edit-transaction-price', edit.getAttribute('data-activity-price'));
      setValue('edit-transaction-date', edit.getAttribute('data-activity-date'));
      setValue('edit-transaction-note', edit.getAttribute('data-activity-note'));
      setValue('edit-transaction-ratio', edit.getAttribute('data-activity-ratio'));
      setValue('edit-transaction-fee', edit.getAttribute('data-activity-fee'));
      setValue('edit-transaction-taxes', edit.getAttribute('data-activity-taxes'));
      // The stored currency stands for the stored symbol; a guessed one is left for the quote
      // service to fill in again.
      var editCurrency = document.getElementById('edit-transaction-currency');
      if (editCurrency) {
        var guessed = edit.getAttribute('data-activity-currency-estimated') === '1';
        editCurrency.value = guessed ? '' : (edit.getAttribute('data-activity-currency') || '');
        if (guessed) editCurrency.removeAttribute('data-filled-for');
        else editCurrency.setAttribute('data-filled-for',
            (edit.getAttribute('data-activity-stock') || '').trim().toUpperCase());
      }
      // The dialog's field rules (dividend, currency hint) follow the row's values.
      var editPrice = document.getElementById('edit-transaction-price');
      if (editPrice) editPrice.removeAttribute('data-dividend-price');
      ['edit-transaction-type', 'edit-transaction-stock'].forEach(function (id) {
        var field = document.getElementById(id);
        if (field) field.dispatchEvent(new Event('change'));
      });
    }

    var del = target.closest('[data-bs-target="#deleteTransactionModal"]');
    if (del) {
      setValue('delete-activity-id', del.getAttribute('data-activity-id'));
      var details = document.getElementById('delete-transaction-details');
      if (details) {
        var block = document.createElement('small');
        var type = document.createElement('strong');
        type.textContent = del.getAttribute('data-activity-type') || '';
        block.appendChild(type);
        block.appendChild(document.createTextNode(' - ' + (del.getAttribute('data-activity-stock') || '')));
        block.appendChild(document.createElement('br'));
        block.appendChild(document.createTextNode((del.getAttribute('data-activity-amount') || '') +
            ' Stück am ' + (del.getAttribute('data-activity-date') || '')));
        details.replaceChildren(block);
      }
    }
  });
});
</script>)JS";

}  // namespace

// Writes the dialogs in a fixed sequence with the scripts last, and returns the writer so the
// caller can go on chaining. The add dialog receives only the fee switch; the edit dialog takes
// the whole of forms, because it also needs editsPenceInPounds.
html::Writer& writeTransactionDialogs(html::Writer& w, std::uint64_t portfolioId,
                                      std::string_view baseCurrency, std::string_view returnTo,
                                      TransactionForms forms) {
    writeAddDialog(w, portfolioId, baseCurrency, returnTo, forms.feeAndTaxes);
    writeEditDialog(w, portfolioId, baseCurrency, returnTo, forms);
    writeDeleteDialog(w, portfolioId, returnTo);
    // The script listens for clicks on the document, not on each button, so it also covers rows
    // added after loading. It uses closest() because a click may land on an icon inside the
    // button, which carries none of the data attributes itself.
    w.raw(kPageScript);
    return components::writeDialogFieldsScript(w);
}

}  // namespace templates

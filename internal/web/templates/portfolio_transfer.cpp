/*
 * Writes the import and export controls of a portfolio page and the preview page that an import
 * leads to. The dialog, the mapping step, the way back to it and the confirm form all post to
 * /portfolio/import; hidden fields carry the file's content from one step to the next, and a
 * marker field tells the posts apart. PortfolioImport wraps a closure that draws the alerts and
 * then either the mapping step, or the confirm form with the rows, or nothing more when the file
 * could not be read. The functions append to one Writer in page order, so tags opened in one call
 * are often closed in a later one.
 */
#include "internal/web/templates/portfolio_transfer.h"

#include <fmt/format.h>

#include "internal/platform/http_connection.h"
#include "internal/platform/number_format.h"
#include "internal/platform/time.h"
#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/components/modal.h"
#include "internal/web/templates/portfolio_detail.h"

namespace templates {

namespace {

// The value is written between literal quotes because a number holds nothing that needs escaping.
void writePortfolioField(html::Writer& w, std::uint64_t portfolioId) {
    w.raw(R"(<input type="hidden" name="portfolio_id" value=")").number(portfolioId).raw(R"(">)");
}

// Refuses, before anything is sent, a file the server would refuse for its size, and a form
// with neither a file nor pasted text.
constexpr html::Literal kImportScript = R"JS(<script>
document.addEventListener('DOMContentLoaded', function () {
  var form = document.getElementById('import-form');
  if (!form) return;
  form.addEventListener('submit', function (event) {
    var file = document.getElementById('import-file');
    var text = document.getElementById('import-text');
    var error = document.getElementById('import-error');
    var max = Number(form.getAttribute('data-max-bytes'));
    var message = '';
    var chosen = file && file.files && file.files.length > 0 ? file.files[0] : null;
    // The browser sends the text's line breaks as CRLF, in UTF-8.
    var pasted = text ? new TextEncoder().encode(text.value.replace(/\r?\n/g, '\r\n')).length : 0;
    if (chosen && chosen.size > max) {
      message = form.getAttribute('data-too-large');
    } else if (pasted + (chosen ? chosen.size : 0) > max) {
      message = 'Der eingefügte Text ist größer als 1 MiB. Bitte teilen Sie ihn in kleinere Teile auf.';
    } else if (!chosen && (!text || text.value.trim() === '')) {
      message = 'Bitte wählen Sie eine Datei oder fügen Sie den Inhalt einer CSV-Datei ein.';
    }
    if (message) {
      event.preventDefault();
      error.textContent = message;
      error.classList.remove('d-none');
    } else {
      error.classList.add('d-none');
    }
  });
});
</script>)JS";

// Gives for example "3 Zeilen: 2 neu, 1 bereits vorhanden, 0 fehlerhaft". Skipped rows come from a
// counter of their own and are mentioned only when there are some.
void writeSummaryLine(html::Writer& w, const ImportPreview& p) {
    w.text(fmt::format("{} {}: {} neu, {} bereits vorhanden, {} fehlerhaft", p.rows.size(),
                       p.rows.size() == 1 ? "Zeile" : "Zeilen", p.newRows, p.duplicateRows,
                       p.errorRows));
    if (p.skippedRows > 0) w.text(fmt::format(", {} übersprungen", p.skippedRows));
}

// The hidden fields that carry the file from one step to the next.
void writeCarriedFile(html::Writer& w, const ImportPreview& p) {
    writePortfolioField(w, p.portfolio.ID);
    // Browsers turn line breaks in posted fields into CRLF; p.content has its breaks encoded
    // already, so the file comes back unchanged.
    w.raw(R"(<input type="hidden" name="content")").attr("value", p.content).raw(">");
}

// Decides only which fields get a red star. The selects themselves have no required attribute, so
// the browser also posts a starred field left without a column, as when a total replaces the
// price.
bool isRequiredField(csv::Field f) {
    return f == csv::Field::Date || f == csv::Field::Type || f == csv::Field::Stock ||
           f == csv::Field::Amount || f == csv::Field::Price;
}

// What the select of a field says about it beside its name.
std::string_view fieldHint(csv::Field f) {
    // Each hint begins with a blank because it follows the label directly. Fields without a hint
    // get an empty span.
    switch (f) {
        case csv::Field::Stock:
            return " (Symbol; oder ISIN/WKN)";
        case csv::Field::Price:
            return " (pro Stück; oder Gesamtbetrag)";
        case csv::Field::Total:
            return " (statt eines Preises)";
        default:
            return "";
    }
}

// One key yields three attributes: the id "map-" + key, which the label's for must match, the
// posted name "map_" + key, and data-field. The posted value is the zero-based column index, or
// empty for no column.
void writeColumnSelect(html::Writer& w, const ImportMappingStep& m, csv::Field f) {
    const std::string key(csv::fieldKey(f));
    w.raw(R"(<div class="row g-2 mb-2 align-items-center"><label class="col-12 col-sm-5 )"
          R"(col-form-label")")
        .attr("for", "map-" + key)
        .raw(">")
        .text(csv::fieldLabel(f));
    if (isRequiredField(f)) w.raw(R"( <span class="text-danger">*</span>)");
    w.raw(R"(<span class="text-muted small">)").text(fieldHint(f)).raw("</span>");
    w.raw(R"(</label><div class="col-12 col-sm-7"><select class="form-select")")
        .attr("id", "map-" + key)
        .attr("name", "map_" + key)
        .attr("data-field", key)
        .raw(R"(><option value="">— keine Spalte —</option>)");
    // Optional: when no column is chosen, no option is marked selected and the browser falls back
    // to the first one, "— keine Spalte —".
    const auto& chosen = m.mapping.column(f);
    for (std::size_t c = 0; c < m.headers.size(); ++c) {
        // A column without a heading is named by its position counted from 1, while the option's
        // value counts from 0: c = 2 shows "Spalte 3" and posts "2".
        std::string label = m.headers[c].empty() ? fmt::format("Spalte {}", c + 1) : m.headers[c];
        // The first sample row may have fewer cells than the header line, hence the check of c
        // before the access. A heading "Preis" with the cell "185,50" becomes "Preis (z. B.
        // 185,50)".
        if (!m.samples.empty() && c < m.samples[0].size() && !m.samples[0][c].empty())
            label += " (z. B. " + m.samples[0][c] + ")";
        w.raw("<option").attr("value", std::to_string(c));
        if (chosen && *chosen == c) w.raw(" selected");
        w.raw(">").text(label).raw("</option>");
    }
    w.raw("</select></div></div>");
}

void writeTypeWords(html::Writer& w, const ImportMappingStep& m) {
    // Without words the whole section is left out, the warning about too many words included.
    if (m.typeWords.empty()) return;
    w.raw(R"(<h4 class="mt-4">Typen der Datei</h4><p class="text-muted small">Wählen Sie für )"
          R"(jedes Wort der Typ-Spalte, was es bedeutet. Ein- und Auszahlungen, Zinsen und )"
          R"(Ähnliches werden übersprungen.</p><div class="table-responsive"><table )"
          R"(class="table table-sm table-vcenter"><thead><tr><th>In der Datei</th>)"
          R"(<th class="text-end">Zeilen</th><th>Bedeutung</th></tr></thead><tbody>)");
    // The row index ties two fields together: word_0 holds the word as the file spells it, type_0
    // the meaning chosen for it. Both must keep the same index for the pair to be matched.
    for (std::size_t i = 0; i < m.typeWords.size(); ++i) {
        const auto& word = m.typeWords[i];
        const std::string index = std::to_string(i);
        w.raw("<tr><td>")
            .text(word.word)
            .raw(R"(<input type="hidden")")
            .attr("name", "word_" + index)
            .attr("value", word.word)
            .raw(R"(></td><td class="text-end">)")
            .number(static_cast<std::uint64_t>(word.rows))
            .raw(R"(</td><td><select class="form-select form-select-sm" required)")
            .attr("name", "type_" + index)
            .attr("aria-label", "Bedeutung von " + word.word)
            .raw(">");
        // A word with no known type starts on an option with an empty value, which the select's
        // required attribute refuses, so the browser holds the form back until a meaning is
        // chosen. With a known type the placeholder is not offered.
        if (!word.type) w.raw(R"(<option value="" selected>Bitte wählen</option>)");
        for (const auto& choice : csv::kTypeChoices) {
            // The choice with an empty type is posted as "SKIP", because an empty value would look
            // like the unanswered placeholder and be refused by required.
            std::string value = choice.type.empty() ? "SKIP" : std::string(choice.type);
            w.raw("<option").attr("value", value);
            // Compares with choice.type and not with the posted value: a word whose type is set
            // but empty selects "SKIP", a word with no type set selects none of these.
            if (word.type && *word.type == choice.type) w.raw(" selected");
            w.raw(">").text(choice.label).raw("</option>");
        }
        w.raw("</select></td></tr>");
    }
    w.raw("</tbody></table></div>");
    if (m.tooManyTypeWords)
        w.raw(R"(<div class="alert alert-warning" role="alert">Die Typ-Spalte enthält mehr als )")
            .number(static_cast<std::uint64_t>(csv::kMaxTypeWords))
            .raw(R"( verschiedene Wörter; Zeilen mit weiteren Wörtern gelten als fehlerhaft. )"
                 R"(Haben Sie die richtige Spalte gewählt?</div>)");
}

void writeMappingStep(html::Writer& w, const ImportPreview& p) {
    // Dereferenced without a check, so the caller must make sure that mappingStep is set;
    // PortfolioImportContent does.
    const ImportMappingStep& m = *p.mappingStep;
    w.raw(R"(<div class="card mb-3"><div class="card-header"><h3 class="card-title">Spalten )"
          R"(zuordnen</h3></div><div class="card-body">)");
    // With missing fields the box lists their labels, joined by commas; with none, the user is
    // only asked to check the assignment.
    if (!m.missing.empty()) {
        std::string names;
        for (csv::Field f : m.missing)
            names += (names.empty() ? "" : ", ") + std::string(csv::fieldLabel(f));
        w.raw(R"(<div class="alert alert-info" role="alert">Nicht alle Spalten wurden erkannt )"
              R"((es fehlen: )")
            .text(names)
            .raw(R"(). Bitte wählen Sie für jedes Pflichtfeld (*) die Spalte der Datei.</div>)");
    } else {
        w.raw(
            R"(<p class="text-muted">Prüfen Sie, welche Spalte der Datei welchen Wert )"
            R"(enthält. Die Zuordnung wird für Dateien mit derselben Kopfzeile gespeichert.</p>)");
    }
    // Multipart sends the carried file content as it is, whereas the default form encoding would
    // turn many characters into three bytes each and swell the request.
    w.raw(R"(<form id="import-mapping" action="/portfolio/import" method="POST" )"
          R"(enctype="multipart/form-data">)");
    writeCarriedFile(w, p);
    // Marks the post as an answered mapping step; the confirm form sends confirm and the way back
    // sends remap to the same URL.
    w.raw(R"(<input type="hidden" name="mapping_step" value="1">)");
    for (csv::Field f : csv::kFields) writeColumnSelect(w, m, f);
    w.raw(R"(<label class="form-check mt-2"><input class="form-check-input" type="checkbox" )"
          R"(name="total_costs" value="1")");
    // An unticked box posts nothing at all, so the absence of total_costs means no.
    if (m.mapping.totalIncludesCosts) w.raw(" checked");
    w.raw(R"(><span class="form-check-label">Der Gesamtbetrag enthält Gebühr und Steuern</span>)"
          R"(</label>)");
    // Shown when the order must be asked, and also when it is already known, so that the known
    // order is posted again and can be corrected. It stays away only when the order is unknown and
    // need not be asked.
    if (m.askDateOrder || m.mapping.dateOrder != csv::DateOrder::Unknown) {
        w.raw(R"(<div class="row g-2 mt-2 align-items-center"><label class="col-12 col-sm-5 )"
              R"(col-form-label" for="date-order">Datumsformat <span class="text-danger">*)"
              R"(</span></label><div class="col-12 col-sm-7"><select class="form-select" )"
              R"(id="date-order" name="date_order" required>)");
        // Like the type words, an open order starts on an empty option that required refuses. A
        // date such as 03/04/2025 fits both readings, so none is preselected.
        if (m.mapping.dateOrder == csv::DateOrder::Unknown)
            w.raw(R"(<option value="" selected>Bitte wählen</option>)");
        w.raw(R"(<option value="d")");
        if (m.mapping.dateOrder == csv::DateOrder::DayFirst) w.raw(" selected");
        w.raw(R"(>Tag/Monat/Jahr (31/12/2024)</option><option value="m")");
        if (m.mapping.dateOrder == csv::DateOrder::MonthFirst) w.raw(" selected");
        w.raw(">Monat/Tag/Jahr (12/31/2024)</option></select></div></div>");
    }
    writeTypeWords(w, m);
    w.raw(R"(<div class="btn-list mt-3"><button type="submit" class="btn btn-primary">)"
          R"(Vorschau anzeigen</button><a class="btn btn-outline-secondary")")
        .href("/portfolio/" + std::to_string(p.portfolio.ID))
        .raw(">Abbrechen</a></div></form></div></div>");
}

// The securities found by ISIN, their symbols editable: part of the confirm form.
void writeIsins(html::Writer& w, const ImportPreview& p) {
    if (p.isins.empty()) return;
    w.raw(R"(<h4 class="mt-3">Wertpapiere nach ISIN/WKN</h4><p class="text-muted small">Die )"
          R"(Symbole hat der Kursdienst gefunden; Sie können sie ändern. Zeilen ohne Symbol )"
          R"(werden übersprungen.</p><div class="table-responsive"><table class="table table-sm )"
          R"(table-vcenter"><thead><tr><th>ISIN/WKN</th><th>Name</th><th>Symbol</th></tr>)"
          R"(</thead><tbody>)");
    // As with the type words, the index pairs the fields: isin_0 names the security and
    // isin_symbol_0 the symbol for it.
    for (std::size_t i = 0; i < p.isins.size(); ++i) {
        const auto& e = p.isins[i];
        const std::string index = std::to_string(i);
        w.raw("<tr><td>")
            .text(e.isin)
            .raw(R"(<input type="hidden")")
            .attr("name", "isin_" + index)
            .attr("value", e.isin)
            .raw("></td><td>");
        // Only the name column depends on the lookup; the symbol field follows in either case, so
        // a symbol can be typed in for a security that was not found.
        if (e.found)
            w.text(e.name);
        else
            w.raw(R"(<span class="text-danger">nicht gefunden</span>)");
        w.raw(R"(</td><td><input type="text" class="form-control form-control-sm")")
            .attr("name", "isin_symbol_" + index)
            .attr("value", e.symbol)
            .attr("aria-label", "Symbol für " + e.isin)
            .raw(R"( placeholder="Symbol eingeben"></td></tr>)");
    }
    w.raw("</tbody></table></div>");
}

// The way back from the preview to the mapping step.
void writeRemapForm(html::Writer& w, const ImportPreview& p) {
    // A form of its own, which writeAlerts places ahead of the confirm form: HTML does not allow
    // one form inside another. The class d-inline keeps its button in the line of the sentence
    // before it.
    w.raw(R"(<form class="d-inline" action="/portfolio/import" method="POST" )"
          R"(enctype="multipart/form-data">)");
    writeCarriedFile(w, p);
    // Hands back the mapping the rows were read with, together with remap=1 as the marker of this
    // step.
    w.raw(R"(<input type="hidden" name="mapping")")
        .attr("value", p.mapping)
        .raw(R"(><input type="hidden" name="remap" value="1"><button type="submit" )"
             R"(class="btn btn-link p-0 align-baseline">Zuordnung ändern</button></form>)");
}

// The messages are independent of each other and several can appear at once. Only the block on
// layout and mapping picks one of several cases.
void writeAlerts(html::Writer& w, const ImportPreview& p) {
    if (!p.fileError.empty())
        w.raw(R"(<div class="alert alert-danger" role="alert">)").text(p.fileError).raw("</div>");
    if (!p.notice.empty())
        w.raw(R"(<div class="alert alert-warning" role="alert">)").text(p.notice).raw("</div>");
    if (p.tooLargeToConfirm)
        w.raw(R"(<div class="alert alert-danger" role="alert">Die Datei ist zu groß, um sie in )"
              R"(einem Schritt zu importieren. Bitte teilen Sie sie in kleinere Dateien auf.)"
              R"(</div>)");
    if (p.feeAndTaxesDropped)
        w.raw(R"(<div class="alert alert-info" role="alert">Die Datei enthält Gebühren oder )"
              R"(Steuern. Dieses Programm speichert keine Gebühren und Steuern; diese Spalten )"
              R"(werden nicht übernommen.</div>)");
    // A file error or an open mapping step gets no link back to the mapping. Otherwise the link is
    // written in either branch, and a remembered mapping is named in preference to a recognised
    // layout.
    if (!p.fileError.empty() || p.mappingStep) {
        // Neither a layout nor a mapping to speak of.
    } else if (p.rememberedMapping || !p.layout.empty()) {
        w.raw(R"(<div class="alert alert-info" role="alert">)");
        if (p.rememberedMapping)
            w.raw("Verwendet wird die Zuordnung, die Sie für diese Kopfzeile gespeichert haben. ");
        else
            w.raw("Erkannt: ").text(p.layout).raw(". ");
        writeRemapForm(w, p);
        w.raw("</div>");
    } else {
        // Reached when neither a remembered mapping nor a layout applies; the assignment can still
        // be changed from here.
        w.raw(R"(<div class="small text-muted mb-2">Alle Spalten wurden erkannt. )");
        writeRemapForm(w, p);
        w.raw("</div>");
    }
    if (p.lookedUpCurrencies)
        w.raw(R"(<div class="alert alert-info" role="alert">Wo die Datei keine Währung )"
              R"(angibt, wurde die Handelswährung beim Kursdienst erfragt.</div>)");
    // The symbols are joined into one text, "A, B" for two, so that a single box covers them all.
    if (!p.fallbackStocks.empty()) {
        std::string stocks;
        for (const auto& s : p.fallbackStocks) stocks += (stocks.empty() ? "" : ", ") + s;
        w.raw(R"(<div class="alert alert-warning" role="alert">Für )")
            .text(stocks)
            .raw(" konnte keine Währung ermittelt werden; verwendet wird die Basiswährung ")
            .text(p.portfolio.BaseCurrency)
            .raw(", die Zeilen werden als „Währung geschätzt“ markiert.</div>");
    }
    if (!p.unknownStocks.empty()) {
        std::string stocks;
        for (const auto& s : p.unknownStocks) stocks += (stocks.empty() ? "" : ", ") + s;
        // A stock no longer traded is real history: its rows are kept, with a word of warning.
        w.raw(R"(<div class="alert alert-warning" role="alert" data-unknown-stocks>)"
              R"(Unbekanntes Wertpapier: )")
            .text(stocks)
            .raw(
                " – der Kursdienst kennt diese Symbole nicht (etwa nicht mehr gehandelt oder "
                "vertippt). Ihre Zeilen werden trotzdem übernommen, in der Basiswährung ")
            .text(p.portfolio.BaseCurrency)
            .raw(" und als „Währung geschätzt“ markiert; prüfen Sie die Symbole.</div>");
    }
    // Here just the number of securities is known to the page, not their symbols, so unlike the
    // two boxes above it lists no names.
    if (p.unaskedStocks > 0)
        w.raw(R"(<div class="alert alert-warning" role="alert">Für )")
            .text(std::to_string(p.unaskedStocks))
            .raw(" weitere Wertpapiere wurde die Währung nicht erfragt (höchstens ")
            .text(std::to_string(p.maxLookups))
            .raw(" je Datei); verwendet wird die Basiswährung ")
            .text(p.portfolio.BaseCurrency)
            .raw(". Eine Spalte „Währung“ in der Datei legt die Währung jeder Zeile fest.</div>");
}

// The label is written raw and must therefore be finished HTML, which the type html::Literal asks
// for; text from a file does not belong here. With required set, the browser submits the form only
// once the box is ticked.
void writeCheckbox(html::Writer& w, html::Literal name, html::Literal label, bool checked,
                   bool required) {
    w.raw(R"(<label class="form-check"><input class="form-check-input" type="checkbox")")
        .attr("name", name.view())
        .raw(R"( value="1")");
    if (checked) w.raw(" checked");
    if (required) w.raw(" required");
    w.raw(R"(><span class="form-check-label">)").raw(label).raw("</span></label>");
}

// Posts again what the preview was made from: the content, the currencies already looked up and
// the mapping. A value the confirm needs must have a field in this form, or it is lost between the
// two requests.
void writeConfirmForm(html::Writer& w, const ImportPreview& p) {
    w.raw(R"(<div class="card mb-3"><div class="card-body">)"
          R"(<form action="/portfolio/import" method="POST" enctype="multipart/form-data">)");
    writePortfolioField(w, p.portfolio.ID);
    w.raw(R"(<input type="hidden" name="confirm" value="1">)"
          R"(<input type="hidden" name="content")")
        .attr("value", p.content)
        .raw(R"(><input type="hidden" name="currencies")")
        .attr("value", p.currencies)
        .raw(R"(><input type="hidden" name="mapping")")
        .attr("value", p.mapping)
        .raw(">");
    // Sent only when the user chose the mapping, so that the confirm can tell a chosen mapping
    // from one that was merely recognised.
    if (p.mappingChosen) w.raw(R"(<input type="hidden" name="mapping_chosen" value="1">)");
    // Optional, unlike the box for faulty rows below: leaving it empty does not hold the form
    // back.
    if (p.duplicateRows > 0)
        writeCheckbox(w, "import_duplicates", "Duplikate trotzdem importieren", p.importDuplicates,
                      false);
    writeIsins(w, p);
    // Required: while the file has faulty rows, the browser does not send the confirm until the
    // user agrees to leave them out.
    if (p.errorRows > 0)
        writeCheckbox(w, "skip_errors", "Fehlerhafte Zeilen überspringen", p.skipErrors, true);
    // Duplicates count as valid because the box above can include them: 0 new and 3 duplicate rows
    // leave the button enabled, 0 and 0 disable it whatever the number of faulty rows.
    const bool nothingValid = p.newRows + p.duplicateRows == 0;
    w.raw(R"(<div class="btn-list mt-2"><button type="submit" class="btn btn-primary")");
    if (nothingValid || p.tooLargeToConfirm) w.raw(" disabled");
    w.raw(R"(>Importieren</button><a class="btn btn-outline-secondary")")
        .href("/portfolio/" + std::to_string(p.portfolio.ID))
        .raw(">Abbrechen</a></div></form></div></div>");
}

void writeRow(html::Writer& w, const ImportPreviewRow& row, bool showFeeAndTaxes) {
    w.raw("<tr><td class=\"text-muted\">")
        .number(static_cast<std::uint64_t>(row.line))
        .raw("</td>");
    if (row.status == ImportPreviewRow::Status::Error) {
        // The error text spans all columns after the line number. The table has 8 columns, or 10
        // with fee and taxes, which leaves 7 or 9; a new column in writeRowsCard must be counted
        // here too.
        w.raw(showFeeAndTaxes ? html::Literal(R"(<td colspan="9" class="text-danger">)")
                              : html::Literal(R"(<td colspan="7" class="text-danger">)"))
            .text(row.error)
            .raw("</td></tr>");
        // A faulty row ends here, so the fields of its activity are not read.
        return;
    }
    const model::Activity& a = row.activity;
    w.raw("<td>").text(platform::germanDate(a.Date)).raw("</td><td>");
    writeTypeBadge(w, a.Type);
    w.raw("</td><td>")
        .text(a.Stock)
        .raw(R"(</td><td class="text-end">)")
        .text(platform::defaultNumberText(a.Amount))
        .raw(R"(</td><td class="text-end">)")
        .text(platform::defaultNumberText(a.Price))
        .raw("</td><td>")
        .text(a.Currency);
    if (a.CurrencyEstimated) writeEstimatedCurrencyBadge(w);
    w.raw("</td>");
    // These two cells must appear under the same condition as their headings in writeRowsCard, or
    // the status slips into the wrong column.
    if (showFeeAndTaxes)
        w.raw(R"(<td class="text-end">)")
            .text(platform::defaultNumberText(a.Fee))
            .raw(R"(</td><td class="text-end">)")
            .text(platform::defaultNumberText(a.Taxes))
            .raw("</td>");
    // Error rows have returned above, so every status other than Duplicate is shown as new.
    if (row.status == ImportPreviewRow::Status::Duplicate)
        w.raw(R"(<td><span class="badge bg-yellow-lt">bereits vorhanden</span></td></tr>)");
    else
        w.raw(R"(<td><span class="badge bg-green-lt">neu</span></td></tr>)");
}

// The headings fix the order of the cells that writeRow fills; change both together.
void writeRowsCard(html::Writer& w, const ImportPreview& p) {
    w.raw(R"(<div class="card"><div class="card-header"><h3 class="card-title">Vorschau</h3>)"
          R"(</div><div class="table-responsive"><table class="table table-sm table-vcenter )"
          R"(card-table"><thead><tr><th>Zeile</th><th>Datum</th><th>Typ</th><th>Wertpapier</th>)"
          R"(<th class="text-end">Anzahl</th><th class="text-end">Preis</th><th>Währung</th>)");
    if (p.showFeeAndTaxes)
        w.raw(R"(<th class="text-end">Gebühr</th><th class="text-end">Steuern</th>)");
    w.raw("<th>Status</th></tr></thead><tbody>");
    for (const auto& row : p.rows) {
        // Once the writer has failed, formatting the remaining rows of a long file would be wasted
        // work. The failure itself is reported by w.status() at the end of the page.
        if (!w.ok()) break;
        writeRow(w, row, p.showFeeAndTaxes);
    }
    w.raw("</tbody></table></div></div>");
}

html::Component PortfolioImportContent(ImportPreview preview) {
    // The closure owns the preview, so everything the functions below read through references to p
    // lives as long as the closure does.
    return [p = std::move(preview)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-fluid mt-4"><div class="page-header"><div class="row )"
              R"(align-items-center"><div class="col"><div class="page-pretitle">)"
              R"(Transaktionen importieren</div><h2 class="page-title">)")
            .text(p.portfolio.Name)
            .raw(" (")
            .text(p.portfolio.BaseCurrency)
            .raw(R"()</h2>)");
        // The counts describe planned rows, so they are left out when the file could not be read
        // or its columns are still being assigned.
        if (p.fileError.empty() && !p.mappingStep) {
            w.raw(R"(<div class="page-subtitle">)");
            writeSummaryLine(w, p);
            w.raw("</div>");
        }
        w.raw(R"(</div><div class="col-auto ms-auto"><a class="btn btn-outline-secondary")")
            .href("/portfolio/" + std::to_string(p.portfolio.ID))
            .raw(R"(>Zurück zum Portfolio</a></div></div></div><div class="mt-3">)");
        writeAlerts(w, p);
        // The mapping step takes precedence over the rows. With a file error and no mapping step
        // neither branch runs, and the page consists of the alerts and the link back to the
        // portfolio.
        if (p.mappingStep) {
            writeMappingStep(w, p);
        } else if (p.fileError.empty()) {
            writeConfirmForm(w, p);
            writeRowsCard(w, p);
        }
        w.raw("</div></div>");
        return w.status();
    };
}

}  // namespace

// Keeps 4096 bytes of the request for field names, multipart boundaries and the small fields: a
// body limit of 1,048,576 would give 1,044,480. The limit is the one a default-constructed
// ServerLimits holds, and it must exceed 4096, since the unsigned subtraction would otherwise wrap
// to a huge number.
std::size_t importFileMaxBytes() {
    constexpr std::size_t kFormRoom = 4096;
    return http::ServerLimits{}.maxBodyBytes - kFormRoom;
}

// The import button only opens the element with the id importModal, so the page must also contain
// the output of writeImportDialog.
html::Writer& writeTransferButtons(html::Writer& w, std::uint64_t portfolioId) {
    // Shared by both export links: for id 7 the main button leads to /portfolio/export?id=7 and
    // the menu entry appends &format=excel-de.
    const std::string path = "/portfolio/export?id=" + std::to_string(portfolioId);
    return w.raw(R"(<div class="btn-group"><a class="btn btn-outline-secondary")")
        .href(path)
        .raw(R"( download>Exportieren</a><button type="button" class="btn btn-outline-secondary )"
             R"(dropdown-toggle dropdown-toggle-split" data-bs-toggle="dropdown" )"
             R"(aria-expanded="false" aria-label="Weitere Exportformate"></button>)"
             R"(<div class="dropdown-menu dropdown-menu-end"><a class="dropdown-item")")
        .href(path + "&format=excel-de")
        .raw(R"( download>für Excel (deutsch)</a></div></div>)"
             R"(<button type="button" class="btn btn-outline-secondary" data-bs-toggle="modal" )"
             R"(data-bs-target="#importModal">Importieren</button>)");
}

html::Writer& writeImportDialog(html::Writer& w, std::uint64_t portfolioId, std::size_t maxBytes) {
    components::modalBegin(w, "importModal", "Transaktionen importieren");
    // The limit and its message travel as data attributes because the script is a constant and
    // cannot have values written into it. The script also looks up the ids import-form,
    // import-file, import-text and import-error, so renaming one here means renaming it there, and
    // the dialog may appear only once on a page.
    w.raw(R"(<form id="import-form" action="/portfolio/import" method="POST" )"
          R"(enctype="multipart/form-data" data-dialog-form)")
        .attr("data-max-bytes", std::to_string(maxBytes))
        .attr("data-too-large", kImportTooLargeText)
        .raw(R"(><div class="modal-body">)");
    writePortfolioField(w, portfolioId);
    // The names file and text are what gets posted, and neither field is marked required because
    // one of them is enough; the script checks that. In the placeholder, &#10; is a line break
    // between the heading line and the sample row.
    w.raw(R"(<div class="mb-3"><label for="import-file" class="form-label">CSV-Datei</label>)"
          R"(<input type="file" class="form-control" id="import-file" name="file" )"
          R"(accept=".csv,text/csv,text/plain"></div>)"
          R"(<div class="mb-3"><label for="import-text" class="form-label">)"
          R"(oder Inhalt einfügen</label><textarea class="form-control font-monospace" )"
          R"(id="import-text" name="text" rows="5" )"
          R"(placeholder="Datum;Typ;Wertpapier;Anzahl;Preis&#10;01.07.2025;Kauf;AAPL;10;185,50">)"
          R"(</textarea></div>)"
          R"(<div class="small text-muted">Die erste Zeile nennt die Spalten: Datum, Typ, )"
          R"(Wertpapier, Anzahl und Preis, dazu wahlweise Währung, Gebühr, Steuern und Notiz )"
          R"((deutsch oder englisch). Getrennt durch Komma oder Semikolon; höchstens 1 MiB und )"
          R"(10.000 Zeilen. Vor dem Speichern sehen Sie eine Vorschau.</div>)"
          R"(<div class="alert alert-danger mt-3 d-none" id="import-error" role="alert"></div>)"
          R"(</div>)");
    // The form is closed only after the footer, so the footer lies inside it, and before modalEnd,
    // so the tags nest properly.
    components::modalFooter(w, "Vorschau anzeigen").raw("</form>");
    components::modalEnd(w);
    // The script measures pasted text as it will be sent: an "ä" and a line break count 4 bytes,
    // two for the letter in UTF-8 and two for CRLF. A file that fits by itself is still refused
    // when file and text together exceed the limit, with the message about the text.
    return w.raw(kImportScript);
}

html::Component PortfolioImport(bool authenticated, std::string username, ImportPreview preview,
                                std::vector<model::Portfolio> portfolios) {
    // Read before the call, since preview is moved from among the arguments and their order of
    // evaluation is not fixed.
    std::string title = "Import: " + preview.portfolio.Name;
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  PortfolioImportContent(std::move(preview)),
                                  std::move(portfolios));
}

}  // namespace templates

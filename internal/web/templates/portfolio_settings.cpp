/*
 * Renders the management page of one portfolio as two cards: a form that posts name and
 * description to /portfolio/update, and a delete button whose dialog posts to /portfolio/delete.
 * PortfolioSettings builds the title and hands the portfolio to PortfolioSettingsContent, which
 * returns a closure; the markup is written when that closure is called with a Writer. Both forms
 * carry the portfolio's id in a hidden field, since neither URL names it. No step checks for a
 * failed write; the closure returns the writer's status once at the end.
 */
#include "internal/web/templates/portfolio_settings.h"

#include <string>

#include "internal/web/templates/components/back_link.h"
#include "internal/web/templates/components/icons.h"
#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/components/modal.h"

namespace templates {

namespace {

// The first literal leaves the input tag open so that attr can add the value; the last raw closes
// it.
void writePortfolioIdField(html::Writer& w, std::uint64_t id) {
    w.raw(R"(<input type="hidden" name="portfolio_id")").attr("value", std::to_string(id)).raw(">");
}

void writeEditCard(html::Writer& w, const model::Portfolio& p) {
    w.raw(R"(<div class="card mb-3"><div class="card-header"><h3 class="card-title">)"
          R"(Name und Beschreibung</h3></div><div class="card-body">)"
          R"(<form method="POST" action="/portfolio/update">)");
    writePortfolioIdField(w, p.ID);
    // A textarea takes its initial value from its content, so the description stands between the
    // tags with no blanks around it: they would be posted back as part of it. The base currency is
    // plain text, not a field, so this form does not post it.
    w.raw(R"(<div class="mb-3"><label class="form-label" for="settings-name">Portfolio Name)"
          R"(</label><input type="text" class="form-control" id="settings-name" name="name" )"
          R"(required)")
        .attr("value", p.Name)
        .raw(R"(></div><div class="mb-3"><label class="form-label" for="settings-description">)"
             R"(Beschreibung (optional)</label><textarea class="form-control" )"
             R"(id="settings-description" name="description" rows="3" )"
             R"(placeholder="Beschreibung des Portfolios...">)")
        .text(p.Description)
        .raw(R"(</textarea></div><div class="form-hint mb-3">Die Basiswährung )")
        .text(p.BaseCurrency)
        .raw(R"( bleibt, denn alle Beträge des Portfolios sind in ihr gerechnet.</div>)"
             R"(<button type="submit" class="btn btn-primary">Speichern</button></form></div>)"
             R"(</div>)");
}

// Only 1 takes the singular: 1 gives "1 Transaktion", 0 gives "0 Transaktionen".
std::string transactionsText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " Transaktion" : " Transaktionen");
}

// The card's button submits nothing, it only opens the dialog; the deletion is posted by the form
// inside that dialog. Both texts use the same count.
void writeDeleteCard(html::Writer& w, const model::Portfolio& p) {
    const std::string count = transactionsText(p.Activities.size());
    w.raw(R"(<div class="card mb-3 border-danger"><div class="card-header"><h3 )"
          R"(class="card-title text-danger">Portfolio löschen</h3></div><div class="card-body">)"
          R"(<p>Das Portfolio verschwindet mit seinen )")
        .text(count)
        .raw(R"( aus allen Übersichten. Laden Sie vorher die Transaktionen herunter (Export), )"
             R"(wenn Sie sie behalten möchten.</p><button type="button" class="btn btn-danger" )"
             R"(data-bs-toggle="modal" data-bs-target="#deletePortfolioModal">)");
    components::writeIcon(w, components::Icon::Trash);
    w.raw("Portfolio löschen…</button></div></div>");

    // The id must equal the data-bs-target of the button above without its "#", or the button
    // opens nothing.
    components::modalBegin(w, "deletePortfolioModal", "Portfolio löschen?",
                           components::ModalSize::Small);
    // The form spans body and footer, so the submit button in the footer belongs to it.
    // "Abbrechen" has type="button" because a button inside a form submits it by default.
    w.raw(R"(<form method="POST" action="/portfolio/delete"><div class="modal-body">)"
          R"(<p id="delete-portfolio-question">Möchten Sie das Portfolio „)")
        .text(p.Name)
        .raw("“ mit ")
        .text(count)
        .raw(" wirklich löschen?</p></div>");
    writePortfolioIdField(w, p.ID);
    w.raw(R"(<div class="modal-footer"><button type="button" class="btn me-auto" )"
          R"(data-bs-dismiss="modal">Abbrechen</button><button type="submit" )"
          R"(class="btn btn-danger">Löschen</button></div></form>)");
    components::modalEnd(w);
}

}  // namespace

html::Component PortfolioSettingsContent(model::Portfolio portfolio) {
    // The closure owns the portfolio, so it may run after the caller's object is gone.
    return [p = std::move(portfolio)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-fluid mt-4"><div class="page-header"><div class="row )"
              R"(align-items-center"><div class="col">)");
        components::writeBackToPortfolio(w, p.ID, p.Name)
            .raw(R"(<h2 class="page-title">Portfolio verwalten</h2></div></div></div>)"
                 R"(<div class="row mt-3"><div class="col-12 col-lg-8 col-xl-6">)");
        writeEditCard(w, p);
        writeDeleteCard(w, p);
        w.raw("</div></div></div>");
        return w.status();
    };
}

html::Component PortfolioSettings(bool authenticated, std::string username,
                                  model::Portfolio portfolio,
                                  std::vector<model::Portfolio> portfolios) {
    // Built before the call because portfolio is moved from in the argument list, where the order
    // of evaluation is not fixed.
    std::string title = "Verwalten: " + portfolio.Name;
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  PortfolioSettingsContent(std::move(portfolio)),
                                  std::move(portfolios));
}

}  // namespace templates

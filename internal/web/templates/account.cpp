/*
 * Writes the account page as three cards: changing the password, downloading the data and deleting
 * the account with its dialog. Account puts the content into the page frame, and AccountContent
 * returns a component that owns its data and writes the cards when it is run. The helpers write to
 * the same writer one after another and don't report errors themselves; the writer's status is
 * returned at the end. Fixed markup goes through raw, while the user's name and address go through
 * text.
 */
#include "internal/web/templates/account.h"

#include "internal/web/templates/components/icons.h"
#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/components/modal.h"

namespace templates {

namespace {

// The id ties the label to its input, and the name is the key under which the form posts the
// value. The parameters are literals because they are written raw, so a value known only at run
// time doesn't belong here.
void writePasswordField(html::Writer& w, html::Literal id, html::Literal name, html::Literal label,
                        html::Literal autocomplete, bool isNew) {
    w.raw(R"(<div class="mb-3"><label class="form-label" for=")")
        .raw(id)
        .raw(R"(">)")
        .raw(label)
        .raw(R"(</label><input type="password" class="form-control" id=")")
        .raw(id)
        .raw(R"(" name=")")
        .raw(name)
        .raw(R"(" autocomplete=")")
        .raw(autocomplete)
        .raw(R"(" required)");
    // The minimum is set for new passwords alone; on a current password it would stop a user whose
    // existing one is shorter from submitting the form. It binds the browser's form and not what
    // the route receives.
    if (isNew) w.raw(R"( minlength="8")");
    w.raw("></div>");
}

void writePasswordCard(html::Writer& w, bool changed) {
    w.raw(R"(<div class="card mb-3"><div class="card-header"><h3 class="card-title">)"
          R"(Passwort ändern</h3></div><div class="card-body">)");
    if (changed)
        w.raw(R"(<div class="alert alert-success" role="status">Ihr Passwort wurde geändert.)"
              R"(</div>)");
    w.raw(R"(<form method="POST" action="/account/password" id="password-form">)");
    writePasswordField(w, "current-password", "current_password", "Aktuelles Passwort",
                       "current-password", false);
    // Both new fields carry the autocomplete value "new-password", which lets a password manager
    // offer a fresh password, while "current-password" above asks for the stored one. Whether the
    // repetition matches isn't checked in this markup.
    writePasswordField(w, "new-password", "new_password", "Neues Passwort", "new-password", true);
    writePasswordField(w, "new-password-repeat", "new_password_repeat",
                       "Neues Passwort wiederholen", "new-password", true);
    w.raw(R"(<div class="form-hint mb-3">Mindestens 8 Zeichen.</div>)"
          R"(<button type="submit" class="btn btn-primary">Passwort ändern</button>)"
          R"(</form></div></div>)");
}

// Shared by the data card and the deletion dialog, which differ in the classes alone. The download
// attribute makes the browser save the answer and stay on the page.
void writeDownloadLink(html::Writer& w, html::Literal classes) {
    w.raw(R"(<a class=")").raw(classes).raw(R"(" href="/account/export" download>)");
    w.raw("Alle Daten herunterladen (ZIP)</a>");
}

void writeDataCard(html::Writer& w) {
    w.raw(R"(<div class="card mb-3"><div class="card-header"><h3 class="card-title">)"
          R"(Meine Daten</h3></div><div class="card-body"><p>Das Archiv enthält für jedes )"
          R"(Portfolio eine CSV-Datei mit allen Transaktionen, im selben Format wie der Export )"
          R"(einer Portfolio-Seite; jede Datei lässt sich dort wieder importieren.</p>)");
    writeDownloadLink(w, "btn btn-outline-primary");
    w.raw("</div></div>");
}

void writeDeleteCard(html::Writer& w, const AccountPage& p) {
    // The singular is used for exactly 1, so zero takes the plural: one portfolio without entries
    // reads "1 Portfolio und 0 Transaktionen".
    w.raw(R"(<div class="card mb-3 border-danger"><div class="card-header"><h3 )"
          R"(class="card-title text-danger">Konto löschen</h3></div><div class="card-body"><p>)"
          R"(Löscht Ihr Konto mit )")
        .number(static_cast<std::uint64_t>(p.portfolios))
        .text(p.portfolios == 1 ? " Portfolio und " : " Portfolios und ")
        .number(p.transactions)
        .text(p.transactions == 1 ? " Transaktion" : " Transaktionen")
        .raw(R"( endgültig. Das lässt sich nicht rückgängig machen.</p>)"
             R"(<button type="button" class="btn btn-danger" data-bs-toggle="modal" )"
             R"(data-bs-target="#deleteAccountModal">)");
    components::writeIcon(w, components::Icon::Trash);
    w.raw("Konto löschen…</button></div></div>");

    // The id has to equal the button's data-bs-target above without its "#"; otherwise the button
    // opens nothing.
    components::modalBegin(w, "deleteAccountModal", "Konto endgültig löschen?");
    // The form opens before the dialog's body and closes after its footer, so that the submit
    // button in the footer belongs to it.
    w.raw(R"(<form method="POST" action="/account/delete"><div class="modal-body"><p>Ihr )"
          R"(Konto „)")
        .text(p.username)
        .raw(
            "“ wird mit allen Portfolios und Transaktionen endgültig gelöscht, und Sie werden "
            "abgemeldet. Laden Sie vorher Ihre Daten herunter, wenn Sie sie behalten möchten.</p>"
            R"(<p>)");
    writeDownloadLink(w, "btn btn-outline-primary w-100");
    w.raw("</p>");
    // This field also asks for the current password, but needs an id of its own: the password card
    // on the same page already uses "current-password", and a label would otherwise point to the
    // wrong input.
    writePasswordField(w, "delete-password", "password", "Passwort zur Bestätigung",
                       "current-password", false);
    // The cancel button has the type "button", because a button in a form submits it by default
    // and would here delete the account.
    w.raw(R"(</div><div class="modal-footer"><button type="button" class="btn me-auto" )"
          R"(data-bs-dismiss="modal">Abbrechen</button><button type="submit" )"
          R"(class="btn btn-danger">Endgültig löschen</button></div></form>)");
    components::modalEnd(w);
}

}  // namespace

html::Component AccountContent(AccountPage page) {
    // The page is moved into the closure because the writing happens later, when the caller's
    // object may be gone. The closure doesn't change it, so running the component twice writes the
    // same content.
    return [p = std::move(page)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-fluid mt-4"><div class="page-header"><div class="row )"
              R"(align-items-center"><div class="col"><h2 class="page-title">Mein Konto</h2>)"
              R"(<div class="page-subtitle">)")
            .text(p.username)
            .raw(" · ")
            .text(p.email)
            .raw(R"(</div></div></div></div><div class="row mt-3"><div class="col-12 )"
                 R"(col-lg-8 col-xl-6">)");
        writePasswordCard(w, p.passwordChanged);
        writeDataCard(w);
        writeDeleteCard(w, p);
        w.raw("</div></div></div>");
        return w.status();
    };
}

html::Component Account(bool authenticated, std::string username, AccountPage page,
                        std::vector<model::Portfolio> portfolios) {
    // The frame gets the user name separately from the one inside the page record, and each is
    // moved once from its own object.
    return components::PageLayout(authenticated, std::move(username), "Mein Konto",
                                  AccountContent(std::move(page)), std::move(portfolios));
}

}  // namespace templates

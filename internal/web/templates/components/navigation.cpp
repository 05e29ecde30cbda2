/*
 * Writes the sidebar and the dialogs that its buttons open. writeNavigation is the entry: it
 * writes the menu and the account block inside the aside, then the small script that works on
 * them, then the dialogs for a new portfolio, login and registration. The parts are tied together
 * by ids and attributes in the markup: data-bs-target names a dialog's id, data-nav names a menu
 * entry for the script, and data-dialog-form hands a form to the dialog script. A renamed id must
 * therefore be changed on both sides.
 */
#include "internal/web/templates/components/navigation.h"

#include "internal/web/templates/components/icons.h"
#include "internal/web/templates/components/modal.h"

namespace components {

namespace {

// The phone's menu button folds the sidebar's menu in and out (the style rules hide it on phones
// unless the sidebar carries "menu-open"); on wider screens the button is not shown.
// The entry of the page one is on is marked: the start page, any portfolio page, or a
// security's page and the list of them. Other pages (an unclaimed path shows the start page
// under its own address) mark none.
constexpr html::Literal kMenuToggleScript = R"JS(<script>
document.getElementById('sidebar-toggle').addEventListener('click', function (event) {
  var toggle = event.currentTarget;
  var open = toggle.closest('aside').classList.toggle('menu-open');
  toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
});
(function () {
  var path = location.pathname;
  var entry = path === '/' ? 'dashboard'
    : path === '/portfolio' || path.indexOf('/portfolio/') === 0 ? 'portfolio'
    : path === '/securities' || path === '/details' ? 'securities' : '';
  var item = entry && document.querySelector('#sidebar-menu [data-nav="' + entry + '"]');
  if (!item) return;
  item.classList.add('active');
  var link = item.querySelector('.nav-link');
  if (link) link.setAttribute('aria-current', 'page');
})();
</script>)JS";

// The menu is labelled by the element with the id portfolioDropdown, which writeMenu writes just
// before calling this.
void writePortfolioMenu(html::Writer& w, std::span<const model::Portfolio> portfolios) {
    w.raw(R"(<div class="dropdown-menu" aria-labelledby="portfolioDropdown">)");
    if (portfolios.empty()) {
        w.raw(R"(<span class="dropdown-item-text text-muted">Keine Portfolios vorhanden</span>)");
    } else {
        // A portfolio with ID 7 links to /portfolio/7, a path the menu script matches by its
        // prefix "/portfolio/" to mark the Portfolio entry. The name is data and goes through
        // text, not raw.
        for (const model::Portfolio& p : portfolios) {
            w.raw(R"(<a class="dropdown-item" href="/portfolio/)")
                .number(p.ID)
                .raw(R"(">)")
                .text(p.Name)
                .raw("</a>");
        }
    }
    // The divider and the create link follow in both cases, so a user without portfolios can still
    // start one here.
    w.raw(R"(<div class="dropdown-divider"></div>)");
    // The kit's modal behaviour opens the dialog and keeps the link from being followed.
    // The sidebar is narrow: the icon must not shrink away and a long label may wrap.
    w.raw(R"(<a class="dropdown-item text-wrap" href="/portfolio/new" data-bs-toggle="modal" )"
          R"(data-bs-target="#createPortfolioModal">)");
    // The classes given here replace the default, so "icon" has to be repeated for the icon to
    // keep the kit's styling.
    writeIcon(w, Icon::Plus, 24, "icon flex-shrink-0");
    w.raw("Neues Portfolio erstellen</a></div>");
}

void writeMenu(html::Writer& w, std::span<const model::Portfolio> portfolios) {
    w.raw(R"(<ul class="navbar-nav pt-lg-3">)");

    // The data-nav values in this list must match the names the menu script derives from the path,
    // here "dashboard" for "/". An entry whose value differs is simply not marked.
    w.raw(R"(<li class="nav-item" data-nav="dashboard"><a class="nav-link" href="/">)"
          R"(<span class="nav-link-icon d-md-none d-lg-inline-block">)");
    writeIcon(w, Icon::BarChart);
    w.raw(R"(</span><span class="nav-link-title">Dashboard</span></a></li>)");

    // This entry only opens the menu below it and leads to no page of its own. The list item
    // carries the dropdown class and must enclose both the toggle and the menu, so it is closed
    // only after writePortfolioMenu.
    w.raw(R"(<li class="nav-item dropdown" data-nav="portfolio">)"
          R"(<a class="nav-link dropdown-toggle" href="#" )"
          R"(id="portfolioDropdown" data-bs-toggle="dropdown" )"
          R"(role="button" aria-expanded="false">)"
          R"(<span class="nav-link-icon d-md-none d-lg-inline-block">)");
    writeIcon(w, Icon::ClipboardCheck);
    w.raw(R"(</span><span class="nav-link-title">Portfolio</span></a>)");
    writePortfolioMenu(w, portfolios);
    w.raw("</li>");

    // The entry links to /securities but is also marked on /details, the page of a single
    // security.
    w.raw(R"(<li class="nav-item" data-nav="securities"><a class="nav-link" href="/securities">)"
          R"(<span class="nav-link-icon d-md-none d-lg-inline-block">)");
    writeIcon(w, Icon::BuildingBank);
    w.raw(R"(</span><span class="nav-link-title">Wertpapiere</span></a></li>)");

    w.raw("</ul>");
}

void writeAccountBlock(html::Writer& w, bool authenticated) {
    w.raw(
        R"(<div id="login_buttons" class="mt-3" style="padding-left: 10px; padding-bottom: 10px;">)");
    if (authenticated) {
        // The account's own page: the password, the download of all data, the deletion.
        w.raw(R"(<a class="btn btn-outline-light w-100 mb-2" href="/account">Mein Konto</a>)");
        // Logging out is a POST and so needs a form rather than a link. The form has no
        // data-dialog-form, so the browser sends it itself and follows the server's answer.
        w.raw(R"(<form action="/user/logout" method="POST">)"
              R"(<button type="submit" class="btn btn-danger w-100">Logout</button></form>)");
    } else {
        // Both buttons only open dialogs; their targets are the ids given to modalBegin in
        // writeLoginModal and writeRegisterModal.
        w.raw(R"(<button type="button" class="btn btn-outline-primary w-100 mb-2" )"
              R"(data-bs-toggle="modal" data-bs-target="#loginModal">Login</button>)"
              R"(<button type="button" class="btn btn-primary w-100" )"
              R"(data-bs-toggle="modal" data-bs-target="#registerModal">Registrieren</button>)");
    }
    w.raw("</div>");
}

void writeCreatePortfolioModal(html::Writer& w) {
    modalBegin(w, "createPortfolioModal", "Neues Portfolio erstellen");
    // The first currency option has an empty value, so with "required" the browser refuses the
    // form until a real currency is chosen. The form opens around the body and must also enclose
    // the footer, whose submit button belongs to it.
    w.raw(
        R"(<form action="/portfolio/create" method="POST" data-dialog-form>)"
        R"(<div class="modal-body">)"
        R"(<div class="mb-3"><label for="portfolio-name" class="form-label">Portfolio Name</label>)"
        R"(<input type="text" class="form-control" id="portfolio-name" name="name" )"
        R"(placeholder="z.B. Mein Hauptportfolio" required></div>)"
        R"(<div class="mb-3"><label for="portfolio-currency" class="form-label">Basiswährung</label>)"
        R"(<select class="form-select" id="portfolio-currency" name="base_currency" required>)"
        R"(<option value="" selected>Wählen Sie eine Währung</option>)"
        R"(<option value="EUR">EUR - Euro</option>)"
        R"(<option value="USD">USD - US Dollar</option>)"
        R"(<option value="GBP">GBP - Britisches Pfund</option>)"
        R"(<option value="CHF">CHF - Schweizer Franken</option>)"
        R"(<option value="JPY">JPY - Japanischer Yen</option>)"
        R"(</select></div>)"
        R"(<div class="mb-3"><label for="portfolio-description" class="form-label">)"
        R"(Beschreibung (optional)</label>)"
        R"(<textarea class="form-control" id="portfolio-description" name="description" )"
        R"(rows="3" placeholder="Beschreibung des Portfolios..."></textarea></div>)"
        R"(</div>)");
    // The closing order mirrors the opening: the footer ends inside the form, then the form, then
    // the frame.
    modalFooter(w, "Portfolio erstellen").raw("</form>");
    modalEnd(w);
}

void writeLoginModal(html::Writer& w) {
    modalBegin(w, "loginModal", "Anmelden");
    // The field name "username" is shared with the registration form, whose data-dialog-carry
    // copies the value across by name. The element ids differ by prefix (login-, register-)
    // because both dialogs are in the same document and each label must find its own input. The
    // footer is written by hand, since modalFooter offers a button for cancelling and this one
    // uses a link.
    w.raw(R"(<form action="/user/login" method="POST" data-dialog-form><div class="modal-body">)"
          R"(<div class="mb-3"><label for="login-username" class="form-label">Benutzername</label>)"
          R"(<input type="text" class="form-control" id="login-username" name="username" required>)"
          R"(</div>)"
          R"(<div class="mb-3"><label for="login-password" class="form-label">Passwort</label>)"
          R"(<input type="password" class="form-control" id="login-password" name="password" )"
          R"(required></div>)"
          R"(</div><div class="modal-footer d-flex justify-content-between">)"
          R"(<a href="#" class="link-secondary small text-decoration-none" )"
          R"(data-bs-dismiss="modal">Abbrechen</a>)"
          R"(<button type="submit" class="btn btn-primary">Anmelden</button>)"
          R"(</div></form>)");
    modalEnd(w);
}

// On a redirect the dialog script closes this dialog and opens the one matched by data-dialog-next
// instead of loading a page. Only the name is carried; the password has to be typed again. An
// error answer leaves this dialog open with the fields as typed.
void writeRegisterModal(html::Writer& w) {
    modalBegin(w, "registerModal", "Registrieren");
    w.raw(
        // After a successful registration the login dialog opens with the name filled in.
        R"(<form action="/user/register" method="POST" data-dialog-form )"
        R"(data-dialog-next="#loginModal" data-dialog-carry="username" )"
        R"(data-dialog-success="Registrierung erfolgreich. Sie können sich jetzt anmelden.">)"
        R"(<div class="modal-body">)"
        R"(<div class="mb-3"><label for="register-username" class="form-label">Benutzername</label>)"
        R"(<input type="text" class="form-control" id="register-username" name="username" )"
        R"(required></div>)"
        R"(<div class="mb-3"><label for="register-email" class="form-label">E-Mail</label>)"
        R"(<input type="email" class="form-control" id="register-email" name="email" required>)"
        R"(</div>)"
        R"(<div class="mb-3"><label for="register-password" class="form-label">Passwort</label>)"
        R"(<input type="password" class="form-control" id="register-password" name="password" )"
        R"(required></div>)"
        R"(</div><div class="modal-footer d-flex justify-content-between">)"
        R"(<a href="#" class="link-secondary small text-decoration-none" )"
        R"(data-bs-dismiss="modal">Abbrechen</a>)"
        R"(<button type="submit" class="btn btn-primary">Registrieren</button>)"
        R"(</div></form>)");
    modalEnd(w);
}

}  // namespace

html::Writer& writeNavigation(html::Writer& w, bool authenticated,
                              std::span<const model::Portfolio> portfolios) {
    // The toggle button has no kit attribute: the menu script switches "menu-open" on the aside,
    // and the layout's style rule hides #sidebar-menu below 768px while that class is missing. The
    // button disappears from 768px on through d-md-none, the same boundary.
    w.raw(R"(<aside class="navbar navbar-vertical navbar-expand-lg" data-bs-theme="dark">)"
          R"(<div class="container-fluid">)"
          R"(<a class="navbar-brand" href="#">Quillmere</a>)"
          // Shown on phones only, where the menu is folded away until this button opens it.
          R"(<button class="navbar-toggler d-md-none" type="button" id="sidebar-toggle" )"
          R"(aria-controls="sidebar-menu" aria-expanded="false" aria-label="Menü">)"
          R"(<span class="navbar-toggler-icon"></span></button>)"
          R"(<div class="collapse navbar-collapse show" id="sidebar-menu">)");
    writeMenu(w, portfolios);
    writeAccountBlock(w, authenticated);
    w.raw("</div></div></aside>");
    // The script looks up the button and the menu entries as soon as it runs, so it has to come
    // after the aside. Placed earlier, getElementById would give null and the script would stop
    // there.
    w.raw(kMenuToggleScript);

    // The dialogs stand outside the aside, so they take on neither its dark theme nor the hiding
    // of the folded menu on phones. All three are written whether or not the user is logged in;
    // they stay hidden until a button opens them.
    writeCreatePortfolioModal(w);
    writeLoginModal(w);
    writeRegisterModal(w);
    return w;
}

// The component keeps its own list of portfolios, because it may be rendered after the caller's
// list is gone; writeNavigation only borrows a span for the length of the call.
html::Component Navigation(bool authenticated, std::vector<model::Portfolio> portfolios) {
    return [authenticated, portfolios = std::move(portfolios)](html::Writer& w) {
        return writeNavigation(w, authenticated, portfolios).status();
    };
}

}  // namespace components

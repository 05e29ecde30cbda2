/*
 * Builds the page for a failed request: ErrorContent writes the card with status, message, heading
 * and ways onward, and ErrorPage puts it into the common frame. The card is written when the
 * component is rendered, not when it is built, so it keeps its own copy of the message.
 */
#include "internal/web/templates/error_page.h"

#include "internal/web/templates/components/layout.h"

namespace templates {

namespace {

// Listed codes have their own text. Of the others, 500 and up count as an error on our side (503
// gives "Ein Fehler ist aufgetreten"), and the rest get the general text (429 gives "Anfrage nicht
// möglich").
html::Literal heading(int status) {
    switch (status) {
        case 400:
            return "Ungültige Anfrage";
        case 401:
            return "Nicht angemeldet";
        case 403:
            return "Kein Zugriff";
        case 404:
            return "Nicht gefunden";
        default:
            return status >= 500 ? html::Literal("Ein Fehler ist aufgetreten")
                                 : html::Literal("Anfrage nicht möglich");
    }
}

}  // namespace

html::Component ErrorContent(bool authenticated, int status, std::string message) {
    return [authenticated, status,
            message = std::move(message)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-xl mt-4"><div class="card"><div class="card-body">)"
              R"(<div class="empty py-4"><p class="empty-header text-muted">Fehler )")
            .number(status)
            .raw(R"(</p><p class="empty-title" data-error-message>)")
            .text(message)
            .raw(R"(</p><p class="empty-subtitle text-muted">)")
            .raw(heading(status))
            .raw(R"(</p><div class="empty-action btn-list justify-content-center">)");
        // Someone whose session ended (or who never logged in) gets the way in first.
        if (!authenticated)
            w.raw(R"(<button type="button" class="btn btn-primary" data-bs-toggle="modal" )"
                  R"(data-bs-target="#loginModal">Anmelden</button>)"
                  R"(<a class="btn btn-outline-primary" href="/">Zur Startseite</a>)");
        else
            w.raw(R"(<a class="btn btn-primary" href="/">Zur Startseite</a>)"
                  R"(<a class="btn btn-outline-primary" href="/portfolio">Zur Portfolio-Übersicht)"
                  R"(</a>)");
        // Closes five levels: the action row, the empty block, the card body, the card and the
        // container.
        w.raw("</div></div></div></div></div>");
        return w.status();
    };
}

html::Component ErrorPage(bool authenticated, std::string username, int status, std::string message,
                          std::vector<model::Portfolio> portfolios) {
    // Copied before the call below, because the message is moved into ErrorContent there and the
    // order in which arguments are evaluated is not fixed.
    std::string title = message;
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  ErrorContent(authenticated, status, std::move(message)),
                                  std::move(portfolios));
}

}  // namespace templates

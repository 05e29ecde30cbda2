/*
 * Writes the shared frame of the dialogs as an opening and a closing half. Callers put the body
 * and footer between modalBegin and modalEnd, and modalFooter supplies the usual pair of buttons
 * for a form.
 */
#include "internal/web/templates/components/modal.h"

#include <string>

namespace components {

html::Writer& modalBegin(html::Writer& w, std::string_view id, std::string_view title,
                         ModalSize size) {
    // The title's id is built once and used twice, so aria-labelledby and the heading agree:
    // "loginModal" gives "loginModalLabel".
    std::string label(id);
    label.append("Label");
    w.raw(R"(<div class="modal modal-blur fade")")
        .attr("id", id)
        .raw(R"( tabindex="-1")")
        .attr("aria-labelledby", label)
        .raw(R"( aria-hidden="true">)");
    if (size == ModalSize::Small)
        w.raw(R"(<div class="modal-dialog modal-sm modal-dialog-centered" role="document">)");
    else
        w.raw(R"(<div class="modal-dialog modal-dialog-centered" role="document">)");
    w.raw(R"(<div class="modal-content"><div class="modal-header"><h5 class="modal-title")")
        .attr("id", label)
        .raw(">")
        .text(title)
        .raw(R"(</h5><button type="button" class="btn-close" data-bs-dismiss="modal" )"
             R"(aria-label="Schließen"></button></div>)");
    return w;
}

// Three elements are still open after modalBegin: modal, modal-dialog and modal-content. The
// header is already closed there.
html::Writer& modalEnd(html::Writer& w) {
    return w.raw("</div></div></div>");
}

html::Writer& modalFooter(html::Writer& w, html::Literal submitLabel) {
    return w
        .raw(R"(<div class="modal-footer">)"
             R"(<button type="button" class="btn btn-secondary" data-bs-dismiss="modal">)"
             R"(Abbrechen</button><button type="submit" class="btn btn-primary">)")
        .raw(submitLabel)
        .raw("</button></div>");
}

}  // namespace components

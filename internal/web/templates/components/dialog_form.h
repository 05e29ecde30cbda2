#pragma once
// Dialog forms that answer inside their dialog. A form marked with the attribute
// data-dialog-form is sent by a small script instead of by the browser:
//   - while it is on its way, the form's submit buttons are disabled and show a spinner, so a
//     second click sends nothing;
//   - an error answer (4xx, 5xx: the server's plain text) is shown in an alert at the top of the
//     dialog's body, in the server's own words; every field keeps what was typed;
//   - a redirect is followed by the page itself (the browser loads the page the server named);
//     after any other successful answer (the import's preview, which stores nothing) the browser
//     posts the form once more itself and shows the page; so a form whose post answers with a
//     page must be one that may be sent twice;
//   - a form with data-dialog-next="#otherModal" instead closes its dialog and opens the other
//     one, copying the fields named in data-dialog-carry (blank-separated field names) into the
//     fields of the same names there and showing data-dialog-success as a success notice.
// A request that does not reach the server says so in the dialog. Without the script the
// browser's own submission remains: the server answers both alike.
#include "internal/platform/html.h"

namespace components {

// Written once per page (the frame does it), after the dialogs.
html::Writer& writeDialogFormScript(html::Writer& w);

}  // namespace components

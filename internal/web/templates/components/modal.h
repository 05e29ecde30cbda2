#pragma once
// The frame of a kit dialog ("modal modal-blur fade"): labelled by its title element, whose id is
// the dialog id followed by "Label", with a close button in the header. Callers write the body,
// the footer and any form between modalBegin and modalEnd.
#include <string_view>

#include "internal/platform/html.h"

namespace components {

enum class ModalSize { Normal, Small };

// Opens the dialog and writes its header; leaves the writer inside "modal-content".
html::Writer& modalBegin(html::Writer& w, std::string_view id, std::string_view title,
                         ModalSize size = ModalSize::Normal);
// Closes what modalBegin opened.
html::Writer& modalEnd(html::Writer& w);
// The footer of a form dialog: "Abbrechen", which closes the dialog, and the form's submit
// button named `submitLabel`.
html::Writer& modalFooter(html::Writer& w, html::Literal submitLabel);

}  // namespace components

#pragma once
// The phone layout below 768px, for every page of the frame:
//   - every card table becomes stacked rows, one card per row: the row's title cell first (the
//     column whose head says data-stack="title", else the first), then its lead figure
//     (data-stack="lead"), then the other cells as label/value pairs, each label taken from the
//     column head; a cell without a head (the row's actions) spans the card, its buttons full
//     width;
//   - a row's action menu shows its entries as buttons in the row;
//   - every control is at least 44px high;
//   - the portfolio page's two columns dissolve, and its summary comes first.
// From 768px on none of this applies. Below 992px the kit shows the sidebar as a bar above the
// page, so the content and the search bar take the full width there.
#include "internal/platform/html.h"

namespace components {

// The style rules; written in the head, after the frame's own.
html::Writer& writeResponsiveStyle(html::Writer& w);
// Labels the cells of every card table from its head; written once, after the content.
html::Writer& writeResponsiveScript(html::Writer& w);

}  // namespace components

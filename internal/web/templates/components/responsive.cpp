/*
 * Writes the style and the script that together turn card tables into stacked rows on narrow
 * screens. The script copies each head's text into data-label and its data-stack value into
 * data-stack-role on the matching body cells; the style then hides the head row, prints data-label
 * through td::before and sorts the cells by role. Neither half is enough alone: below 768px the
 * head row is gone, so without the script the figures stand unlabelled. The attribute names are
 * shared between both literals and the data-stack marks in the tables' heads, so they have to
 * change together.
 */
#include "internal/web/templates/components/responsive.h"

namespace components {

namespace {

// A table narrower than its one-line width wraps its heads ("Gesamt (EUR)") and, last, its
// figures between number and currency, instead of scrolling inside its card.
constexpr html::Literal kStyle = R"CSS(<style>
.row-actions { width: 1%; white-space: nowrap !important; }
.card-table th { white-space: normal; }
.card-table.text-nowrap td { white-space: normal !important; }
@media (max-width: 991.98px) {
.page-wrapper { margin-left: 0; }
header.navbar { margin-left: 0 !important; }
}
@media (max-width: 767.98px) {
.card-table thead { display: none; }
.card-table, .card-table tbody, .card-table tr { display: block; width: 100%; }
.card-table tr { display: flex; flex-direction: column; padding: .75rem 1rem; border-bottom: 1px solid var(--tblr-border-color, #e6e7e9); }
.card-table tr:last-child { border-bottom: 0; }
.card-table td { display: flex; justify-content: space-between; align-items: center; gap: 1rem; padding: .25rem 0 !important; border: 0; white-space: normal; text-align: right; }
.card-table td::before { content: attr(data-label); color: var(--tblr-secondary, #6c7a91); text-align: left; flex: 0 0 auto; max-width: 50%; }
.card-table td[data-stack-role="title"] { order: -2; font-size: 1rem; font-weight: 600; text-align: left; }
.card-table td[data-stack-role="lead"] { order: -1; font-weight: 600; }
.card-table td[data-stack-role="title"]::before, .card-table td:not([data-label])::before { content: none; }
.card-table td:not([data-label]) { display: block; text-align: left; }
.card-table td[colspan] { display: block; text-align: center; }
.card-table td:not([data-label]) > .btn, .card-table td:not([data-label]) .btn-list > .btn { width: 100%; }
.table-responsive { overflow-x: visible; }
.row-actions { width: auto; }
.row-actions .row-actions-toggle { display: none; }
.row-actions .dropdown-menu { display: flex !important; position: static !important; transform: none !important; inset: auto !important; gap: .5rem; margin: .25rem 0 0; padding: 0; border: 0; box-shadow: none; background: transparent; min-width: 0; }
.row-actions .dropdown-item { flex: 1 1 0; min-width: 0; justify-content: center; border: 1px solid currentColor; border-radius: var(--tblr-border-radius, 4px); }
.btn, .form-control, .form-select, .nav-link, .dropdown-item, .navbar-toggler, .input-group-text, .page-link { min-height: 44px !important; }
.apexcharts-toolbar button { min-width: 44px; min-height: 44px; display: inline-flex; align-items: center; justify-content: center; }
.btn-sm, .btn-group-sm > .btn { min-height: 44px; padding-top: .5rem; padding-bottom: .5rem; }
.btn-icon { min-width: 44px; }
.btn-close { width: 44px; height: 44px; padding: 0; margin: -.5rem -.5rem -.5rem auto; }
a[href]:not(.btn):not(.nav-link):not(.dropdown-item):not(.navbar-brand), .navbar-brand { display: inline-flex; align-items: center; min-height: 44px; }
.form-check { min-height: 44px; display: flex; align-items: center; gap: .5rem; }
.dropdown-item-search { min-height: 44px; }
.portfolio-columns { display: flex; flex-direction: column; margin-left: 0; margin-right: 0; }
.portfolio-columns > div { display: contents; }
.portfolio-columns > div > .card { margin-top: 1rem; }
.portfolio-summary-card { order: -1; }
}
</style>)CSS";

// Cells of spanning rows (the empty-list notes) keep no label; a head without text gives none.
constexpr html::Literal kScript = R"JS(<script>
document.querySelectorAll('table.card-table').forEach(function (table) {
  var heads = table.tHead ? Array.prototype.slice.call(table.tHead.rows[0].cells) : [];
  Array.prototype.forEach.call(table.tBodies, function (body) {
    Array.prototype.forEach.call(body.rows, function (row) {
      if (row.cells.length !== heads.length) return;
      var hasTitle = heads.some(function (h) { return h.getAttribute('data-stack') === 'title'; });
      Array.prototype.forEach.call(row.cells, function (cell, i) {
        var head = heads[i];
        var role = head.getAttribute('data-stack') || (!hasTitle && i === 0 ? 'title' : '');
        if (role) cell.setAttribute('data-stack-role', role);
        var label = head.textContent.trim();
        if (label) cell.setAttribute('data-label', label);
      });
    });
  });
});
</script>)JS";

}  // namespace

// Goes after the frame's own style because many of these rules carry no !important and beat an
// equally specific rule just by coming later. The first three rules stand outside the media
// queries and so hold at every width. Inside a stacked row the title cell has order -2, the lead
// cell -1 and the others the default 0, which keeps those others in source order.
html::Writer& writeResponsiveStyle(html::Writer& w) {
    return w.raw(kStyle);
}

// Runs as soon as the browser parses it, so tables written after it and rows added later get no
// labels. A row is labelled if it has as many cells as the head row. With the heads Portfolio,
// Währung, Transaktionen and no data-stack, cell 0 becomes the title and cell 1 gets the label
// "Währung"; a lone colspan cell (1 against 3) is skipped.
html::Writer& writeResponsiveScript(html::Writer& w) {
    return w.raw(kScript);
}

}  // namespace components

/*
 * Writes the search form with its input and the empty result list, which the script of
 * writeSearchJS looks up by id and fills.
 */
#include "internal/web/templates/components/search.h"

#include "internal/web/templates/components/icons.h"

namespace components {

html::Writer& writeSearch(html::Writer& w) {
    // The ids and classes are what the search script and the style rules refer to.
    w.raw(
        R"(<header class="navbar navbar-expand-lg navbar-light bg-white" style="margin-left: 220px;">)"
        R"(<div class="container-fluid">)"
        R"(<form id="stock-search-form" class="d-flex dropdown-search" autocomplete="off" )"
        R"(style="width: 100%;">)"
        R"(<span class="input-group-text bg-transparent border-0">)");
    // Falls between the opening and the closing of the span, so the icon ends up inside it; that
    // is why the markup is split in two.
    writeIcon(w, Icon::Search, 20);
    w.raw(R"(</span>)"
          R"(<input id="stock-search-input" type="search" class="form-control me-2" )"
          R"(placeholder="WKN, ISIN, Name ..." aria-label="Search" autocomplete="off" )"
          R"(style="margin-left: -1px;">)"
          R"(<button class="btn btn-primary" type="submit">Suchen</button>)"
          R"(<div id="search-dropdown" class="dropdown-menu-search"></div>)"
          R"(</form></div></header>)");
    return w;
}

// Wraps writeSearch as a component and hands on the writer's status, so a failed write reaches
// whoever renders it.
html::Component Search() {
    return [](html::Writer& w) { return writeSearch(w).status(); };
}

}  // namespace components

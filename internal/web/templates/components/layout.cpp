#include "internal/web/templates/components/layout.h"

#include "internal/web/assets.h"
#include "internal/web/templates/components/chart_locale.h"
#include "internal/web/templates/components/dialog_form.h"
#include "internal/web/templates/components/navigation.h"
#include "internal/web/templates/components/responsive.h"
#include "internal/web/templates/components/search.h"
#include "internal/web/templates/components/searchjs.h"

namespace components {

namespace {

// The asset's address and integrity hash; `crossorigin` lets the browser check the hash of a
// file from another origin (the CDN).
void writeAssetAttributes(html::Writer& w, html::Literal urlAttribute, web::Asset asset) {
    w.href(urlAttribute, web::assetUrl(asset))
        .attr("integrity", web::assetIntegrity(asset))
        .raw(R"( crossorigin="anonymous")");
}

// The kit's containers have fixed widths per breakpoint; the pages use the full width beside the
// 220px sidebar. The search result list hangs below the search form; the entry chosen with the
// arrow keys is highlighted like the one under the mouse.
//
// Below 768px a phone has no room for the sidebar's margin: the sidebar becomes a bar above the
// content whose menu opens with its button, the search bar and the content take the full width,
// tables scroll inside their cards and dialogs keep to the screen. From 768px on none of these
// rules applies, so wider screens look as before.
constexpr html::Literal kStyle = R"CSS(<style>
html, body { height: 100%; width: 100%; }
body { min-height: 100vh; width: 100vw; overflow-x: hidden; }
.container-xl, .container-fluid { width: 100% !important; max-width: 100% !important; padding-left: 24px; padding-right: 24px; }
.page-wrapper { margin-left: 220px; width: auto; }
.card { width: 100%; }
.dropdown-search { position: relative; }
.dropdown-menu-search { display: none; position: absolute; top: 100%; left: 0; width: 100%; z-index: 1000; background: #fff; border: 1px solid #ddd; border-radius: 0 0 .25rem .25rem; max-height: 300px; overflow-y: auto; }
.dropdown-menu-search.show { display: block; }
.dropdown-item-search { display: block; padding: .5rem 1rem; cursor: pointer; }
.dropdown-item-search:hover { background-color: #f1f3f4; }
.dropdown-item-search.active { background-color: #f1f3f4; }
.table-responsive { overflow-x: auto; }
@media (max-width: 767.98px) {
.page-wrapper { margin-left: 0; }
header.navbar { margin-left: 0 !important; }
.container-xl, .container-fluid { padding-left: 12px; padding-right: 12px; }
aside.navbar-vertical:not(.menu-open) #sidebar-menu { display: none !important; }
.page-header .btn-list { flex-wrap: wrap; }
.modal-dialog { max-width: calc(100vw - 1rem); }
}
</style>)CSS";

}  // namespace

html::Component PageLayout(bool authenticated, std::string username, std::string title,
                           html::Component content, std::vector<model::Portfolio> portfolios) {
    (void)username;
    return [authenticated, title = std::move(title), content = std::move(content),
            portfolios = std::move(portfolios)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<!DOCTYPE html><html lang="de"><head><meta charset="UTF-8">)"
              R"(<meta name="viewport" content="width=device-width, initial-scale=1">)"
              "<title>")
            .text(title)
            .raw(R"(</title><link rel="stylesheet")");
        writeAssetAttributes(w, "href", web::Asset::TablerCss);
        w.raw(">").raw(kStyle);
        writeResponsiveStyle(w);
        w.raw("</head><body><script");
        writeAssetAttributes(w, "src", web::Asset::ApexChartsJs);
        w.raw("></script>");
        writeChartLocale(w);
        writeSearch(w);
        w.raw(R"(<div class="page">)");
        writeNavigation(w, authenticated, portfolios);
        w.raw(R"(<div class="page-wrapper">)").render(content).raw("</div></div>");
        writeSearchJS(w);
        writeDialogFormScript(w);
        writeResponsiveScript(w);
        w.raw("<script");
        writeAssetAttributes(w, "src", web::Asset::TablerJs);
        w.raw("></script>");
        w.raw("</body></html>");
        return w.status();
    };
}

}  // namespace components

/*
 * Draws the page icons as inline SVG. writeIcon writes the common frame with size, classes and
 * stroke settings and puts the paths from shapes inside it; IconComponent wraps the same call for
 * places that compose components.
 */
#include "internal/web/templates/components/icons.h"

namespace components {

namespace {

// Inner shapes of each icon on the 24 x 24 grid.
html::Literal shapes(Icon icon) {
    switch (icon) {
        // The three bars share one foot line: y plus height is 18 each time (12+6, 7+11, 4+14),
        // three units above the axis at 21.
        case Icon::BarChart:
            return R"(<path d="M3 21h18"/><rect x="5" y="12" width="3" height="6" rx="1"/>)"
                   R"(<rect x="10.5" y="7" width="3" height="11" rx="1"/>)"
                   R"(<rect x="16" y="4" width="3" height="14" rx="1"/>)";
        case Icon::ClipboardCheck:
            return R"(<path d="M9 5H7a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V7a2 2 0 0 0-2-2h-2"/>)"
                   R"(<rect x="9" y="3" width="6" height="4" rx="1"/><path d="M9 14l2 2 4-4"/>)";
        case Icon::BuildingBank:
            return R"(<path d="M3 21h18"/><path d="M3 10h18"/><path d="M5 6l7-3 7 3"/>)"
                   R"(<path d="M5 10v11"/><path d="M19 10v11"/><path d="M9 14v3"/>)"
                   R"(<path d="M12 14v3"/><path d="M15 14v3"/>)";
        case Icon::Plus:
            return R"(<path d="M12 5v14"/><path d="M5 12h14"/>)";
        case Icon::Search:
            return R"(<circle cx="10" cy="10" r="7"/><path d="M21 21l-6-6"/>)";
        case Icon::InfoCircle:
            return R"(<circle cx="12" cy="12" r="9"/><path d="M12 8h.01"/><path d="M11 12h1v4h1"/>)";
        case Icon::Pencil:
            return R"(<path d="M4 20h4L18.5 9.5a2.83 2.83 0 0 0-4-4L4 16v4"/>)"
                   R"(<path d="M13.5 6.5l4 4"/>)";
        case Icon::Trash:
            return R"(<path d="M4 7h16"/><path d="M10 11v6"/><path d="M14 11v6"/>)"
                   R"(<path d="M5 7l1 12a2 2 0 0 0 2 2h8a2 2 0 0 0 2-2l1-12"/>)"
                   R"(<path d="M9 7V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v3"/>)";
        case Icon::ChartLine:
            return R"(<path d="M4 19h16"/><path d="M4 15l4-6 4 2 4-5 4 4"/>)";
        case Icon::ArrowLeft:
            return R"(<path d="M5 12h14"/><path d="M5 12l6 6"/><path d="M5 12l6-6"/>)";
        case Icon::DotsVertical:
            return R"(<circle cx="12" cy="5" r="1"/><circle cx="12" cy="12" r="1"/>)"
                   R"(<circle cx="12" cy="19" r="1"/>)";
    }
    // Reached only by a value without a case, such as a new enumerator not yet added above;
    // writeIcon then draws an empty frame of the right size.
    return "";
}

}  // namespace

// The view box stays at 24 units, so the strokes scale with the size: at 48 pixels a line is 4
// pixels wide instead of 2.
html::Writer& writeIcon(html::Writer& w, Icon icon, int size, html::Literal classes) {
    w.raw(R"(<svg xmlns="http://www.w3.org/2000/svg" class=")")
        .raw(classes)
        .raw(R"(" width=")")
        .number(size)
        .raw(R"(" height=")")
        .number(size)
        .raw(R"(" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" )"
             R"(stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">)")
        .raw(shapes(icon))
        .raw("</svg>");
    return w;
}

html::Component IconComponent(Icon icon, int size) {
    // Both values are captured by copy because the component runs later; the classes stay at the
    // default "icon".
    return [icon, size](html::Writer& w) -> platform::Result<void> {
        return writeIcon(w, icon, size).status();
    };
}

}  // namespace components

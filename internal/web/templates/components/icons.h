#pragma once
// The outline icons of the pages: 24-unit view box, stroke width 2, drawn in the current text
// colour so that they follow the theme of the element they sit in.
#include "internal/platform/html.h"

namespace components {

enum class Icon {
    BarChart,        // "Dashboard"
    ClipboardCheck,  // "Portfolio"
    BuildingBank,    // "Wertpapiere"
    Plus,            // create and add actions
    Search,          // the search bar
    InfoCircle,      // notes
    Pencil,          // edit
    Trash,           // delete
    ChartLine,       // price history
    ArrowLeft,       // back links
    DotsVertical,    // a row's menu of actions
};

// Writes the icon as an inline <svg> of `size` pixels with the given classes (the kit's "icon",
// plus e.g. "dropdown-item-icon" inside menus).
html::Writer& writeIcon(html::Writer& w, Icon icon, int size = 24, html::Literal classes = "icon");

// The same as a component, for composing.
html::Component IconComponent(Icon icon, int size = 24);

}  // namespace components

#pragma once
// The chart library's defaults for every chart of the page: German month and day names, German
// toolbar and menu texts ("SVG speichern"), and day-based axis labels (the charts show one value
// a day, so an axis tick never needs a time of day).
#include "internal/platform/html.h"

namespace components {

// Written right after the chart library's script element, before any chart is drawn.
html::Writer& writeChartLocale(html::Writer& w);

}  // namespace components

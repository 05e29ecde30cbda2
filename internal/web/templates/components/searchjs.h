#pragma once
// The search bar's script: debounced requests to /api/stocksearch, the result list, keyboard
// navigation and the submit rule. It is literal; results reach the page only as text nodes.
#include "internal/platform/html.h"

namespace components {

html::Component SearchJS();
html::Writer& writeSearchJS(html::Writer& w);

}  // namespace components

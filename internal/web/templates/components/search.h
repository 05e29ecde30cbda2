#pragma once
// The stock search bar above every page's content. Its behaviour is the script of SearchJS; the
// style rules of the result list are in the frame's head.
#include "internal/platform/html.h"

namespace components {

html::Component Search();
html::Writer& writeSearch(html::Writer& w);

}  // namespace components

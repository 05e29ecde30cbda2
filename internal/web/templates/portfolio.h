#pragma once
// The portfolio overview page content: a fixed page without stored data, the same for every
// visitor, with the add-transaction dialog.
#include <string>

#include "internal/platform/html.h"

namespace templates {

// `username` is accepted and not used.
html::Component PortfolioContent(std::string username);

}  // namespace templates

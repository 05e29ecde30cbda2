#pragma once
// The page frame: the complete HTML document around a page's content, with the kit's assets,
// the layout style rules, the search bar and its script, the sidebar and the dialogs.
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"

namespace components {

// `username` is accepted for the pages' sake and not shown by the frame. Of the portfolios only
// ID and Name are used (the sidebar's menu).
html::Component PageLayout(bool authenticated, std::string username, std::string title,
                           html::Component content, std::vector<model::Portfolio> portfolios);

}  // namespace components

#pragma once
// The card "Allokation" of the full program's portfolio page: one donut and a button per view
// (by position, currency, kind of security, exchange); a button redraws the donut from the data
// the page holds, nothing is requested.
#include <string>
#include <vector>

#include "internal/platform/html.h"
#include "internal/service/allocation.h"

namespace templates {

// `count` colours that stay apart from each other: the kit's ten, then further hues spread by
// the golden angle, so that no two slices of one donut share a colour.
std::vector<std::string> sliceColours(std::size_t count);

html::Writer& writeAllocationViews(html::Writer& w,
                                   const std::vector<service::allocation::View>& views,
                                   const std::string& currency);

}  // namespace templates
